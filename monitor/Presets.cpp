#include "monitor/Presets.h"

#include <ctime>

#include "monitor/ConfigPage.h"
#include "monitor/SaveFile.h"

namespace kest::monitor {

namespace {

constexpr const char* kFilter = "*.txt";
constexpr const char* kStartDirectory = ".";
constexpr int kLoadedInterruptArea = 10;

}  // namespace

std::string ProposedPresetName(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    if (std::strftime(name, sizeof name, "ConfigurationData_%Y%m%d_%H%M%S.txt", &local) == 0)
        return "ConfigurationData.txt";
    return name;
}

PresetValues PresetFor(const MonitorConfig& config, const MonitorState& state) {
    PresetValues v;
    v.config = config;
    const CpnFields& cpn = state.cpn;
    v.positiveXEnable = cpn.positiveX.enable;
    v.positiveXStep = cpn.positiveX.step;
    v.negativeXStep = cpn.negativeX.step;
    v.positiveYEnable = cpn.positiveY.enable;
    v.positiveYStep = cpn.positiveY.step;
    v.negativeYStep = cpn.negativeY.step;
    v.calX = state.calX;
    v.calY = state.calY;
    return v;
}

Outcome SavePreset(MonitorSession& s, const MonitorConfig& config) {
    const FileRequest request{kSavePresetTitle, kStartDirectory, ProposedPresetName(Now(s)),
                              kFilter};
    return SaveChosenFile(
        s.view, request, OverwriteQuestion::ForExistingFile,
        [&](const std::string& path, bool existing) -> std::optional<std::string> {
            PresetFile file;
            if (existing) {
                // Its other entries are kept, so a file that cannot be read whole is not
                // rewritten.
                const std::optional<std::string> text = ReadPresetFileText(path);
                if (!text) return std::nullopt;
                file = PresetFile(*text);
            }
            WritePresetValues(PresetFor(config, s.state), file);
            return file.Text();
        });
}

void ApplyPresetToState(const PresetValues& v, MonitorState& state) {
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
    state.extSense.interruptTimer = kInterruptTimer;
    state.area.a = kLoadedInterruptArea;
    state.xLimits.high.pf = kDefaultXHighLimitPf;
    state.xLimits.low.pf = kDefaultXLowLimitPf;
    state.yLimits.high.pf = kDefaultYHighLimitPf;
    state.yLimits.low.pf = kDefaultYLowLimitPf;
}

Found<MonitorConfig> LoadPreset(MonitorSession& s, std::string& rememberedPath) {
    const SessionViews& view = s.view;
    const std::optional<std::string> chosen =
        view.ChooseFileToOpen({kLoadPresetTitle, kStartDirectory, rememberedPath, kFilter});
    rememberedPath = chosen.value_or("");
    if (!chosen) return {Outcome::Cancelled};

    // A file that cannot be read loads every default, like one without the keys.
    const PresetValues v = ReadPresetValues(PresetFile(ReadPresetFileText(*chosen).value_or("")));
    ApplyPresetToState(v, s.state);

    // Shown as loaded, not normalised (only rounded, as the page shows numbers), under the
    // page rules.
    MonitorConfig config = RoundedConfig(v.config);
    ApplyChoiceRules(config);
    view.config.ShowConfig(PageFor(config));
    RefreshCalibrationConstants(s.image, s.state);
    return {Outcome::Completed, config};
}

}  // namespace kest::monitor
