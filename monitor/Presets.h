// "Save Preset" and "Load Preset": the page's monitor configuration in a
// preset file, and back. Neither talks to the reader.
#pragma once

#include <string>

#include "monitor/Sequence.h"

namespace kest::monitor {

inline constexpr const char* kSavePresetTitle = "Save Configuration Data";
inline constexpr const char* kLoadPresetTitle = "Load Preset Data";

// The name proposed on save for the local time `now`:
// "ConfigurationData_%Y%m%d_%H%M%S.txt".
std::string ProposedPresetName(std::time_t now);

// Asks for a file (and whether to overwrite an existing one), then writes the
// six fields, the check boxes, the log mode and the state's compensation and
// calibration constants into it. An existing file keeps its other entries.
// A file that cannot be written is reported with "Could not write file:\n".
Outcome SavePreset(MonitorSession& session);

// Asks for a file, proposing `rememberedPath`, which then holds the path the
// person chose (empty after a cancel). Loads the file's values into the page
// and the state; missing keys and values that are not numbers take their
// defaults. The calibration constants stay those of the tag image.
Outcome LoadPreset(MonitorSession& session, std::string& rememberedPath);

}  // namespace kest::monitor
