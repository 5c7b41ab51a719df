// The "Sensor Monitor" page's own rules: normalisation of the six fields,
// which fields may be edited, and the page's reactions to its controls.
#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "monitor/ConfigPage.h"
#include "monitor/PresetFile.h"
#include "monitor/Presets.h"

namespace kest::monitor::test {
namespace {

class ConfigPageTest : public ::testing::Test {
protected:
    std::vector<std::string> transcript;
    RecordingView view{&transcript};
    MonitorState state;
    TagMemoryImage image;

    // The page's normalisation as the view shows it.
    void NormaliseConfigFields() {
        ConfigPage page = view.ReadConfig();
        monitor::NormaliseConfigFields(page, state);
        view.ShowConfig(page);
    }
};

TEST_F(ConfigPageTest, NormalisationRoundsClampsAndFormatsEachField) {
    struct Case {
        ConfigField field;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {ConfigField::LimitHigh, "abc", "5.0"},
        {ConfigField::LimitHigh, "100", "80.0"},
        {ConfigField::LimitHigh, "-7.25", "-7.3"},
        {ConfigField::LimitHigh, "2.05", "2.1"},
        {ConfigField::LimitHigh, "22.45", "22.5"},
        {ConfigField::LimitHigh, "", "5.0"},
        {ConfigField::LimitHigh, "1,5", "5.0"},  // a comma is not a decimal point here
        {ConfigField::LimitHigh, "12abc", "5.0"},
        {ConfigField::LimitHigh, "nan", "5.0"},
        {ConfigField::LimitHigh, "inf", "5.0"},
        {ConfigField::LimitHigh, "0x10", "5.0"},
        {ConfigField::LimitHigh, "1e999", "80.0"},  // too large for a double: still a number
        {ConfigField::LimitHigh, " 3.25e1 ", "32.5"},
        {ConfigField::LimitHigh, "-0.04", "0.0"},  // not "-0.0"
        {ConfigField::LimitLow, "abc", "-5.0"},
        {ConfigField::LimitLow, "-1e999", "-50.0"},
        {ConfigField::LimitLow, "-50.04", "-50.0"},
        {ConfigField::LogInterval, "0", "1"},
        {ConfigField::LogInterval, "300", "255"},
        {ConfigField::LogInterval, "12.5", "13"},
        {ConfigField::LogInterval, "-3", "1"},
        {ConfigField::LogInterval, "", "1"},      // the state's interval
        {ConfigField::AlarmCount, "500", "224"},  // the label's "0 to 224"
        {ConfigField::AlarmCount, "x", "20"},     // the state's alarm count
        {ConfigField::Average, "16", "15"},
        {ConfigField::Average, "2.5", "3"},
        {ConfigField::Average, "-0.5", "0"},
        {ConfigField::StartupTime, "", "0"},  // the state's startup time
        {ConfigField::StartupTime, "99999999999999999999", "60000"},
        {ConfigField::StartupTime, "+42", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldName(c.field)) + " typed \"" + c.typed + "\"");
        view.fields.fill("");
        view.fields[c.field] = c.typed;
        NormaliseConfigFields();
        EXPECT_EQ(view.fields[c.field], c.shown);
    }

