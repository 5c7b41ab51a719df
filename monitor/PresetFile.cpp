/*
 * Parses an INI-style text into its lines plus an index of the top-level `name=value` entries,
 * reads and sets keys without regard to ASCII case, and maps the monitor preset to and from those
 * keys. PresetFile keeps every line as written in m_lines; each entry records the line it came
 * from. Set either rewrites that one line or inserts a new line after the last top-level entry, so
 * comments, other sections and unknown keys survive a read-modify-write. ReadPresetFileText and
 * WritePresetFileText move the whole text to and from disk. ReadPresetValues overwrites a default
 * PresetValues only with keys that are present and parse; WritePresetValues sets every key.
 */
#include "monitor/PresetFile.h"

#include "monitor/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "monitor/FieldRules.h"
#include "monitor/FieldText.h"

namespace kest::monitor {

namespace {

// The number of keys WritePresetValues sets.
constexpr std::size_t kPresetKeys = 17;

// The six characters of the C locale's isspace, tested directly so the result does not depend on
// the locale or on whether char is signed.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// ASCII only: other bytes, including those of 0x80 and above, are returned unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "CalX" matches "calx", but "CalX" does not match "CalX " because the lengths differ.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Applied to the key text before '='; blanks after '=' are skipped separately in ParseLine.
std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A backslash keeps the character after it.
std::string UnescapeName(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is dropped: "a\" gives "a", and "a\]b" gives "a]b".
        if (text[i] == '\\' && ++i == text.size()) break;
        name += text[i];
    }
    return name;
}

std::string EscapeName(std::string_view name) {
    static constexpr const char* kPlain = "@_/-!.*%()";
    std::string text;
    text.reserve(name.size());
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The '\0' test is needed because strchr also finds the terminator when it is asked for
        // '\0'.
        if (u < 0x80 && !alnum && (c == '\0' || std::strchr(kPlain, c) == nullptr)) text += '\\';
        text += c;
    }
    return text;
}

// Only a quote in the first position makes the value quoted. Inside a quoted value every unescaped
// quote is dropped; in an unquoted one quotes are kept. For example, `" a\tb"` gives a blank, 'a',
// a tab and 'b'.
std::string UnescapeValue(std::string_view text) {
    std::string value;
    if (text.empty()) return value;
    value.reserve(text.size());
    std::size_t i = 0;
    const bool quoted = text[0] == '"';
    if (quoted) ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (++i == text.size()) break;
            switch (text[i]) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '\\':
                    value += '\\';
                    break;
                case '"':
                    value += '"';
                    break;
                default:
                    // For example, "\x" adds neither character.
                    break;  // an unknown escape stands for nothing
            }
        } else if (c != '"' || !quoted) {
            value += c;
        }
        // else: the closing quote of a quoted value (or a stray one inside it)
    }
    return value;
}

// An empty value gives an empty text after '='. The value is quoted only when it starts with a
// blank or a quote; " 5" is written as `" 5"`.
std::string EscapeValue(std::string_view value) {
    std::string text;
    if (value.empty()) return text;
    // Quotes keep blanks at the start, which the reader would otherwise drop.
    const bool quote = IsSpace(value[0]) || value[0] == '"';
    if (quote) text += '"';
    for (char c : value) {
        switch (c) {
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '"':
                // In an unquoted value a quote is written bare, because UnescapeValue keeps quotes
                // there.
                text += quote ? "\\\"" : "\"";
                break;
            default:
                text += c;
        }
    }
    if (quote) text += '"';
    return text;
}

// Whether a section name names the top level again: its path has no part left
// once empty parts and "." are dropped and ".." takes one away.
bool NamesTopLevel(std::string_view name) {
    // "" and "a/.." give depth 0, so they name the top level. "../a" gives depth 1, because ".."
    // cannot go below zero. The `<=` bound also visits an empty last part.
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (depth > 0) --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return depth == 0;
}

}  // namespace

// Lines end at LF, CR or CR LF. A final line break adds no empty line, and an empty text has no
// lines.
PresetFile::PresetFile(std::string_view text) {
    // Room for every line at once (a CR LF counts twice, so at most double) and for the entries
    // and lines of a preset's keys: growing the vectors one by one would copy them at every
    // doubling.
    m_lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                             std::count(text.begin(), text.end(), '\r')) +
                    1 + kPresetKeys);
    m_entries.reserve(kPresetKeys);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        m_lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF ends only one line; a lone CR or LF each ends one.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    // Must run in file order: the m_inTopLevel state set by each header decides whether the keys
    // below it are indexed.
    for (std::size_t i = 0; i < m_lines.size(); ++i) ParseLine(i);
}

