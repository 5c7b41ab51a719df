/*
 * Turns the configuration page's texts into MonitorConfig values and back. A field's text becomes
 * a number only when the whole text parses, otherwise NaN, and the field's rule then normalises
 * it, NotANumber giving the value a NaN takes; the result goes back to the page as text or into a
 * config. The choice rules tie temperature and the log interval to the touch-sensor and
 * temperature choices, and editability follows those choices and the log mode. The view handlers
 * read the page, apply these steps and show it again.
 */
#include "monitor/ConfigPage.h"

#include <limits>

#include "monitor/FieldText.h"

namespace kest::monitor {

namespace {

constexpr int kGaugeRange = 10;
// Log interval the choice rules set when touch sensors are on and temperature is off.
constexpr int kNoTemperatureInterval = 255;
constexpr double kDefaultLimitHigh = 5.0;
constexpr double kDefaultLimitLow = -5.0;

// What each field takes when its text is not a number.
double NotANumber(ConfigField field, const MonitorState& state) {
    // Startup time, log interval and alarm count fall back to the tag's values in the state, the
    // limits to ±5 and the average to 0; the return after the switch covers a value outside the
    // listed fields.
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

// ---- the page's text: read here only -------------------------------------------------------

// A field's whole text as a number; NaN when it is none (a number too large for a double is
// an infinity, beyond the field's ends).
double FieldNumber(const std::string& text) {
    return ParseDecimal(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The field's value by its rule, `value` NaN when the field holds no number.
double Normalised(ConfigField field, double value, const MonitorState& state) {
    return NormaliseValue(value, NotANumber(field, state), RuleFor(field));
}

// Only the three choices are copied; numeric fields keep MonitorConfig's defaults until the caller
// sets them.
MonitorConfig ChoicesOf(const ConfigPage& page) {
    MonitorConfig config;
    config.touchSensors = page.touchSensors;
    config.temperature = page.temperature;
    config.mode = page.mode;
    return config;
}

}  // namespace

void ClearMonitorStatus(StatusView& view) {
    view.SetMonitorStatus("");
    view.SetMonitorGauge(0);
    view.SetMonitorGaugeRange(kGaugeRange);
}

// Each ruled field's text is replaced by the text of its normalised value, so non-numeric startup
// text becomes the tag's current startup time.
void NormaliseConfigFields(ConfigPage& page, const MonitorState& state) {
    for (const FieldRule& rule : FieldRules())
        page[rule.field] =
            FieldText(Normalised(rule.field, FieldNumber(page[rule.field]), state), rule);
}

MonitorConfig NormalisedConfig(const ConfigPage& page, const MonitorState& state) {
    MonitorConfig config = ChoicesOf(page);
    for (const FieldRule& rule : FieldRules())
        SetFieldValue(config, rule.field,
                      Normalised(rule.field, FieldNumber(page[rule.field]), state));
    return config;
}

// Goes through LeadingInteger and LeadingDecimal only, with no field rule and no NaN fallback.
MonitorConfig TypedConfig(const ConfigPage& page) {
    MonitorConfig config = ChoicesOf(page);
    config.startupTime = LeadingInteger(page[ConfigField::StartupTime]);
    config.logInterval = LeadingInteger(page[ConfigField::LogInterval]);
    config.limitHigh = LeadingDecimal(page[ConfigField::LimitHigh]);
    config.limitLow = LeadingDecimal(page[ConfigField::LimitLow]);
    config.average = LeadingInteger(page[ConfigField::Average]);
    config.alarmCount = LeadingInteger(page[ConfigField::AlarmCount]);
    return config;
}

// ---- values --------------------------------------------------------------------------------

MonitorConfig NormalisedConfig(const MonitorConfig& config, const MonitorState& state) {
    MonitorConfig normalised = config;
    for (const FieldRule& rule : FieldRules())
        SetFieldValue(normalised, rule.field,
                      Normalised(rule.field, FieldValue(config, rule.field), state));
    return normalised;
}

// Without touch sensors temperature is forced on; with touch sensors and no temperature the
// interval becomes 255; with both on nothing changes.
void ApplyChoiceRules(ConfigPage& page) {
    if (!page.touchSensors)
        page.temperature = true;
    else if (!page.temperature)
        page[ConfigField::LogInterval] = std::to_string(kNoTemperatureInterval);
}

void ApplyChoiceRules(MonitorConfig& config) {
    if (!config.touchSensors)
        config.temperature = true;
    else if (!config.temperature)
        config.logInterval = kNoTemperatureInterval;
}

// Startup time is always editable; interval, average and alarm count only with temperature; the
// limits only with temperature in outband mode.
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

// Choice rules run first so editability follows a temperature they forced on.
void UpdateConfigControls(ConfigPage& page) {
    ApplyChoiceRules(page);
    page.editable = EditableFields(page.temperature, page.mode);
}

// Editability follows the config's own choices without the choice rules; ShowTagConfig runs
// UpdateConfigControls afterwards to apply them.
ConfigPage PageFor(const MonitorConfig& config) {
    ConfigPage page;
    for (const FieldRule& rule : FieldRules())
        page[rule.field] = FieldText(FieldValue(config, rule.field), rule);
    page.touchSensors = config.touchSensors;
    page.temperature = config.temperature;
    page.mode = config.mode;
    page.editable = EditableFields(config.temperature, config.mode);
    return page;
}

// The tag's values replace the numeric fields and the temperature choice, while touchSensors and
// mode come from the config passed in.
void ShowTagConfig(ConfigView& view, const MonitorState& state, MonitorConfig page) {
    page.startupTime = state.timer.startupTime;
    page.logInterval = state.timer.interval;
    page.average = state.area.av;
    page.alarmCount = state.area.alarmCount;
    page.limitHigh = state.temperatureHighLimit;
    page.limitLow = state.temperatureLowLimit;
    page.temperature = state.extSense.temperatureOn;
    ConfigPage shown = PageFor(page);
    UpdateConfigControls(shown);
    view.ShowConfig(shown);
}

void RefreshCalibrationConstants(const TagMemoryImage& image, MonitorState& state) {
    DecodeCalibrationConstants(image, state);
}

void UpdateConfigControls(ConfigView& view) {
    ConfigPage page = view.ReadConfig();
    UpdateConfigControls(page);
    view.ShowConfig(page);
}

void ConfigChoiceChanged(const SessionViews& view) {
    ClearMonitorStatus(view);
    UpdateConfigControls(view);
}

// Every field is normalised, not only the one whose focus changed.
void SettingFocusChanged(const SessionViews& view, const MonitorState& state) {
    ClearMonitorStatus(view);
    ConfigPage page = view.config.ReadConfig();
    NormaliseConfigFields(page, state);
    view.config.ShowConfig(page);
}

// Choice rules run before normalising, so an interval they set to 255 also passes through its
// rule; the calibration constants are refreshed last.
void SensorMonitorPageShown(ConfigView& view, MonitorState& state, const TagMemoryImage& image) {
    ConfigPage page = view.ReadConfig();
    UpdateConfigControls(page);
    NormaliseConfigFields(page, state);
    view.ShowConfig(page);
    RefreshCalibrationConstants(image, state);
}

MonitorConfig ReadNormalisedConfig(const ConfigView& view, const MonitorState& state) {
    return NormalisedConfig(view.ReadConfig(), state);
}

MonitorConfig ReadTypedConfig(const ConfigView& view) { return TypedConfig(view.ReadConfig()); }

}  // namespace kest::monitor
