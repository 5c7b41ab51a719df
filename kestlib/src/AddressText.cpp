/*
 * Checks address texts character by character, without library parsing. normaliseAddress strips
 * leading zeros in place, parseAddress normalises a private copy of the first word and reads four
 * dotted groups, and parseGroups reads fixed three-digit groups straight from the text.
 */
#include "AddressText.h"

#include <cstring>

namespace kest::lib {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kWordMax = 63;

}  // namespace

void normaliseAddress(char* text) {
    if (text == nullptr) return;
    char* out = text;
    const char* in = text;
    while (*in != '\0') {
        // One group: everything up to the next dot.
        const char* groupStart = in;
        while (*in == '0') ++in;
        bool droppedZeros = in != groupStart;
        // A group of zeros only, or zeros before a non-digit, still needs one digit: "000."
        // becomes "0.", while "010" loses one zero and "10" is copied. A zero is written only
        // after one was skipped, so the output never overtakes the input.
        if (droppedZeros && (*in == '.' || *in == '\0' || !isDigit(*in))) *out++ = '0';
        while (*in != '\0' && *in != '.') *out++ = *in++;
        if (*in == '.') *out++ = *in++;
    }
    *out = '\0';
}

bool parseAddress(const char* text, net::Ipv4* address) {
    if (text == nullptr || address == nullptr) return false;
    while (*text == ' ') ++text;
    char word[kWordMax + 1];
    int n = 0;
    while (text[n] != '\0' && text[n] != ' ') {
        // A word of 64 or more characters is refused rather than cut.
        if (n == kWordMax) return false;
        word[n] = text[n];
        ++n;
    }
    word[n] = '\0';
    normaliseAddress(word);
    const char* p = word;
    for (int group = 0; group < 4; ++group) {
        if (group > 0 && *p++ != '.') return false;
        if (!isDigit(*p)) return false;
        int value = 0;
        int digits = 0;
        while (isDigit(*p)) {
            if (++digits > 3) return false;
            value = value * 10 + (*p++ - '0');
        }
        if (value > 255) return false;
        address->octets[group] = static_cast<std::uint8_t>(value);
    }
    // Characters left inside the word after four groups, such as a fifth group, make the text
    // invalid.
    return *p == '\0';
}

bool parseGroups(const char* text, int count, std::uint8_t* values) {
    if (text == nullptr || values == nullptr || count <= 0) return false;
    const char* p = text;
    for (int group = 0; group < count; ++group) {
        if (group > 0) {
            // Between groups sits exactly one separator, any character but a digit or the end of
            // the text.
            if (*p == '\0' || isDigit(*p)) return false;
            ++p;
        }
        int value = 0;
        for (int i = 0; i < 3; ++i) {
            if (!isDigit(p[i])) return false;
            value = value * 10 + (p[i] - '0');
        }
        if (value > 255) return false;
        values[group] = static_cast<std::uint8_t>(value);
        p += 3;
    }
    return !isDigit(*p);
}

}  // namespace kest::lib
