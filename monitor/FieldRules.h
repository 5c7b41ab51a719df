// The rules on the numbers of the "Sensor Monitor" page, in one table: each field's range,
// whether it takes whole numbers or tenths, and what an out-of-range value becomes. The page
// (ConfigPage.h), presets (Presets.h, PresetFile.h) and the command line all bring a value
// into its field by this table, so one value reaches the tag the same way by every path.
#pragma once

#include <array>

#include "monitor/MonitorConfig.h"

namespace kest::monitor {

struct FieldRule {
    ConfigField field;
    const char* presetKey;  // the preset file's key
    const char* option;     // tmxctl start's option
    const char* meaning;    // tmxctl's help, before the range
    // The page's range. A value beyond an end takes that end; the ends are whole tenths, so
    // clamping before or after rounding gives the same value.
    double lower;
    double upper;
    // 0: whole numbers, 1: tenths.
    int decimals;
    // What the tag holds: the page's upper end, so that the field, its label ("0 to 224")
    // and tmxctl's option all state one range. tmxctl's option takes lower..tagUpper and
    // refuses the rest.
    double tagUpper;
};

// The largest alarm count a start writes as it is (StartAlarmCount would turn a larger one
// into 225): the alarm field's upper end.
inline constexpr int kAlarmCountTagUpper = 224;

// The six rules in the page's order (ConfigField's).
const std::array<FieldRule, kConfigFieldCount>& FieldRules();
const FieldRule& RuleFor(ConfigField field);

// The value rounded to the rule's decimals as a person rounds the number written down: on its
// shortest decimal text, halves away from zero, so 2.05 gives 2.1 and -7.25 gives -7.3 although
// neither is exactly a double. Never minus zero. Values beyond +-1e15 are returned as they are.
double RoundToRule(double value, const FieldRule& rule);

// The value brought into the field: `notANumber` for NaN, else clamped to lower..upper and
// rounded (an infinity is a number beyond an end).
double NormaliseValue(double value, double notANumber, const FieldRule& rule);

// Each field rounded by its rule, none clamped: the values a page shows for `config`.
MonitorConfig RoundedConfig(MonitorConfig config);

// A field of a configuration as a number, and back (whole fields are truncated; give them
// normalised values).
double FieldValue(const MonitorConfig& config, ConfigField field);
void SetFieldValue(MonitorConfig& config, ConfigField field, double value);

// The field's value as the page shows it: rounded by its rule (not clamped), then "%.*f".
std::string FieldText(double value, const FieldRule& rule);

}  // namespace kest::monitor
