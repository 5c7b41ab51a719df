// The "Sensor Monitor" page's tag operations: start monitoring with a configuration,
// stop it, and read the monitor status. Each is one strictly ordered sequence; the first
// failing step ends it with its own text on the status line, and what was written before
// stays written.
#pragma once

#include "monitor/MonitorConfig.h"
#include "monitor/Sequence.h"

namespace kest::monitor {

// Writes `config` (normalised as the page normalises it, and shown so) to MONREG after a
// hard reset of a tag that is still started, stamps the start date, starts the tag and
// shows what it now holds. The outcome's text is the result line.
Outcome StartMonitor(MonitorSession& session, const MonitorConfig& config);

// Stops the tag (the outband stop when `page` says "Outband"), reads back its registers
// and shows its configuration, with "Touch Sensors" as `page` has it.
Outcome StopMonitor(MonitorSession& session, const MonitorConfig& page);

// Reads MONREG and reports logging state, counts, battery error and alarm on the status
// line; gives the decoded status register.
Found<StatusFields> GetMonitorStatus(MonitorSession& session);

}  // namespace kest::monitor
