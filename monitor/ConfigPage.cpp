#include "monitor/ConfigPage.h"

#include <cmath>

#include "monitor/FieldText.h"

namespace kest::monitor {

namespace {

constexpr int kGaugeRange = 10;
constexpr int kNoTemperatureInterval = 255;
constexpr double kDefaultLimitHigh = 5.0;
constexpr double kDefaultLimitLow = -5.0;

// Round to `step`, halves away from zero; the 1e-10 absorbs binary error, so
// that 2.05 at a step of 0.1 gives 2.1 and not 2.0.
double RoundToStep(double value, double step) {
    const double rounded = value >= 0 ? std::floor(value / step + 0.5 + 1e-10) * step
                                      : std::ceil(value / step - 0.5 - 1e-10) * step;
    // -0.04 rounds to minus zero, which would print as "-0.0".
    return rounded + 0.0;
}

// What each field takes when its text is not a number.
double NotANumber(ConfigField field, const MonitorState& state) {
    switch (field) {
        case ConfigField::StartupTime:
            return state.timer.startupTime;
        case ConfigField::LogInterval:
            return state.timer.interval;
        case ConfigField::LimitHigh:
            return kDefaultLimitHigh;
        case ConfigField::LimitLow:
            return kDefaultLimitLow;
        case ConfigField::Average:
            return 0.0;
        case ConfigField::AlarmCount:
            return state.area.alarmCount;
    }
    return 0.0;
}

constexpr ConfigField kFields[kConfigFieldCount] = {
    ConfigField::StartupTime, ConfigField::LogInterval, ConfigField::LimitHigh,
    ConfigField::LimitLow,    ConfigField::Average,     ConfigField::AlarmCount};

}  // namespace

void ClearMonitorStatus(StatusView& view) {
    view.SetMonitorStatus("");
    view.SetMonitorGauge(0);
    view.SetMonitorGaugeRange(kGaugeRange);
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

std::string NormaliseField(const std::string& text, double notANumber, const FieldRule& rule) {
    double value = RoundToStep(ParseDecimal(text).value_or(notANumber), rule.step);
    if (value < rule.lower) value = rule.lower;
    if (value > rule.upper) value = rule.upper;
    return FormatFixed(value, rule.decimals);
}

void NormaliseConfigFields(ConfigPage& page, const MonitorState& state) {
    for (ConfigField field : kFields)
        page[field] = NormaliseField(page[field], NotANumber(field, state), RuleFor(field));
}

void ApplyChoiceRules(ConfigPage& page, MonitorState& state) {
    if (!page.touchSensors) {
        page.temperature = true;
    } else if (!page.temperature) {
        state.timer.interval = kNoTemperatureInterval;
        page[ConfigField::LogInterval] = std::to_string(kNoTemperatureInterval);
    }
}

void ApplyChoiceRules(MonitorConfig& config) {
    if (!config.touchSensors)
        config.temperature = true;
    else if (!config.temperature)
        config.logInterval = kNoTemperatureInterval;
}

std::array<bool, kConfigFieldCount> EditableFields(bool temperature, LogMode mode) {
    const bool limits = temperature && mode == LogMode::Outband;
    std::array<bool, kConfigFieldCount> editable{};
    editable[static_cast<int>(ConfigField::StartupTime)] = true;
    editable[static_cast<int>(ConfigField::LogInterval)] = temperature;
    editable[static_cast<int>(ConfigField::LimitHigh)] = limits;
    editable[static_cast<int>(ConfigField::LimitLow)] = limits;
    editable[static_cast<int>(ConfigField::Average)] = temperature;
    editable[static_cast<int>(ConfigField::AlarmCount)] = temperature;
    return editable;
}

void UpdateConfigControls(ConfigPage& page, MonitorState& state) {
    ApplyChoiceRules(page, state);
    page.editable = EditableFields(page.temperature, page.mode);
}

ConfigPage PageFor(const MonitorConfig& config) {
    ConfigPage page;
    page[ConfigField::StartupTime] = std::to_string(config.startupTime);
    page[ConfigField::LogInterval] = std::to_string(config.logInterval);
    page[ConfigField::LimitHigh] = FormatFixed(config.limitHigh, 1);
    page[ConfigField::LimitLow] = FormatFixed(config.limitLow, 1);
    page[ConfigField::Average] = std::to_string(config.average);
    page[ConfigField::AlarmCount] = std::to_string(config.alarmCount);
    page.touchSensors = config.touchSensors;
    page.temperature = config.temperature;
    page.mode = config.mode;
    page.editable = EditableFields(config.temperature, config.mode);
    return page;
}

MonitorConfig NormalisedConfig(const ConfigPage& page, const MonitorState& state) {
    ConfigPage normalised = page;
    NormaliseConfigFields(normalised, state);
    return TypedConfig(normalised);
}

MonitorConfig TypedConfig(const ConfigPage& page) {
    MonitorConfig config;
    config.startupTime = LeadingInteger(page[ConfigField::StartupTime]);
    config.logInterval = LeadingInteger(page[ConfigField::LogInterval]);
    config.limitHigh = LeadingDecimal(page[ConfigField::LimitHigh]);
    config.limitLow = LeadingDecimal(page[ConfigField::LimitLow]);
    config.average = LeadingInteger(page[ConfigField::Average]);
    config.alarmCount = LeadingInteger(page[ConfigField::AlarmCount]);
    config.touchSensors = page.touchSensors;
    config.temperature = page.temperature;
    config.mode = page.mode;
    return config;
}

void ShowTagConfig(ConfigView& view, MonitorState& state, MonitorConfig page) {
    page.startupTime = state.timer.startupTime;
    page.logInterval = state.timer.interval;
    page.average = state.area.av;
    page.alarmCount = state.area.alarmCount;
    page.limitHigh = state.temperatureHighLimit;
    page.limitLow = state.temperatureLowLimit;
    page.temperature = state.extSense.temperatureOn;
    ConfigPage shown = PageFor(page);
    UpdateConfigControls(shown, state);
    view.ShowConfig(shown);
}

void RefreshCalibrationConstants(const TagMemoryImage& image, MonitorState& state) {
    DecodeCalibrationConstants(image, state);
}

void UpdateConfigControls(ConfigView& view, MonitorState& state) {
    ConfigPage page = view.ReadConfig();
    UpdateConfigControls(page, state);
    view.ShowConfig(page);
}

void ConfigChoiceChanged(const SessionViews& view, MonitorState& state) {
    ClearMonitorStatus(view);
    UpdateConfigControls(view, state);
}

void SettingFocusChanged(const SessionViews& view, const MonitorState& state) {
    ClearMonitorStatus(view);
    ConfigPage page = view.config.ReadConfig();
    NormaliseConfigFields(page, state);
    view.config.ShowConfig(page);
}

void SensorMonitorPageShown(ConfigView& view, MonitorState& state, const TagMemoryImage& image) {
    ConfigPage page = view.ReadConfig();
    UpdateConfigControls(page, state);
    NormaliseConfigFields(page, state);
    view.ShowConfig(page);
    RefreshCalibrationConstants(image, state);
}

MonitorConfig ReadNormalisedConfig(const ConfigView& view, const MonitorState& state) {
    return NormalisedConfig(view.ReadConfig(), state);
}

MonitorConfig ReadTypedConfig(const ConfigView& view) { return TypedConfig(view.ReadConfig()); }

}  // namespace kest::monitor
