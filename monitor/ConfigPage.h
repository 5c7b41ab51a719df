// The live behaviour of the "Sensor Monitor" page: which fields may be edited, how an
// edited value is rounded, clamped and reformatted, and the small operations the monitor
// operations share. The rules are functions over the page's value (ConfigPage) and the
// configuration it stands for (MonitorConfig); a view only shows and reads pages. The
// numbers follow the table of FieldRules.h; page text is read only here, where the view
// hands the page over (NormalisedConfig, TypedConfig, NormaliseConfigFields), and the
// rules never write the MonitorState (what was decoded from the tag).
#pragma once

#include <array>
#include <string>

#include "monitor/FieldRules.h"
#include "monitor/MonitorConfig.h"
#include "monitor/MonitorView.h"

namespace kest::monitor {

// Status line empty, gauge 0 of 10.
void ClearMonitorStatus(StatusView& view);

// The six fields normalised in the page's order (rounded, clamped and formatted by their
// rules); what is used for a text that is not a number comes from the state (startup time,
// interval, alarm count) or is fixed (limits 5.0 and -5.0, average 0).
void NormaliseConfigFields(ConfigPage& page, const MonitorState& state);

// At least one of "Touch Sensors" and "Temperature" stays checked; without temperature
// logging the interval becomes 255.
void ApplyChoiceRules(ConfigPage& page);
void ApplyChoiceRules(MonitorConfig& config);

// Which fields take input: the temperature fields only with "Temperature", the two limits
// only in "Outband" mode besides; "Startup Time:" always.
std::array<bool, kConfigFieldCount> EditableFields(bool temperature, LogMode mode);

// The choice rules, then the fields' editable states.
void UpdateConfigControls(ConfigPage& page);

// A configuration as the page shows it: each field by its rule (limits rounded to tenths,
// not clamped), and editable states.
ConfigPage PageFor(const MonitorConfig& config);

// The configuration a page stands for, once normalised (what a start writes).
MonitorConfig NormalisedConfig(const ConfigPage& page, const MonitorState& state);
// A configuration brought into the fields by the same rules, as the page would normalise it.
MonitorConfig NormalisedConfig(const MonitorConfig& config, const MonitorState& state);
// The configuration as typed: each field's leading number, 0 when there is none (what a
// preset saves).
MonitorConfig TypedConfig(const ConfigPage& page);

// The page after an operation read the tag back: the state's values, "Touch Sensors" and
// "Log Mode" as `page` has them, and the page rules applied.
void ShowTagConfig(ConfigView& view, const MonitorState& state, MonitorConfig page);

// CalX and CalY of the state from the calibration constant register of the image.
void RefreshCalibrationConstants(const TagMemoryImage& image, MonitorState& state);

// The page rules as the view shows them: read the page, apply, show.
// "Touch Sensors", "Temperature" or "Log Mode" changed: clear the status, update.
void ConfigChoiceChanged(const SessionViews& view);
// An edit field (or the results text) gained or lost the focus: clear the status, normalise.
void SettingFocusChanged(const SessionViews& view, const MonitorState& state);
// The "Sensor Monitor" page was selected: update, normalise, refresh CalX and CalY.
void SensorMonitorPageShown(ConfigView& view, MonitorState& state, const TagMemoryImage& image);
// The rules once more at the end of an operation that changed the state, not the fields.
void UpdateConfigControls(ConfigView& view);

// The page's settings as a start would write them (normalised), or as typed (for a preset).
MonitorConfig ReadNormalisedConfig(const ConfigView& view, const MonitorState& state);
MonitorConfig ReadTypedConfig(const ConfigView& view);

}  // namespace kest::monitor