    // A text that is not a number falls back to what the state holds now.
    state.timer.startupTime = 17;
    state.timer.interval = 9;
    state.area.alarmCount = 33;
    view.fields.fill("?");
    NormaliseConfigFields();
    EXPECT_EQ(view.fields,
              (std::array<std::string, kConfigFieldCount>{"17", "9", "5.0", "-5.0", "0", "33"}));
}

TEST_F(ConfigPageTest, OneSensorStaysOnAndOnlyTheFieldsInUseAreEditable) {
    struct Case {
        const char* context;
        bool touch, temperature;
        LogMode mode;
        bool temperatureAfter;
        const char* intervalAfter;  // "7" when left alone
        // StartupTime, LogInterval, LimitHigh, LimitLow, Average, AlarmCount
        std::array<bool, kConfigFieldCount> editable;
    };
    const Case cases[] = {
        {"touch only: temperature fields grey, interval 255",
         true,
         false,
         LogMode::Outband,
         false,
         "255",
         {true, false, false, false, false, false}},
        {"no sensor at all: temperature comes back on",
         false,
         false,
         LogMode::Continuous,
         true,
         "7",
         {true, true, false, false, true, true}},
        {"temperature, continuous: limits grey",
         true,
         true,
         LogMode::Continuous,
         true,
         "7",
         {true, true, false, false, true, true}},
        {"temperature, outband: limits white",
         false,
         true,
         LogMode::Outband,
         true,
         "7",
         {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        view.fields.fill("7");
        state.timer.interval = 7;
        view.touchSensors = c.touch;
        view.temperature = c.temperature;
        view.logMode = c.mode;
        UpdateConfigControls(view);
        EXPECT_EQ(view.temperature, c.temperatureAfter);
        EXPECT_EQ(view.touchSensors, c.touch);
        EXPECT_EQ(view.fields[ConfigField::LogInterval], c.intervalAfter);
        EXPECT_EQ(state.timer.interval, 7) << "the page rules leave the decoded state alone";
        EXPECT_EQ(view.editable, c.editable);
    }
}

TEST_F(ConfigPageTest, PageReactionsClearTheStatusThenApplyTheirRule) {
    view.SetMonitorStatus("Logging Started ...");
    view.SetMonitorGauge(10);
    view.touchSensors = false;
    view.temperature = false;
    ConfigChoiceChanged(view);
    EXPECT_EQ(view.status, "");
    EXPECT_EQ(view.gauge, 0);
    EXPECT_EQ(view.gaugeRange, 10);
    EXPECT_TRUE(view.temperature);

    view.SetMonitorStatus("Logging Stopped");
    view.fields[ConfigField::AlarmCount] = "500";
    SettingFocusChanged(view, state);
    EXPECT_EQ(view.status, "");
    EXPECT_EQ(view.fields[ConfigField::AlarmCount], "224");

    // Showing the page takes the calibration constants from the last MONREG image.
    image.monreg[TagBlock::kCalibrationConstant - TagBlock::kMonregFirst] = 0xF7FF1123;
    view.fields.fill("");
    view.touchSensors = true;
    view.temperature = false;
    SensorMonitorPageShown(view, state, image);
    EXPECT_EQ(state.calX, 0x123);
    EXPECT_EQ(state.calY, 0x7FF);
    // The fields as the program shows them the first time: the interval of a
    // touch-only page, the other values from the state and the limits' defaults.
    EXPECT_EQ(view.fields,
              (std::array<std::string, kConfigFieldCount>{"0", "255", "5.0", "-5.0", "0", "20"}));
}

// The page rules over the configuration value, as a front end without a page uses them: the
// value shown, normalised, read back as typed, and the check-box rules.
TEST_F(ConfigPageTest, ConfigurationValuesFollowThePageRules) {
    MonitorConfig config;
    config.startupTime = -1;
    config.logInterval = 100000;
    config.limitHigh = 22.46;
    config.limitLow = -99.0;
    config.average = 99;
    config.alarmCount = 500;
    config.temperature = true;
    config.mode = LogMode::Outband;
    const ConfigPage page = PageFor(config);
    EXPECT_EQ(page.text, (std::array<std::string, kConfigFieldCount>{"-1", "100000", "22.5",
                                                                     "-99.0", "99", "500"}));
    EXPECT_EQ(page.editable, EditableFields(true, LogMode::Outband));

    const MonitorConfig normalised = NormalisedConfig(page, state);
    EXPECT_EQ(normalised.startupTime, 0);
    EXPECT_EQ(normalised.logInterval, 255);
    EXPECT_EQ(normalised.limitHigh, 22.5);
    EXPECT_EQ(normalised.limitLow, -50.0);
    EXPECT_EQ(normalised.average, 15);
    EXPECT_EQ(normalised.alarmCount, 224);
    EXPECT_EQ(normalised.mode, LogMode::Outband);

    // As typed: the leading number of each text, nothing clamped (what a preset saves).
    ConfigPage typed = page;
    typed[ConfigField::StartupTime] = "12abc";
    typed[ConfigField::LimitLow] = "x";
    const MonitorConfig asTyped = TypedConfig(typed);
    EXPECT_EQ(asTyped.startupTime, 12);
    EXPECT_EQ(asTyped.limitLow, 0.0);
    EXPECT_EQ(asTyped.alarmCount, 500);

    struct Case {
        bool touch, temperature;
        bool temperatureAfter;
        int intervalAfter;
    };
    for (const Case& c : {Case{false, false, true, 7}, Case{true, false, false, 255},
                          Case{true, true, true, 7}, Case{false, true, true, 7}}) {
        SCOPED_TRACE(::testing::Message()
                     << "touch " << c.touch << ", temperature " << c.temperature);
        MonitorConfig choice;
        choice.logInterval = 7;
        choice.touchSensors = c.touch;
        choice.temperature = c.temperature;
        ApplyChoiceRules(choice);
        EXPECT_EQ(choice.temperature, c.temperatureAfter);
        EXPECT_EQ(choice.touchSensors, c.touch);
        EXPECT_EQ(choice.logInterval, c.intervalAfter);
    }
}

// One number reaches the tag the same way by every path: typed on the page, read from a preset
// file, given as a value (tmxctl's options). Each path is brought into the field by the page's
// rules; the words a start writes from the results must be equal, and the field must hold the
// value a person rounding the number as written expects.
TEST_F(ConfigPageTest, EveryPathBringsANumberToTheSameWord) {
    struct Case {
        ConfigField field;
        const char* typed;  // on the page and in the preset file
        double value;       // as an option gives it
        double expected;
    };
    const Case cases[] = {
        {ConfigField::LimitHigh, "2.05", 2.05, 2.1},  // 2.05 is 2.04999... as a double
        {ConfigField::LimitHigh, "22.45", 22.45, 22.5},
        {ConfigField::LimitLow, "-7.25", -7.25, -7.3},
        {ConfigField::LimitLow, "-7.05", -7.05, -7.1},
        {ConfigField::LimitHigh, "30", 30.0, 30.0},
        {ConfigField::LimitHigh, "80.0", 80.0, 80.0},
        {ConfigField::LimitHigh, "80.05", 80.05, 80.0},
        {ConfigField::LimitLow, "-50.0", -50.0, -50.0},
        {ConfigField::LimitLow, "-50.05", -50.05, -50.0},
        {ConfigField::StartupTime, "0", 0, 0},
        {ConfigField::StartupTime, "60000", 60000, 60000},
        {ConfigField::StartupTime, "60001", 60001, 60000},
        {ConfigField::StartupTime, "-1", -1, 0},
        {ConfigField::LogInterval, "1", 1, 1},
        {ConfigField::LogInterval, "0", 0, 1},
        {ConfigField::LogInterval, "255", 255, 255},
        {ConfigField::LogInterval, "256", 256, 255},
        {ConfigField::Average, "15", 15, 15},
        {ConfigField::Average, "16", 16, 15},
        {ConfigField::AlarmCount, "224", 224, 224},
        {ConfigField::AlarmCount, "225", 225, 224},
        {ConfigField::AlarmCount, "430", 430, 224},
        {ConfigField::AlarmCount, "-1", -1, 0},
    };
    // 0.5 C a step from -40 C; a limit it cannot hold has no word.
    const TemperatureScale scale = TemperatureScaleFromUidWord(0x3228);
    const auto words = [&](const MonitorConfig& c) {
        std::optional<std::uint32_t> limits;
        const auto high = TemperatureLimitRaw(c.limitHigh, scale);
        const auto low = TemperatureLimitRaw(c.limitLow, scale);
        if (high && low) limits = EncodeTemperatureLimitWord(*high, *low, 0);
        return std::make_tuple(limits,
                               EncodeAreaWord(kStartInterruptArea, StartAlarmCount(c.alarmCount),
                                              c.average, TagBlock::kStandardU),
                               EncodeTimerWord(c.startupTime, c.logInterval));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldName(c.field)) + " " + c.typed);
        MonitorConfig base;
        base.limitHigh = 60.0;
        base.limitLow = -20.0;
        base.mode = LogMode::Outband;

        ConfigPage page = PageFor(base);
        page[c.field] = c.typed;
        const MonitorConfig typed = NormalisedConfig(page, state);

        MonitorConfig given = base;
        SetFieldValue(given, c.field, c.value);
        const MonitorConfig option = NormalisedConfig(given, state);

        PresetValues preset;
        preset.config = base;
        PresetFile file;
        WritePresetValues(preset, file);
        file.Set(RuleFor(c.field).presetKey, c.typed);
        const MonitorConfig fromFile =
            NormalisedConfig(ReadPresetValues(PresetFile(file.Text())).config, state);
        // The window's "Load Preset" brings the file into the page at once.
        const MonitorConfig loaded = ReadPresetInRange(PresetFile(file.Text())).values.config;

        for (const MonitorConfig* path : {&typed, &option, &fromFile, &loaded})
            EXPECT_EQ(FieldValue(*path, c.field), c.expected);
        EXPECT_EQ(words(option), words(typed));
        EXPECT_EQ(words(fromFile), words(typed));
        EXPECT_EQ(words(loaded), words(typed));
        // What the page then shows is what it reads back.
        EXPECT_EQ(NormalisedConfig(PageFor(option), state).limitHigh, option.limitHigh);
        EXPECT_EQ(NormalisedConfig(PageFor(option), state).limitLow, option.limitLow);
    }
}

}  // namespace
}  // namespace kest::monitor::test
