// The "Sensor Monitor" page's tag operations: start monitoring with a configuration,
// stop it, and read the monitor status. Each is one strictly ordered sequence; the first
// failing step ends it with its own text on the status line, and what was written before
// stays written.
#pragma once

#include <optional>
#include <string>

#include "monitor/model/Conversions.h"
#include "monitor/MonitorConfig.h"
#include "monitor/model/Registers.h"
#include "monitor/Sequence.h"

namespace kest::monitor {

// A temperature limit that a tag of some scale cannot hold.
struct UnholdableLimit {
    enum Problem { NotANumber, BelowRange, AboveRange };
    bool high = false;  // the high limit, else the low one
    double celsius = 0.0;
    Problem problem = NotANumber;
    TemperatureSpan span;  // what the tag can hold
};

// The first of the two limits (high, then low) that the tag's scale cannot hold as a raw
// byte; nothing when both fit.
std::optional<UnholdableLimit> FindUnholdableLimit(double high, double low,
                                                   const TemperatureScale& scale);
// "<name> -45.0 is below what this tag can hold (-40.0 to 87.5 C)".
std::string UnholdableLimitText(const UnholdableLimit& limit, const std::string& name);

// Limits a start would write the wrong way round: the low one at or above the high one.
struct MisorderedLimits {
    double low = 0.0;
    double high = 0.0;
};

// The limits of `written` (as a start writes them: normalised, so rounded to tenths) when
// they are written (outband with temperature) and the low one is not below the high one.
std::optional<MisorderedLimits> FindMisorderedLimits(const MonitorConfig& written);
// "<low name> (30.0) must be below <high name> (30.0)".
std::string MisorderedLimitsText(const MisorderedLimits& limits, const std::string& lowName,
                                 const std::string& highName);

// Touch sensors asked for on a tag whose CalX and CalY are both 0: never calibrated, so
// their verdicts mean nothing.
bool UncalibratedTouch(const MonitorConfig& config, const CalibrationConstants& cal);

// Writes `config` (normalised as the page normalises it, and shown so) to MONREG after a
// hard reset of a tag that is still started, stamps the start date, starts the tag and
// shows what it now holds. The outcome's text is the result line. Temperature limits
// (outband with temperature) that the tag cannot hold end it after the UID read, before
// anything is written, with UnholdableLimitText on the status line; misordered limits end it
// before the tag is touched, with MisorderedLimitsText and " - Error". With the touch sensors
// on a tag never calibrated the view's AcceptWarning decides, after the MONREG read and
// before anything is written; declined, the start is Cancelled.
Outcome StartMonitor(MonitorSession& session, const MonitorConfig& config);

// Stops the tag (the outband stop when `page` says "Outband"), reads back its registers
// and shows its configuration, with "Touch Sensors" as `page` has it.
Outcome StopMonitor(MonitorSession& session, const MonitorConfig& page);

// Reads MONREG and reports logging state, counts, battery error and alarm on the status
// line; gives the decoded status register.
Found<StatusFields> GetMonitorStatus(MonitorSession& session);

}  // namespace kest::monitor
