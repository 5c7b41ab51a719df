// Preset files: plain text, one "key=value" entry per line, in the format of
// the toolkit's file-based configuration object, so that files written by
// either can be read by the other.
//
// Format, as that object reads and writes it:
//   - lines end in LF, CR LF or CR; they are written back with LF;
//   - blank lines and lines starting (after blanks) with ';' or '#' are comments;
//   - "[name]" starts a section; entries before the first section (or after a
//     "[]" section, which names the top level again) are the top-level entries;
//   - "key = value": blanks around the key and before the value are dropped, key
//     names compare without regard to case, a backslash escapes the next
//     character of a key, and a value may be quoted ("...") with \n \r \t \\ \"
//     escapes; of two entries with the same name, the later one counts.
// Changing an entry replaces its (later) line in place; a new top-level entry
// goes right after the last top-level entry (without one: after the last "[]",
// or else at the very start). Every other line stays as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/MonitorConfig.h"

namespace kest::monitor {

class PresetFile {
public:
    PresetFile() = default;
    // Never fails: lines it cannot make sense of are kept and ignored.
    explicit PresetFile(std::string_view text);

    // The value of a top-level entry, unescaped.
    std::optional<std::string> Get(std::string_view key) const;
    // Sets a top-level entry; the value is escaped (and quoted) where needed.
    void Set(std::string_view key, std::string_view value);

    // The whole file, every line ended by "\n".
    std::string Text() const;
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    struct Entry {
        std::string name;  // as read, unescaped
        std::string value;
        std::size_t line;  // the line of its last occurrence
    };
    Entry* Find(std::string_view key);
    const Entry* Find(std::string_view key) const;
    void ParseLine(std::size_t index);

    std::vector<std::string> m_lines;
    std::vector<Entry> m_entries;  // top level only
    bool m_inTopLevel = true;      // while parsing
    std::optional<std::size_t> m_lastEntryLine;
    std::optional<std::size_t> m_topLevelHeaderLine;  // the last "[]"
};

// The largest file the program reads or rewrites as a preset.
inline constexpr std::size_t kPresetFileMaxBytes = 16u << 20;

// The text of a regular file of at most kPresetFileMaxBytes; nothing for
// anything else (missing, unreadable, a directory or device, too large).
std::optional<std::string> ReadPresetFileText(const std::string& path);

// Writes as ReplaceFile (TextFile.h) does: a failed write leaves the old file
// whole, an existing file keeps its permissions. False on any failure.
bool WritePresetFileText(const std::string& path, const std::string& text);

// The keys of a preset beside the six fields' (FieldRule::presetKey).
namespace PresetKey {
inline constexpr const char* kTemperature = "TEMP";
inline constexpr const char* kTouch = "TOUCH";
inline constexpr const char* kLogMode = "LogMode";
inline constexpr const char* kPositiveXEnable = "ENCPX";
inline constexpr const char* kPositiveXStep = "CPX";
inline constexpr const char* kNegativeXStep = "CNX";
inline constexpr const char* kPositiveYEnable = "ENCPY";
inline constexpr const char* kPositiveYStep = "CPY";
inline constexpr const char* kNegativeYStep = "CNY";
inline constexpr const char* kCalX = "CalibConstX";
inline constexpr const char* kCalY = "CalibConstY";
}  // namespace PresetKey

// What a preset holds: the page's configuration (the six edit fields, the two check boxes
// and the log mode), the compensation and the calibration constants. The defaults are those
// of a missing key: MonitorConfig's for the configuration.
struct PresetValues {
    MonitorConfig config;
    bool positiveXEnable = false;
    int positiveXStep = 0;
    int negativeXStep = 0;
    bool positiveYEnable = false;
    int positiveYStep = 0;
    int negativeYStep = 0;
    int calX = 0;
    int calY = 0;
};

// A value's text as a preset reads it: an integer that fits an int, a finite decimal;
// nothing for any other text (its key then takes its default).
std::optional<int> PresetInteger(std::string_view text);
std::optional<double> PresetDecimal(std::string_view text);

// Each key that is missing, or whose value is not a number (PresetInteger, PresetDecimal),
// takes its default; any other value is taken as it is, a flag set by any number but 0.
PresetValues ReadPresetValues(const PresetFile& file);
// The 17 keys in their fixed order: integers as "%ld", doubles as "%g", flags 1 or 0.
void WritePresetValues(const PresetValues& values, PresetFile& file);

}  // namespace kest::monitor