void PresetFile::ParseLine(std::size_t index) {
    std::string_view line = m_lines[index];
    line = line.substr(0, line.find('\0'));  // a line ends at a zero byte, as a C string does
    std::size_t p = 0;
    while (p < line.size() && IsSpace(line[p])) ++p;
    // Blank lines and lines whose first non-blank character is ';' or '#' stay in m_lines but are
    // not parsed.
    if (p == line.size() || line[p] == ';' || line[p] == '#') return;

    if (line[p] == '[') {
        std::size_t end = p + 1;
        // A backslash skips the next character, so "\]" does not close the header.
        while (end < line.size() && line[end] != ']') {
            if (line[end] == '\\') ++end;
            if (end < line.size()) ++end;
        }
        if (end >= line.size()) return;  // no closing bracket: the line is ignored
        m_inTopLevel = NamesTopLevel(UnescapeName(line.substr(p + 1, end - p - 1)));
        // Records the latest header that names the top level; Set inserts below it when there is
        // no entry.
        if (m_inTopLevel) m_topLevelHeaderLine = index;
        return;
    }

    std::size_t end = p;
    while (end < line.size() && line[end] != '=') {
        // An escaped '=' belongs to the name rather than splitting the line.
        if (line[end] == '\\' && end + 1 < line.size()) ++end;
        ++end;
    }
    if (end >= line.size()) return;  // no '=': the line is ignored
    // Lines under other sections are kept in the text but not indexed, so Get never sees them.
    if (!m_inTopLevel) return;

    const std::string name = UnescapeName(TrimRight(line.substr(p, end - p)));
    std::size_t valueStart = end + 1;
    while (valueStart < line.size() && IsSpace(line[valueStart])) ++valueStart;
    std::string value = UnescapeValue(line.substr(valueStart));

    // For a repeated key, compared without regard to case, the later line wins and the entry
    // points to it; the earlier line stays in the text untouched.
    if (Entry* entry = Find(name)) {
        entry->value = std::move(value);
        entry->line = index;
    } else {
        m_entries.push_back({name, std::move(value), index});
    }
    // Marks where Set inserts keys that do not exist yet.
    m_lastEntryLine = index;
}

// A linear search. Names are unique up to ASCII case, because both ParseLine and Set look a name
// up before adding it.
PresetFile::Entry* PresetFile::Find(std::string_view key) {
    for (Entry& entry : m_entries)
        if (SameName(entry.name, key)) return &entry;
    return nullptr;
}

const PresetFile::Entry* PresetFile::Find(std::string_view key) const {
    // The non-const search changes nothing, so the const overload reuses it.
    return const_cast<PresetFile*>(this)->Find(key);
}

std::optional<std::string> PresetFile::Get(std::string_view key) const {
    if (const Entry* entry = Find(key)) return entry->value;
    return std::nullopt;
}

void PresetFile::Set(std::string_view key, std::string_view value) {
    if (Entry* entry = Find(key)) {
        entry->value = std::string(value);
        // The rewritten line keeps the spelling already stored for the name, not the case of
        // `key`.
        m_lines[entry->line] = EscapeName(entry->name) + "=" + EscapeValue(value);
        return;
    }
    // After the last top-level entry; without one, after a header that names
    // the top level, or else at the very start.
    std::size_t index = 0;
    if (m_lastEntryLine)
        index = *m_lastEntryLine + 1;
    else if (m_topLevelHeaderLine)
        index = *m_topLevelHeaderLine + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index),
                   EscapeName(key) + "=" + EscapeValue(value));
    // Only lines after the last top-level entry move, and no top-level entry is there.
    m_entries.push_back({std::string(key), std::string(value), index});
    // The next new key goes directly below this one, so new keys keep the order of the Set calls.
    m_lastEntryLine = index;
}

// Every line, including the last, ends with LF: CR LF files come back with LF line ends and a
// final line break. The size is summed first so the text is allocated once.
std::string PresetFile::Text() const {
    std::size_t size = 0;
    for (const std::string& line : m_lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// ---- files -------------------------------------------------------------------------------

std::optional<std::string> ReadPresetFileText(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A path that cannot be opened gives nothing.
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    // A failed fstat, a file that is not regular or a size above kPresetFileMaxBytes gives
    // nothing, and the descriptor is still closed. An empty regular file gives an empty text.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) <= kPresetFileMaxBytes) {
        std::string content;
        char buffer[65536];
        bool ok = true;
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                // A read interrupted by a signal is retried rather than treated as a failure.
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            content.append(buffer, static_cast<std::size_t>(n));
            if (content.size() > kPresetFileMaxBytes) {  // grew while we read it
                ok = false;
                break;
            }
        }
        // A read error or oversize growth gives nothing rather than part of the text.
        if (ok) text = std::move(content);
    }
    ::close(fd);
    return text;
}

