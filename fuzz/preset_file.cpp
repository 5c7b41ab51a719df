// Feeds arbitrary bytes as a preset file through the reader and writer of the
// preset format: parse, read the values, write them back, read again.
//
// Checked on every input: writing adds exactly one line per key the file lacked
// and changes no other line count; the values read back are the values written;
// writing the same values again changes nothing; and a value taken from the
// input survives the escaping of Set and the unescaping of Get.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "monitor/FieldText.h"
#include "monitor/PresetFile.h"

using kest::monitor::FormatGeneral;
using kest::monitor::MonitorConfig;
using kest::monitor::ParseDecimal;
using kest::monitor::PresetFile;
using kest::monitor::PresetValues;
using kest::monitor::ReadPresetValues;
using kest::monitor::WritePresetValues;

namespace {

constexpr const char* kKeys[] = {"Value_STARTUP", "Value_LOGINTERVALL",
                                 "Value_TLIMH",   "Value_TLIML",
                                 "Value_AAV",     "Value_ALCNT",
                                 "TEMP",          "TOUCH",
                                 "LogMode",       "ENCPX",
                                 "CPX",           "CNX",
                                 "ENCPY",         "CPY",
                                 "CNY",           "CalibConstX",
                                 "CalibConstY"};

void Check(bool condition) {
    if (!condition) std::abort();
}

// A double as it reads back after "%g".
double AsWritten(double value) { return *ParseDecimal(FormatGeneral(value)); }

bool SameValues(const PresetValues& a, const PresetValues& b) {
    const MonitorConfig& x = a.config;
    const MonitorConfig& y = b.config;
    return x.startupTime == y.startupTime && x.logInterval == y.logInterval &&
           AsWritten(x.limitHigh) == y.limitHigh && AsWritten(x.limitLow) == y.limitLow &&
           x.average == y.average && x.alarmCount == y.alarmCount &&
           x.temperature == y.temperature && x.touchSensors == y.touchSensors &&
           x.Outband() == y.Outband() && a.positiveXEnable == b.positiveXEnable &&
           a.positiveXStep == b.positiveXStep && a.negativeXStep == b.negativeXStep &&
           a.positiveYEnable == b.positiveYEnable && a.positiveYStep == b.positiveYStep &&
           a.negativeYStep == b.negativeYStep && a.calX == b.calX && a.calY == b.calY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PresetFile file(text);

    std::size_t missing = 0;
    for (const char* key : kKeys)
        if (!file.Get(key)) ++missing;
    const PresetValues values = ReadPresetValues(file);

    const std::size_t linesBefore = file.Lines().size();
    WritePresetValues(values, file);
    Check(file.Lines().size() == linesBefore + missing);

    const std::string written = file.Text();
    PresetFile again(written);
    Check(again.Lines().size() == file.Lines().size());
    Check(SameValues(values, ReadPresetValues(again)));

    WritePresetValues(ReadPresetValues(again), again);
    Check(again.Text() == written);

    // Any value without a zero byte comes back as it was set.
    std::string value(text.substr(0, text.find('\0')));
    if (value.size() > 200) value.resize(200);
    // `again` holds `written` (checked above), so it serves without a parse of its own.
    again.Set("CPX", value);
    Check(PresetFile(again.Text()).Get("CPX") == value);
    return 0;
}
