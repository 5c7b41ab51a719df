// What "Start Monitor" would refuse, found before anything is asked or erased: a front end
// checks the page's configuration against the tag first, so that nobody decides about the
// tag's run for a start that is then refused. The same rules StartMonitor applies, checked on
// their own.
#pragma once

#include <optional>

#include "monitor/MonitorConfig.h"
#include "monitor/MonitorControl.h"
#include "monitor/Sequence.h"
#include "monitor/model/TagMemory.h"

namespace kest::monitor {

// The limit of `written` (a start's configuration, normalised as it is written) that the tag
// whose UID bank `image` holds cannot hold; nothing when the limits are not written (not an
// outband temperature log) or both fit its scale.
std::optional<UnholdableLimit> FindLimitTheTagCannotHold(const MonitorConfig& written,
                                                         const TagMemoryImage& image);

// StartMonitor's refusals before its first write, in its order and with its status texts: no
// reader ("No Reader connected"), limits the wrong way round (the tag not touched), the UID
// bank that cannot be read, a limit the tag cannot hold. Completed (the status line cleared)
// when the start may go on; else the outcome StartMonitor would end with. Reads only the UID
// bank, into the session's image.
Outcome CheckStartAgainstTag(MonitorSession& session, const MonitorConfig& config);

}  // namespace kest::monitor
