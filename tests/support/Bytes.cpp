/*
 * Turns lists of values and hex dumps into byte strings, and byte strings into bracketed hex for
 * failure messages.
 */
#include "tests/support/Bytes.h"

#include <cstdio>

namespace kest::test {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

std::string Hex(const std::string& bytes) {
    std::string s;
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", c);
        s += part;
    }
    // Drops the last blank: {0x02, 0x41} gives "[02 41]", and no bytes give "[]".
    if (!s.empty()) s.pop_back();
    return "[" + s + "]";
}

std::vector<std::uint8_t> HexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    unsigned value = 0;
    int used = 0;
    // %2x skips blanks and takes at most two digits; %n moves p past what was read.
    for (const char* p = text.c_str(); std::sscanf(p, "%2x%n", &value, &used) == 1; p += used)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

}  // namespace kest::test
