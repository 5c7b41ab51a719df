// Splits report and dump texts into lines for the line-by-line comparisons of the tests.
#pragma once

#include <string>
#include <vector>

namespace kest::test {

// Lines with their ends (CR LF or LF); a last line without an end is kept as it is.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kest::test
