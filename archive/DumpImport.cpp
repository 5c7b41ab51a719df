/*
 * Turns the text of a memory dump back into a reading. SplitLines cuts the text into lines and
 * notes which ones end in CR LF. DumpParser walks those lines once with a single cursor, reading
 * the UID, MONREG, MONDAT and USER banks in that order. Where a rule breaks, it throws a string
 * naming the line, and Parse hands that string back as the error. ParseMemoryDump then decodes the
 * banks into the reading's state and accepts the text only if building the dump of that reading
 * gives the same text back.
 */
#include "archive/DumpImport.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "archive/ReadRecord.h"
#include "monitor/model/Report.h"

namespace kest::archive {
namespace {

struct Line {
    std::string text;
    // True only when the CR was followed by LF; a last line with no LF stays false, so the parser
    // refuses it.
    bool crlf = false;
};

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        Line line;
        line.text = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.crlf = end != std::string::npos;
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Only upper-case hex digits count, so "ab" is refused; a span running past the end of the text is
// false too.
bool IsHex(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            std::islower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

unsigned Hex(const std::string& text, std::size_t at, std::size_t count) {
    // Called only on spans that IsHex accepted, so stoul cannot throw here.
    return static_cast<unsigned>(std::stoul(text.substr(at, count), nullptr, 16));
}

class DumpParser {
public:
    explicit DumpParser(const std::string& text) : m_lines(SplitLines(text)) {}

    bool Parse(monitor::TagMemoryImage& image, std::string& error) {
        image.Clear();
        try {
            Bank("UID Bank:", false, 0, image.uid.data(), image.uid.size());
            Bank("MONREG Bank:", true, 0x10, image.monreg.data(), image.monreg.size());
            Bank("MONDAT Bank:", true, 0x1C, image.mondat.data(), image.mondat.size());
            // USER lines carry their block addresses from U + 2.
            Bank("USER Bank:", true, -1, image.user.data(), image.user.size());
            if (m_at < m_lines.size()) Fail("text after the USER bank");
        } catch (const std::string& message) {
            error = message;
            return false;
        }
        return true;
    }

private:
    // Thrown as a std::string, which only Parse catches; m_at + 1 makes the line number count from
    // 1.
    [[noreturn]] void Fail(const std::string& what) const {
        throw "line " + std::to_string(m_at + 1) + ": " + what;
    }
    const Line& Next(const char* expecting) {
        if (m_at >= m_lines.size()) {
            Fail(std::string("the file ends where ") + expecting + " should follow");
        }
        const Line& line = m_lines[m_at];
        // Every line, header and blank line included, passes through here, so each must end in CR
        // LF.
        if (!line.crlf) Fail("the line does not end in CR LF");
        return line;
    }

    // A header, then "AA II - WWWWWWWW" (UID: "II - WWWWWWWW") lines up to a blank line.
    void Bank(const char* header, bool withAddress, int firstAddress, std::uint32_t* words,
              std::size_t capacity) {
        if (Next(header).text != header) Fail(std::string("expected \"") + header + "\"");
        ++m_at;
        for (std::size_t i = 0;; ++i) {
            const std::string& text = Next("a bank line or a blank line").text;
            if (text.empty()) break;
            const std::size_t indexAt = withAddress ? 3 : 0;
            // With an address the line is 16 characters, as "12 02 - 0123ABCD"; the UID line drops
            // the first three, as "02 - 0123ABCD".
            const bool shaped = text.size() == indexAt + 2 + 3 + 8 &&
                                (!withAddress || (IsHex(text, 0, 2) && text[2] == ' ')) &&
                                IsHex(text, indexAt, 2) &&
                                text.compare(indexAt + 2, 3, " - ") == 0 &&
                                IsHex(text, indexAt + 5, 8);
            if (!shaped) Fail("not a bank line: \"" + text + "\"");
            // A bank may stop before its capacity, but never go past it.
            if (i >= capacity) Fail(std::string("too many lines in the ") + header + " bank");
            if (Hex(text, indexAt, 2) != i) Fail("expected index " + std::to_string(i));
            if (withAddress) {
                const unsigned address = Hex(text, 0, 2);
                // For USER (firstAddress -1) the first line's address sets the start: if it is 2A,
                // the line with index 03 must carry 2D.
                if (firstAddress < 0 && i == 0) firstAddress = static_cast<int>(address);
                if (address != static_cast<unsigned>(firstAddress) + i)
                    Fail("the block address does not follow the one before");
            }
            words[i] = Hex(text, indexAt + 5, 8);
            ++m_at;
        }
        // Steps over the blank line that ended the bank.
        ++m_at;
    }

    std::vector<Line> m_lines;
    std::size_t m_at = 0;
};

}  // namespace

Expected<monitor::TagReading> ParseMemoryDump(const std::string& text, std::int64_t readTime) {
    monitor::TagReading reading;
    std::string error;
    if (!DumpParser(text).Parse(reading.image, error)) return Failure(error);
    monitor::DecodeMonitorState(reading.image, monitor::BankSizes::FromU, reading.state);
    reading.readTime = readTime;
    reading.wholeMondat = true;
    // The bank lengths must be those the registers give: the dump of the reading must be
    // the file again.
    const std::string again = monitor::BuildMemoryDump(reading);
    if (again != text) {
        const std::vector<Line> want = SplitLines(again), got = SplitLines(text);
        std::size_t i = 0;
        while (i < want.size() && i < got.size() && want[i].text == got[i].text) ++i;
        return Failure("line " + std::to_string(i + 1) +
                       ": the bank lengths do not fit the area register (block 14)");
    }
    return reading;
}

Expected<monitor::TagReading> ReadMemoryDumpFile(const std::string& path) {
    // Binary mode, so CR bytes reach the parser and the CR LF check sees them.
    std::ifstream file(path, std::ios::binary);
    struct stat info {};
    if (!file || ::stat(path.c_str(), &info) != 0) return Failure(path + ": cannot be read");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    Expected<monitor::TagReading> reading =
        ParseMemoryDump(bytes.str(), static_cast<std::int64_t>(info.st_mtime));
    if (!reading) return Failure(path + ": " + reading.error());
    return reading;
}

}  // namespace kest::archive
