#include "reader/HexText.h"

namespace kest::reader {

namespace {

// The character at position i of a text of the given length; past its end the text reads as
// its terminating zero.
char CharAt(const char* text, std::size_t length, std::size_t i) {
    return i < length ? text[i] : '\0';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string ReverseHexPairs(const char* text, std::size_t textLength, int count) {
    std::string out;
    if (text == nullptr || count < 2) return out;
    const int pairs = count / 2;
    for (int p = pairs - 1; p >= 0; --p) {
        if (p != pairs - 1) out += ' ';
        out += CharAt(text, textLength, 1 + 2 * static_cast<std::size_t>(p));
        out += CharAt(text, textLength, 2 + 2 * static_cast<std::size_t>(p));
    }
    // A text ends at its first zero byte.
    const std::size_t end = out.find('\0');
    if (end != std::string::npos) out.resize(end);
    return out;
}

int ParseBlockWords(std::uint32_t* words, std::size_t maxWords, const char* text, int count) {
    if (words == nullptr || text == nullptr || count <= 0) return 0;
    static constexpr int kOrder[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    const std::size_t length = static_cast<std::size_t>(count);
    std::size_t stored = 0;
    for (std::size_t group = 0; group < length && stored < maxWords; group += 8) {
        std::uint32_t value = 0;
        for (int k : kOrder) {
            const int digit = HexValue(CharAt(text, length, group + static_cast<std::size_t>(k)));
            if (digit < 0) break;
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        words[stored++] = value;
    }
    return static_cast<int>(stored);
}

}  // namespace kest::reader
