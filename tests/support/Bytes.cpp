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
    if (!s.empty()) s.pop_back();
    return "[" + s + "]";
}

}  // namespace kest::test
