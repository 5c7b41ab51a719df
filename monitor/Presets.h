// "Save Preset" and "Load Preset": the page's monitor configuration with the compensation
// and calibration values in a preset file, and back. Neither talks to the reader.
#pragma once

#include <string>
#include <vector>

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

// A preset as the page takes it: read as ReadPresetValues reads it (as tmxctl does), then each of
// the six fields brought into its range and rounded by its rule (FieldRules.h), each flag made 0
// or 1, each compensation step kept within the register's 6 bits, and the page's choice rules
// applied. `notes` holds one line for each line of the file that was changed or ignored, in the
// order of the preset's keys: "Value_LOGINTERVALL=-3 is out of range: set to 1".
struct PresetInRange {
    PresetValues values;
    std::vector<std::string> notes;
};
PresetInRange ReadPresetInRange(const PresetFile& file);

// Asks for a file, proposing `rememberedPath`, which then holds the path the person chose
// (empty after a cancel). Reads it as ReadPresetInRange (a file that cannot be read loads every
// default, and says so), loads the compensation into the state, shows the configuration under
// the page rules and gives it; the status line shows the notes, one a line (empty when there
// are none), and so does the outcome's text. The calibration constants stay those of the tag
// image.
Found<MonitorConfig> LoadPreset(MonitorSession& session, std::string& rememberedPath);

// What a load puts into the state besides the page: the compensation steps of `values`,
// and the fixed sensor set-up a loaded preset stands for.
void ApplyPresetToState(const PresetValues& values, MonitorState& state);

}  // namespace kest::monitor
