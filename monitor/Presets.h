// "Save Preset" and "Load Preset": the page's monitor configuration with the compensation
// and calibration values in a preset file, and back. Neither talks to the reader.
#pragma once

#include <string>

#include "monitor/MonitorConfig.h"
#include "monitor/PresetFile.h"
#include "monitor/Sequence.h"

namespace kest::monitor {

inline constexpr const char* kSavePresetTitle = "Save Configuration Data";
inline constexpr const char* kLoadPresetTitle = "Load Preset Data";

// The name proposed on save for the local time `now`:
// "ConfigurationData_%Y%m%d_%H%M%S.txt".
std::string ProposedPresetName(std::time_t now);

// The preset record of a configuration with the state's compensation and calibration
// constants.
PresetValues PresetFor(const MonitorConfig& config, const MonitorState& state);

// Asks for a file (and whether to overwrite an existing one), then writes `config` (the
// fields as typed) and the state's compensation and calibration constants into it. An
// existing file keeps its other entries. A file that cannot be written is reported with
// "Could not write file:\n".
Outcome SavePreset(MonitorSession& session, const MonitorConfig& config);

// Asks for a file, proposing `rememberedPath`, which then holds the path the person chose
// (empty after a cancel). Missing keys and values that are not numbers take their defaults.
// Loads the compensation into the state, shows the configuration (not normalised; the limits
// rounded to tenths as the page shows them) under the page rules and gives it. The calibration
// constants stay those of the tag image.
Found<MonitorConfig> LoadPreset(MonitorSession& session, std::string& rememberedPath);

// What a load puts into the state besides the page: the compensation steps of `values`,
// and the fixed sensor set-up a loaded preset stands for.
void ApplyPresetToState(const PresetValues& values, MonitorState& state);

}  // namespace kest::monitor
