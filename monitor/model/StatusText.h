// The one line that sums up a tag's status register, in the two wordings the program
// shows: "Get Monitor Status" and the read of the whole tag.
#pragma once

#include <string>

#include "monitor/model/Registers.h"

namespace kest::monitor {

enum class StatusTextForm {
    Status,  // "Stopped with TempAdrCount: %d, TouchCount: %d", ...
    Read,    // "Stopped with Count: %d", ...
};

// Started: the plain line, replaced by the battery error line, or else by the alarm line
// (the last one set is the one the person sees). Stopped: the stopped line.
std::string MonitorStatusText(const StatusFields& status, StatusTextForm form);

}  // namespace kest::monitor
