/*
 * Keeps a table of the station's readers, one row per port, and shows it either as a redrawn
 * terminal table or as JSON lines. Apply folds each event into a row's state and the totals, and
 * TableLines renders that state. Redraw compares the new lines with those on show and builds the
 * bytes that move the cursor back over the old table and rewrite only the changed lines.
 * StationScreen ties these together and keeps the last frame in m_shown for the next comparison.
 */
#include "station/StationScreen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace kest::station {
namespace {

constexpr const char* kConnecting = "connecting";

// A port not yet in the table gets a new row in the connecting state at the end, so rows keep the
// order ports were first seen in; an event without a port gets a row named by the empty string.
ReaderRow& RowOf(ScreenState& state, const std::string& port) {
    for (ReaderRow& row : state.readers)
        if (row.port == port) return row;
    state.readers.push_back({port, kConnecting});
    return state.readers.back();
}

// `line` cut to `columns` characters of UTF-8 (continuation bytes take no column).
std::string Cut(const std::string& line, unsigned columns) {
    // Only bytes that start a character are counted, and the byte that would start character
    // columns+1 ends the cut: columns 3 cuts "abcdé" at index 3 to "abc".
    unsigned used = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
        if (starts && used++ == columns) return line.substr(0, i);
    }
    return line;
}

unsigned TerminalWidth(std::FILE* out) {
    winsize size{};
    // This returns 0 when out is no terminal, and Redraw then leaves lines whole.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

ScreenState InitialState(const std::vector<std::string>& ports) {
    ScreenState state;
    for (const std::string& port : ports) RowOf(state, port);
    return state;
}

bool Apply(ScreenState& state, const nlohmann::ordered_json& event) {
    // Only done and failed return true, the events that may ring the bell; a summary or an event
    // without a kind changes nothing, and any other kind still creates its port's row.
    const std::string kind = event.value("event", "");
    if (kind.empty() || kind == "summary") return false;
    ReaderRow& row = RowOf(state, event.value("port", ""));
    const std::string uid = event.value("uid", "");
    if (kind == "found") {
        row.state = "waiting for a tag";
    } else if (kind == "gone") {
        row.state = "reader gone";
    } else if (kind == "placed") {
        row.state = "reading 0 %";
    } else if (kind == "progress") {
        const int percent = event.value("percent", 0);
        // A percent outside 0 to 100 is clamped, so 130 shows as "reading 100 %".
        row.state = "reading " + std::to_string(std::clamp(percent, 0, 100)) + " %";
    } else if (kind == "done") {
        row.state = "done " + uid;
        ++row.done;
        ++state.done;
        return true;
    } else if (kind == "failed") {
        const std::string cause = event.value("cause", "");
        row.state = "failed " + cause;
        ++row.failed;
        ++state.failed;
        state.failures.push_back({row.port, uid, cause});
        return true;
    }
    return false;
}

std::vector<std::string> TableLines(const ScreenState& state) {
    std::size_t width = 0;
    // Ports are padded to the longest plus two spaces: beside "/dev/ttyUSB0" (12 characters),
    // "COM1" gets 10 spaces.
    for (const ReaderRow& row : state.readers) width = std::max(width, row.port.size());
    std::vector<std::string> lines;
    for (const ReaderRow& row : state.readers)
        lines.push_back(row.port + std::string(width - row.port.size() + 2, ' ') + row.state);
    lines.push_back("tags done " + std::to_string(state.done) + ", failed " +
                    std::to_string(state.failed));
    return lines;
}

std::string Redraw(const std::vector<std::string>& shown, const std::vector<std::string>& lines,
                   unsigned width) {
    std::string bytes;
    // The cursor, left below the last frame, goes up as many lines as that frame had.
    if (!shown.empty()) bytes += "\x1b[" + std::to_string(shown.size()) + "A";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are cut one column short of the width, and shown lines are cut the same way before
        // comparing, so a line that did not change is not written again.
        const std::string line = width > 1 ? Cut(lines[i], width - 1) : lines[i];
        const bool same =
            i < shown.size() && (width > 1 ? Cut(shown[i], width - 1) : shown[i]) == line;
        // A line is cleared only to be written at once: no blank line is ever on show.
        if (!same) bytes += "\r\x1b[2K" + line;
        // Every line gets its newline, changed or not, to step down to the next.
        bytes += "\n";
    }
    return bytes;
}

std::vector<std::string> SummaryLines(const ScreenState& state) {
    std::vector<std::string> lines;
    for (const ReaderRow& row : state.readers) {
        lines.push_back("  " + row.port + ": done " + std::to_string(row.done) + ", failed " +
                        std::to_string(row.failed));
        // Each reader's failures are listed under its line, in the order they came.
        for (const TagFailure& f : state.failures)
            if (f.port == row.port)
                lines.push_back("    " + (f.uid.empty() ? "" : f.uid + ": ") + f.cause);
    }
    return lines;
}

nlohmann::ordered_json SummaryObject(const ScreenState& state) {
    nlohmann::ordered_json failures = nlohmann::ordered_json::array();
    for (const TagFailure& f : state.failures)
        failures.push_back({{"port", f.port}, {"uid", f.uid}, {"cause", f.cause}});
    nlohmann::ordered_json byReader = nlohmann::ordered_json::object();
    for (const ReaderRow& row : state.readers)
        byReader[row.port] = {{"done", row.done}, {"failed", row.failed}};
    return {{"event", "summary"},
            {"done", state.done},
            {"failed", state.failed},
            {"failures", failures},
            {"by_reader", byReader}};
}

StationScreen::StationScreen(bool json, bool bell, const std::vector<std::string>& ports,
                             std::FILE* out)
    : m_json(json), m_bell(bell), m_out(out), m_state(InitialState(ports)) {
    if (!m_json) Draw(false);
}

void StationScreen::Event(const nlohmann::ordered_json& event) {
    const bool ring = Apply(m_state, event) && m_bell;
    if (!m_json) {
        Draw(ring);
        return;
    }
    std::fprintf(m_out, "%s\n", event.dump().c_str());
    std::fflush(m_out);
    // The JSON stream stays JSON: the bell goes to a person at the terminal, if there is one.
    if (ring && ::isatty(STDERR_FILENO) == 1) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void StationScreen::Draw(bool ring) {
    const std::vector<std::string> lines = TableLines(m_state);
    std::string bytes = Redraw(m_shown, lines, TerminalWidth(m_out));
    if (ring) bytes += '\a';
    // One write per frame, past the line buffering: the terminal never shows half a redraw.
    std::fflush(m_out);
    // Short writes are continued; an error or zero ends the frame where it stands.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(::fileno(m_out), bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // The uncut lines are kept, so the next Redraw cuts both sides with the width it then has.
    m_shown = lines;
}

void StationScreen::Summary() {
    if (m_json) {
        std::fprintf(m_out, "%s\n", SummaryObject(m_state).dump().c_str());
    } else {
        Draw(false);
        // Each line cleared first: a "^C" the terminal echoed below the table is not left there.
        for (const std::string& line : SummaryLines(m_state))
            std::fprintf(m_out, "\r\x1b[2K%s\n", line.c_str());
    }
    std::fflush(m_out);
}

}  // namespace kest::station
