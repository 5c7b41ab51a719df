#include "monitor/Presets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "monitor/ConfigPage.h"
#include "monitor/FieldText.h"
#include "monitor/PresetFile.h"

namespace kest::monitor {

namespace {

constexpr const char* kFilter = "*.txt";
constexpr const char* kStartDirectory = ".";
constexpr int kLoadedInterruptTimer = 10;
constexpr int kLoadedInterruptArea = 10;

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Outcome CannotWrite(MonitorView& view, const std::string& path) {
    view.ShowError(kSavePresetTitle, "Could not write file:\n" + path);
    return Outcome::Failed;
}

}  // namespace

std::string ProposedPresetName(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    if (std::strftime(name, sizeof name, "ConfigurationData_%Y%m%d_%H%M%S.txt", &local) == 0)
        return "ConfigurationData.txt";
    return name;
}

Outcome SavePreset(MonitorSession& s) {
    MonitorView& view = s.view;
    const std::optional<std::string> chosen = view.ChooseFileToSave(
        {kSavePresetTitle, kStartDirectory, ProposedPresetName(Now(s)), kFilter});
    if (!chosen) return Outcome::Cancelled;
    const std::string& path = *chosen;

    PresetFile file;
    if (IsExistingFile(path)) {
        if (!view.AskYesNo(kSavePresetTitle, "File already exists. Overwrite file:\n" + path))
            return Outcome::Cancelled;
        if (::access(path.c_str(), W_OK) != 0) return CannotWrite(view, path);
        // Its other entries are kept, so a file that cannot be read whole is not rewritten.
        const std::optional<std::string> text = ReadPresetFileText(path);
        if (!text) return CannotWrite(view, path);
        file = PresetFile(*text);
    }

    PresetValues v;
    v.startupTime = LeadingInteger(view.GetFieldText(ConfigField::StartupTime));
    v.logInterval = LeadingInteger(view.GetFieldText(ConfigField::LogInterval));
    v.limitHigh = LeadingDecimal(view.GetFieldText(ConfigField::LimitHigh));
    v.limitLow = LeadingDecimal(view.GetFieldText(ConfigField::LimitLow));
    v.average = LeadingInteger(view.GetFieldText(ConfigField::Average));
    v.alarmCount = LeadingInteger(view.GetFieldText(ConfigField::AlarmCount));
    v.temperature = view.IsTemperatureChecked();
    v.touchSensors = view.IsTouchSensorsChecked();
    v.outband = view.GetLogMode() == LogMode::Outband;
    const CpnFields& cpn = s.state.cpn;
    v.positiveXEnable = cpn.positiveX.enable;
    v.positiveXStep = cpn.positiveX.step;
    v.negativeXStep = cpn.negativeX.step;
    v.positiveYEnable = cpn.positiveY.enable;
    v.positiveYStep = cpn.positiveY.step;
    v.negativeYStep = cpn.negativeY.step;
    v.calX = s.state.calX;
    v.calY = s.state.calY;

    WritePresetValues(v, file);
    if (!WritePresetFileText(path, file.Text())) return CannotWrite(view, path);
    return Outcome::Completed;
}

Outcome LoadPreset(MonitorSession& s, std::string& rememberedPath) {
    MonitorView& view = s.view;
    const std::optional<std::string> chosen =
        view.ChooseFileToOpen({kLoadPresetTitle, kStartDirectory, rememberedPath, kFilter});
    rememberedPath = chosen.value_or("");
    if (!chosen) return Outcome::Cancelled;

    // A file that cannot be read loads every default, like one without the keys.
    const PresetValues v = ReadPresetValues(PresetFile(ReadPresetFileText(*chosen).value_or("")));

    MonitorState& state = s.state;
    state.cpn.positiveX.enable = v.positiveXEnable;
    state.cpn.positiveX.step = v.positiveXStep;
    state.cpn.negativeX.step = v.negativeXStep;
    state.cpn.positiveY.enable = v.positiveYEnable;
    state.cpn.positiveY.step = v.positiveYStep;
    state.cpn.negativeY.step = v.negativeYStep;

    state.extSense.xDifferential = true;
    state.extSense.yDifferential = true;
    state.extSense.xOn = true;
    state.extSense.yOn = true;
    state.cpn.negativeX.enable = true;
    state.cpn.negativeY.enable = true;
    state.extSense.interruptAverage = 0;
    state.extSense.interruptTimer = kLoadedInterruptTimer;
    state.area.a = kLoadedInterruptArea;
    state.xLimits.high.pf = kDefaultXHighLimitPf;
    state.xLimits.low.pf = kDefaultXLowLimitPf;
    state.yLimits.high.pf = kDefaultYHighLimitPf;
    state.yLimits.low.pf = kDefaultYLowLimitPf;

    view.SetFieldText(ConfigField::StartupTime, std::to_string(v.startupTime));
    view.SetFieldText(ConfigField::LogInterval, std::to_string(v.logInterval));
    view.SetFieldText(ConfigField::LimitHigh, FormatFixed(v.limitHigh, 1));
    view.SetFieldText(ConfigField::LimitLow, FormatFixed(v.limitLow, 1));
    view.SetFieldText(ConfigField::Average, std::to_string(v.average));
    view.SetFieldText(ConfigField::AlarmCount, std::to_string(v.alarmCount));
    view.SetTemperatureChecked(v.temperature);
    view.SetTouchSensorsChecked(v.touchSensors);
    view.SetLogMode(v.outband ? LogMode::Outband : LogMode::Continuous);

    UpdateConfigControls(view, state);
    RefreshCalibrationConstants(s.image, state);
    return Outcome::Completed;
}

}  // namespace kest::monitor