bool WritePresetFileText(const std::string& path, const std::string& text) {
    // True only when ReplaceFile returns a value.
    return ReplaceFile(path, text).has_value();
}

// ---- the preset's keys -------------------------------------------------------------------

namespace {

namespace Key = PresetKey;

// A missing key, or a text that is not an int, leaves `value` as it was.
void Read(const PresetFile& file, const char* key, int& value) {
    const std::optional<std::string> text = file.Get(key);
    if (!text) return;
    if (const std::optional<int> number = PresetInteger(*text)) value = *number;
}

void Read(const PresetFile& file, const char* key, double& value) {
    const std::optional<std::string> text = file.Get(key);
    if (!text) return;
    if (const std::optional<double> number = PresetDecimal(*text)) value = *number;
}

void Read(const PresetFile& file, const char* key, bool& value) {
    const std::optional<std::string> text = file.Get(key);
    if (!text) return;
    // Any nonzero whole number counts as on, so "2" reads as true. A text that is not a whole
    // number leaves `value` unchanged.
    if (const std::optional<long> number = ParseInteger(*text)) value = *number != 0;
}

}  // namespace

std::optional<int> PresetInteger(std::string_view text) {
    const std::optional<long> number = ParseInteger(text);
    // A whole number outside int's range gives nothing rather than a truncated value.
    if (!number || *number < INT_MIN || *number > INT_MAX) return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<double> PresetDecimal(std::string_view text) {
    const std::optional<double> number = ParseDecimal(text);
    // NaN and the infinities are refused, as well as text that does not parse.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

// Each value starts at PresetValues' default and is replaced only by a key that parses.
PresetValues ReadPresetValues(const PresetFile& file) {
    PresetValues v;
    MonitorConfig& c = v.config;
    // The six fields under their keys (FieldRules.h): whole numbers must fit an int.
    for (const FieldRule& rule : FieldRules()) {
        if (rule.decimals == 0) {
            // For a field without decimals, the current value, converted to int, is the fallback
            // when the key is missing or bad.
            int value = static_cast<int>(FieldValue(c, rule.field));
            Read(file, rule.presetKey, value);
            SetFieldValue(c, rule.field, value);
        } else {
            double value = FieldValue(c, rule.field);
            Read(file, rule.presetKey, value);
            SetFieldValue(c, rule.field, value);
        }
    }
    Read(file, Key::kTemperature, c.temperature);
    Read(file, Key::kTouch, c.touchSensors);
    // The log mode is stored as a flag: nonzero means Outband, and zero means Continuous.
    bool outband = c.Outband();
    Read(file, Key::kLogMode, outband);
    c.mode = outband ? LogMode::Outband : LogMode::Continuous;
    Read(file, Key::kPositiveXEnable, v.positiveXEnable);
    Read(file, Key::kPositiveXStep, v.positiveXStep);
    Read(file, Key::kNegativeXStep, v.negativeXStep);
    Read(file, Key::kPositiveYEnable, v.positiveYEnable);
    Read(file, Key::kPositiveYStep, v.positiveYStep);
    Read(file, Key::kNegativeYStep, v.negativeYStep);
    Read(file, Key::kCalX, v.calX);
    Read(file, Key::kCalY, v.calY);
    return v;
}

// Sets all kPresetKeys keys in this order. Existing keys are rewritten in place, and missing ones
// are added after the last top-level entry.
void WritePresetValues(const PresetValues& v, PresetFile& file) {
    const auto integer = [](int value) { return std::to_string(value); };
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    const MonitorConfig& c = v.config;
    for (const FieldRule& rule : FieldRules()) {
        const double value = FieldValue(c, rule.field);
        file.Set(rule.presetKey,
                 rule.decimals == 0 ? integer(static_cast<int>(value)) : FormatGeneral(value));
    }
    file.Set(Key::kTemperature, flag(c.temperature));
    file.Set(Key::kTouch, flag(c.touchSensors));
    file.Set(Key::kLogMode, flag(c.Outband()));
    file.Set(Key::kPositiveXEnable, flag(v.positiveXEnable));
    file.Set(Key::kPositiveXStep, integer(v.positiveXStep));
    file.Set(Key::kNegativeXStep, integer(v.negativeXStep));
    file.Set(Key::kPositiveYEnable, flag(v.positiveYEnable));
    file.Set(Key::kPositiveYStep, integer(v.positiveYStep));
    file.Set(Key::kNegativeYStep, integer(v.negativeYStep));
    file.Set(Key::kCalX, integer(v.calX));
    file.Set(Key::kCalY, integer(v.calY));
}

}  // namespace kest::monitor
