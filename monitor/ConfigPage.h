// The live behaviour of the "Sensor Monitor" page: which fields may be edited,
// how an edited value is rounded, clamped and reformatted, and the small
// operations the monitor operations share.
#pragma once

#include "monitor/MonitorView.h"

namespace kest::monitor {

// Status line empty, gauge 0 of 10.
void ClearMonitorStatus(MonitorView& view);

// At least one of "Touch Sensors" and "Temperature" stays checked; without
// temperature logging the interval becomes 255 and the temperature fields turn
// read-only (GREY); the two limits are editable only in "Outband" mode.
void UpdateConfigControls(MonitorView& view, MonitorState& state);

// Normalises the six edit fields in the page's order (the rules are below).
void NormaliseConfigFields(MonitorView& view, const MonitorState& state);

// Reads the field, takes `notANumber` when the whole text is not a decimal
// number, rounds to `step` (halves away from zero), clamps to lower..upper and
// writes the value back with `decimals` decimals. Only the text changes.
void NormaliseField(MonitorView& view, ConfigField field, double notANumber, double lower,
                    double upper, double step, int decimals);

// CalX and CalY of the state from the calibration constant register of the image.
void RefreshCalibrationConstants(const TagMemoryImage& image, MonitorState& state);

// The rule NormaliseField applies to one field.
struct FieldRule {
    double lower;
    double upper;
    double step;
    int decimals;
};
FieldRule RuleFor(ConfigField field);

// The page's reactions to its own controls.
// "Touch Sensors", "Temperature" or "Log Mode" changed.
void ConfigChoiceChanged(MonitorView& view, MonitorState& state);
// An edit field (or the results text) gained or lost the focus.
void SettingFocusChanged(MonitorView& view, const MonitorState& state);
// The "Sensor Monitor" page was selected.
void SensorMonitorPageShown(MonitorView& view, MonitorState& state, const TagMemoryImage& image);

// The configuration the operations read back into the page.
void ShowLoggingFields(MonitorView& view, const MonitorState& state);

}  // namespace kest::monitor
