// What a station's operator sees. On a terminal: one line per reader, redrawn in place, and
// the totals; else (or with --events json) each event as one JSON line. At the end the
// summary, as text or as the `summary` object. The table is a function of the events seen
// (ScreenState), so it is drawn the same way wherever it is tested.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kest::station {

struct TagFailure {
    std::string port;
    std::string uid;  // empty when the failure concerns no tag (the archive could not be opened)
    std::string cause;
};

struct ReaderRow {
    std::string port;
    std::string state;  // "waiting for a tag", "reading 40 %", "done <UID>", ...
    unsigned done = 0;
    unsigned failed = 0;
};

struct ScreenState {
    std::vector<ReaderRow> readers;  // as given, then as they first speak
    unsigned done = 0;
    unsigned failed = 0;
    std::vector<TagFailure> failures;  // in the order they happened
};

// A state with a row per port, each not yet connected.
ScreenState InitialState(const std::vector<std::string>& ports);

// Takes in one worker event (found, gone, placed, progress, done, failed). True when the
// event ends a tag (done or failed): the moment for the bell.
bool Apply(ScreenState& state, const nlohmann::ordered_json& event);

// The table: a line per reader (port, padded to the widest, and its state), then the totals.
std::vector<std::string> TableLines(const ScreenState& state);

// The bytes that turn the terminal from `shown` (the lines drawn last, the cursor on the line
// below them) into `lines`: up to the first line, then each changed line cleared and written,
// unchanged ones stepped over, so nothing flickers. Lines are cut to `width` - 1 columns
// (0: not cut) so none wraps and the cursor-up count stays true.
std::string Redraw(const std::vector<std::string>& shown, const std::vector<std::string>& lines,
                   unsigned width);

// The summary for a person, below the table (whose last line has the totals): per reader its
// counts and each failure with its cause.
std::vector<std::string> SummaryLines(const ScreenState& state);
// The `summary` event: done, failed, failures [{port, uid, cause}], by_reader {port: {done,
// failed}}.
nlohmann::ordered_json SummaryObject(const ScreenState& state);

class StationScreen {
public:
    // `json`: events as JSON lines (else the table on `out`, which is a terminal). `bell`: BEL
    // on each tag done or failed, on the terminal; with JSON lines on standard error when it
    // is a terminal, never into the JSON stream.
    StationScreen(bool json, bool bell, const std::vector<std::string>& ports,
                  std::FILE* out = stdout);

    void Event(const nlohmann::ordered_json& event);
    void Summary();

    const ScreenState& State() const { return m_state; }

private:
    void Draw(bool ring);

    bool m_json;
    bool m_bell;
    std::FILE* m_out;
    ScreenState m_state;
    std::vector<std::string> m_shown;
};

}  // namespace kest::station
