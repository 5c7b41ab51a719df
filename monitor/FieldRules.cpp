/*
 * Holds the table of the page's six number rules and the arithmetic that brings a value into a
 * field: rounding half away from zero on the value's shortest decimal text, clamping to the rule's
 * ends, and moving a value between a MonitorConfig member and a double. RoundToRule underlies
 * NormaliseValue, RoundedConfig and FieldText, so clamping, showing and saving all round the same
 * way. RuleFor indexes the table by ConfigField's value, so the entries must stay in the enum's
 * order.
 */
#include "monitor/FieldRules.h"

#include <charconv>
#include <cmath>
#include <string>

#include "monitor/FieldText.h"

namespace kest::monitor {

namespace {

// Each entry gives the field, preset key, command-line option, help text, lower end, upper end,
// decimals and tag upper end; the entry's position must equal the field's enum value.
constexpr std::array<FieldRule, kConfigFieldCount> kRules{{
    {ConfigField::StartupTime, "Value_STARTUP", "--startup", "startup time, minutes", 0, 60000, 0,
     60000},
    {ConfigField::LogInterval, "Value_LOGINTERVALL", "--interval", "log interval, minutes", 1, 255,
     0, 255},
    {ConfigField::LimitHigh, "Value_TLIMH", "--high", "temperature limit high, degrees C", -50.0,
     80.0, 1, 80.0},
    {ConfigField::LimitLow, "Value_TLIML", "--low", "temperature limit low, degrees C", -50.0, 80.0,
     1, 80.0},
    {ConfigField::Average, "Value_AAV", "--average", "averaging exponent: 2^AV samples", 0, 15, 0,
     15},
    {ConfigField::AlarmCount, "Value_ALCNT", "--alarm-count", "alarm counter", 0,
     kAlarmCountTagUpper, 0, kAlarmCountTagUpper},
}};

// Beyond this a double has no tenths to round.
constexpr double kRoundingLimit = 1e15;

}  // namespace

const std::array<FieldRule, kConfigFieldCount>& FieldRules() { return kRules; }

const FieldRule& RuleFor(ConfigField field) { return kRules[static_cast<int>(field)]; }

double RoundToRule(double value, const FieldRule& rule) {
    // NaN and infinities pass through unchanged, as do magnitudes whose fixed text would no longer
    // fit the long long built below.
    if (!std::isfinite(value) || std::fabs(value) >= kRoundingLimit) return value;
    // The shortest text that reads back as this double: the digits a person wrote.
    char buffer[64];
    // Fixed format without a precision gives the shortest digits that read back as the same
    // double, so 2.05 prints "2.05" even though the stored double lies just below it.
    const auto printed =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    if (printed.ec != std::errc()) return value;
    const std::string text(buffer, printed.ptr);
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Already within the rule's decimals: nothing to round, and adding 0.0 turns -0.0 into +0.0.
    if (fraction.size() <= static_cast<std::size_t>(rule.decimals)) return value + 0.0;

    // The kept digits as one integer, up by one when the first dropped digit is 5 or more.
    long long scaled = 0;
    // Example: -7.25 with one decimal has whole "7" and fraction "25"; the kept digits "72" give
    // 72, the dropped '5' raises it to 73, and 73 / 10 gives 7.3, made -7.3 below.
    for (char c : whole + fraction.substr(0, static_cast<std::size_t>(rule.decimals)))
        scaled = scaled * 10 + (c - '0');
    if (fraction[static_cast<std::size_t>(rule.decimals)] >= '5') ++scaled;
    // One correctly rounded division: the double nearest the decimal result.
    const double magnitude = static_cast<double>(scaled) / std::pow(10.0, rule.decimals);
    // The sign comes back from the original value; adding 0.0 keeps a negative value that rounds
    // to zero, such as -0.04, from giving -0.0.
    return (value < 0 ? -magnitude : magnitude) + 0.0;
}

double NormaliseValue(double value, double notANumber, const FieldRule& rule) {
    // NaN must be replaced before the comparisons, because every comparison with NaN is false and
    // it would pass both clamps; an infinity is clamped to an end like any large number.
    if (std::isnan(value)) value = notANumber;
    if (value < rule.lower) value = rule.lower;
    if (value > rule.upper) value = rule.upper;
    return RoundToRule(value, rule);
}

double FieldValue(const MonitorConfig& config, ConfigField field) {
    switch (field) {
        case ConfigField::StartupTime:
            return config.startupTime;
        case ConfigField::LogInterval:
            return config.logInterval;
        case ConfigField::LimitHigh:
            return config.limitHigh;
        case ConfigField::LimitLow:
            return config.limitLow;
        case ConfigField::Average:
            return config.average;
        case ConfigField::AlarmCount:
            return config.alarmCount;
    }
    // Reached only for a value outside ConfigField's named members.
    return 0.0;
}

// The cast to int drops the fraction toward zero (12.7 gives 12, -0.5 gives 0), so whole fields
// expect values already rounded.
void SetFieldValue(MonitorConfig& config, ConfigField field, double value) {
    switch (field) {
        case ConfigField::StartupTime:
            config.startupTime = static_cast<int>(value);
            break;
        case ConfigField::LogInterval:
            config.logInterval = static_cast<int>(value);
            break;
        case ConfigField::LimitHigh:
            config.limitHigh = value;
            break;
        case ConfigField::LimitLow:
            config.limitLow = value;
            break;
        case ConfigField::Average:
            config.average = static_cast<int>(value);
            break;
        case ConfigField::AlarmCount:
            config.alarmCount = static_cast<int>(value);
            break;
    }
}

// The copy is rounded field by field and returned; the caller's configuration is untouched and
// nothing is clamped.
MonitorConfig RoundedConfig(MonitorConfig config) {
    for (const FieldRule& rule : kRules)
        SetFieldValue(config, rule.field, RoundToRule(FieldValue(config, rule.field), rule));
    return config;
}

std::string FieldText(double value, const FieldRule& rule) {
    // Rounding first makes the printed digits follow the half-away rule: formatting 2.05 directly
    // with one decimal would give "2.0", while 2.1 prints "2.1".
    return FormatFixed(RoundToRule(value, rule), rule.decimals);
}

}  // namespace kest::monitor
