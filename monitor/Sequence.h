// What every monitor operation shares: how it ends, how it shows a step on the
// status line, and its waits and clock, which the session may replace.
#pragma once

#include <ctime>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/model/MonitorState.h"
#include "monitor/Outcome.h"

namespace kest::monitor {

// The fixed waits of the operations.
inline constexpr unsigned kHardResetWaitMs = 1000;   // before clearing STARTMON of a running tag
inline constexpr unsigned kStopWaitMs = 1000;        // after the stop command
inline constexpr unsigned kTagCommandWaitMs = 2000;  // after start and calibration commands
inline constexpr unsigned kReaderDefaultWaitMs = 1000;

inline constexpr const char* kNoReaderText = "No Reader connected";

// Sets the status line and has the view show it at once: the operation blocks
// right after, and the person should see which step it is waiting in.
void ShowStatus(StatusView& view, const std::string& text);

// Shows `text` as the failing step's status (with the repaint) and returns it as the outcome.
Outcome FailWith(StatusView& view, const std::string& text);
// "No Reader connected" on the status line, as the not-connected outcome.
Outcome NotConnected(StatusView& view);

// The bank sizes follow U only while a reader is connected (a decoding after a lost link keeps
// them).
inline BankSizes BankSizesFor(const reader::CReader& reader) {
    return reader.GetLinkState() == reader::kLinkConnected ? BankSizes::FromU : BankSizes::Keep;
}

// The session's delay, or a real sleep when it has none.
void Wait(const MonitorSession& session, unsigned milliseconds);
// The session's clock, or the current time when it has none.
std::time_t Now(const MonitorSession& session);

}  // namespace kest::monitor
