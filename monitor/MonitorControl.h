// The "Sensor Monitor" page's tag operations: start monitoring with the page's
// configuration, stop it, and read the monitor status. Each is one strictly
// ordered sequence; the first failing step ends it with its own text on the
// status line, and what was written before stays written.
#pragma once

#include "monitor/Sequence.h"

namespace kest::monitor {

// Writes the page's configuration to MONREG (after a hard reset of a tag that
// is still started), stamps the start date, starts the tag and reads back
// what it now holds into the page.
Outcome StartMonitor(MonitorSession& session);

// Stops the tag (outband variant when the page says "Outband"), reads back
// its registers and loads its configuration into the page.
Outcome StopMonitor(MonitorSession& session);

// Reads MONREG and reports logging state, counts, battery error and alarm on
// the status line.
Outcome GetMonitorStatus(MonitorSession& session);

// The status line of GetMonitorStatus for a decoded status register.
std::string MonitorStatusText(const StatusFields& status);

}  // namespace kest::monitor
