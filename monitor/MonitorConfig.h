// The "Sensor Monitor" page's settings as one value, and the page as a person sees it.
// Operations take a MonitorConfig; a view shows and reads a ConfigPage, and the page
// rules (monitor/ConfigPage.h) convert between the two by the numbers' rules of
// monitor/FieldRules.h.
#pragma once

#include <array>
#include <string>

namespace kest::monitor {

// The six edit fields of the page, in the page's (and the normalisation's) order.
enum class ConfigField { StartupTime, LogInterval, LimitHigh, LimitLow, Average, AlarmCount };
inline constexpr int kConfigFieldCount = 6;

enum class LogMode { Continuous = 0, Outband = 1 };

// What a start writes, a stop reads back and a preset holds. The defaults are a preset
// file's defaults.
struct MonitorConfig {
    int startupTime = 1;     // minutes
    int logInterval = 1;     // minutes
    double limitHigh = 5.0;  // degrees C
    double limitLow = -5.0;  // degrees C
    int average = 0;         // AV: 2^AV samples averaged
    int alarmCount = 20;
    bool touchSensors = true;
    bool temperature = true;
    LogMode mode = LogMode::Continuous;

    bool Outband() const { return mode == LogMode::Outband; }
};

// The page as shown: each field's text as it stands (typed, normalised or emptied before
// a read), the check boxes, the mode and which fields take input ("WHITE") or not ("GREY").
struct ConfigPage {
    std::array<std::string, kConfigFieldCount> text{};
    bool touchSensors = true;
    bool temperature = false;
    LogMode mode = LogMode::Continuous;
    std::array<bool, kConfigFieldCount> editable{true, true, true, true, true, true};

    std::string& operator[](ConfigField field) { return text[static_cast<int>(field)]; }
    const std::string& operator[](ConfigField field) const { return text[static_cast<int>(field)]; }
};

}  // namespace kest::monitor
