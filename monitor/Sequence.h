// What every monitor operation shares: how it ends, how it shows a step on the
// status line, and its waits and clock, which the session may replace.
#pragma once

#include <ctime>
#include <string>

#include "monitor/MonitorView.h"

namespace kest::monitor {

// How an operation ended. The window ignores it (the person reads the status
// line); a command-line front end turns it into its exit status.
enum class Outcome {
    Completed,     // ran to its last step
    NotConnected,  // no reader: only "No Reader connected" was shown
    Failed,        // a step failed (its text is on the status line), or calibration gave up
    Cancelled,     // the person cancelled a file choice
};

// The fixed waits of the operations.
inline constexpr unsigned kHardResetWaitMs = 1000;   // before clearing STARTMON of a running tag
inline constexpr unsigned kStopWaitMs = 1000;        // after the stop command
inline constexpr unsigned kTagCommandWaitMs = 2000;  // after start and calibration commands
inline constexpr unsigned kReaderDefaultWaitMs = 1000;

inline constexpr const char* kNoReaderText = "No Reader connected";

// Sets the status line and has the view show it at once: the operation blocks
// right after, and the person should see which step it is waiting in.
void ShowStatus(MonitorView& view, const std::string& text);

// The session's delay, or a real sleep when it has none.
void Wait(const MonitorSession& session, unsigned milliseconds);
// The session's clock, or the current time when it has none.
std::time_t Now(const MonitorSession& session);

}  // namespace kest::monitor
