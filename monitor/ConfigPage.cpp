#include "monitor/ConfigPage.h"

#include <cmath>

#include "monitor/FieldText.h"

namespace kest::monitor {

namespace {

constexpr int kGaugeRange = 10;
constexpr int kNoTemperatureInterval = 255;

// Round to `step`, halves away from zero; the 1e-10 absorbs binary error, so
// that 2.05 at a step of 0.1 gives 2.1 and not 2.0.
double RoundToStep(double value, double step) {
    const double rounded = value >= 0 ? std::floor(value / step + 0.5 + 1e-10) * step
                                      : std::ceil(value / step - 0.5 - 1e-10) * step;
    // -0.04 rounds to minus zero, which would print as "-0.0".
    return rounded + 0.0;
}

}  // namespace

void ClearMonitorStatus(MonitorView& view) {
    view.SetMonitorStatus("");
    view.SetMonitorGauge(0);
    view.SetMonitorGaugeRange(kGaugeRange);
}

void UpdateConfigControls(MonitorView& view, MonitorState& state) {
    if (!view.IsTouchSensorsChecked()) {
        view.SetTemperatureChecked(true);
    } else if (!view.IsTemperatureChecked()) {
        state.timer.interval = kNoTemperatureInterval;
        view.SetFieldText(ConfigField::LogInterval, std::to_string(kNoTemperatureInterval));
    }

    const bool temperature = view.IsTemperatureChecked();
    const bool limits = temperature && view.GetLogMode() == LogMode::Outband;
    view.SetFieldEditable(ConfigField::Average, temperature);
    view.SetFieldEditable(ConfigField::LogInterval, temperature);
    view.SetFieldEditable(ConfigField::AlarmCount, temperature);
    view.SetFieldEditable(ConfigField::LimitHigh, limits);
    view.SetFieldEditable(ConfigField::LimitLow, limits);
}

FieldRule RuleFor(ConfigField field) {
    switch (field) {
        case ConfigField::StartupTime:
            return {0, 60000, 1, 0};
        case ConfigField::LogInterval:
            return {1, 255, 1, 0};
        case ConfigField::LimitHigh:
        case ConfigField::LimitLow:
            return {-50.0, 80.0, 0.1, 1};
        case ConfigField::Average:
            return {0, 15, 1, 0};
        case ConfigField::AlarmCount:
            return {0, 430, 1, 0};
    }
    return {0, 0, 1, 0};
}

void NormaliseField(MonitorView& view, ConfigField field, double notANumber, double lower,
                    double upper, double step, int decimals) {
    double value = ParseDecimal(view.GetFieldText(field)).value_or(notANumber);
    value = RoundToStep(value, step);
    if (value < lower) value = lower;
    if (value > upper) value = upper;
    view.SetFieldText(field, FormatFixed(value, decimals));
}

void NormaliseConfigFields(MonitorView& view, const MonitorState& state) {
    const struct {
        ConfigField field;
        double notANumber;
    } fields[] = {
        {ConfigField::StartupTime, static_cast<double>(state.timer.startupTime)},
        {ConfigField::LogInterval, static_cast<double>(state.timer.interval)},
        {ConfigField::LimitHigh, 5.0},
        {ConfigField::LimitLow, -5.0},
        {ConfigField::Average, 0.0},
        {ConfigField::AlarmCount, static_cast<double>(state.area.alarmCount)},
    };
    for (const auto& f : fields) {
        const FieldRule rule = RuleFor(f.field);
        NormaliseField(view, f.field, f.notANumber, rule.lower, rule.upper, rule.step,
                       rule.decimals);
    }
}

void RefreshCalibrationConstants(const TagMemoryImage& image, MonitorState& state) {
    DecodeCalibrationConstants(image, state);
}

void ConfigChoiceChanged(MonitorView& view, MonitorState& state) {
    ClearMonitorStatus(view);
    UpdateConfigControls(view, state);
}

void SettingFocusChanged(MonitorView& view, const MonitorState& state) {
    ClearMonitorStatus(view);
    NormaliseConfigFields(view, state);
}

void SensorMonitorPageShown(MonitorView& view, MonitorState& state, const TagMemoryImage& image) {
    UpdateConfigControls(view, state);
    NormaliseConfigFields(view, state);
    RefreshCalibrationConstants(image, state);
}

void ShowLoggingFields(MonitorView& view, const MonitorState& state) {
    view.SetFieldText(ConfigField::StartupTime, std::to_string(state.timer.startupTime));
    view.SetFieldText(ConfigField::LogInterval, std::to_string(state.timer.interval));
    view.SetFieldText(ConfigField::Average, std::to_string(state.area.av));
    view.SetFieldText(ConfigField::AlarmCount, std::to_string(state.area.alarmCount));
    view.SetFieldText(ConfigField::LimitHigh, FormatFixed(state.temperatureHighLimit, 1));
    view.SetFieldText(ConfigField::LimitLow, FormatFixed(state.temperatureLowLimit, 1));
    view.SetTemperatureChecked(state.extSense.temperatureOn);
}

}  // namespace kest::monitor
