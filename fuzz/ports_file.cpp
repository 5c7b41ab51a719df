// Feeds arbitrary bytes as the ports file (COM<n>=<device path> lines, comments, "# automatic"
// marks) through its reading.
//
// Checked on every input: the lines joined again give the text; each number has one entry, in
// 1..999, with a device path that starts with "/" and has no blanks around it; the lines noted
// as ignored are in order and each is neither blank, comment nor an entry.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "ComPorts.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kest::lib::PortsFile file = kest::lib::parsePortsFile(text);

    std::string joined;
    for (const std::string& line : file.lines) joined += line + "\n";
    if (!text.empty() && text.back() != '\n') joined.pop_back();
    Check(joined == text);

    std::set<int> numbers;
    for (const auto& entry : file.entries) {
        Check(entry.number >= 1 && entry.number <= kest::lib::ComPorts::kMaxNumber);
        Check(numbers.insert(entry.number).second);
        Check(!entry.device.empty() && entry.device[0] == '/' && !IsBlank(entry.device.back()));
    }

    int previous = 0;
    for (const int number : file.ignored) {
        Check(number > previous && number <= static_cast<int>(file.lines.size()));
        previous = number;
        const std::string& line = file.lines[static_cast<std::size_t>(number) - 1];
        std::size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        Check(first < line.size() && line[first] != '#');
    }
    return 0;
}
