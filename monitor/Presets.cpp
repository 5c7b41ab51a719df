/*
 * Saves and loads presets. On save, PresetFor gathers the page's configuration with the state's
 * compensation and calibration constants, and WritePresetValues puts them into an empty PresetFile
 * or into the re-read existing one, whose text SaveChosenFile then writes. On load,
 * ReadPresetInRange reads the values and corrects each field, flag and step, adding one note for
 * each key it changed. LoadPreset then puts the compensation and a fixed sensor set-up into the
 * state, shows the page, refreshes the calibration constants and puts the joined notes on the
 * status line.
 */
#include "monitor/Presets.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include "monitor/ConfigPage.h"
#include "monitor/FieldRules.h"
#include "monitor/FieldText.h"
#include "monitor/SaveFile.h"
#include "monitor/model/Conversions.h"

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
    // strftime returns 0 when the name and its terminator do not fit in the 64 bytes; the undated
    // name is then proposed instead.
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
            // A new file starts empty, so its text holds only the keys WritePresetValues writes.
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

    // From here on the values are fixed and do not come from the preset. Both axes are sensed
    // differentially and switched on, and both negative compensations are enabled. The interrupt
    // settings, the area and each axis's high and low limits are set to their defaults, so a load
    // leaves the same set-up whatever the state held before.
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

namespace {

// The notes of one preset line: "<key>=<text> <what became of it>".
class PresetNotes {
public:
    // Only a reference is kept, so the PresetFile must outlive the notes; this holds because each
    // PresetNotes lives within one ReadPresetInRange call.
    explicit PresetNotes(const PresetFile& file) : m_file(file) {}

    std::optional<std::string> Text(const char* key) const { return m_file.Get(key); }

    void Add(const char* key, const std::string& what) {
        // The note quotes the raw text from the file, not the parsed value, so the person sees
        // what they wrote, e.g. "CPX=-2 is out of range: set to 0".
        notes.push_back(std::string(key) + "=" + Text(key).value_or("") + " " + what);
    }

    // A number field (six fields and steps): `value` as read (its default when the text is not
    // one), brought to `kept`, which `shown` writes as the page would.
    void Number(const char* key, bool whole, double value, double kept, bool outOfRange,
                const std::string& shown) {
        const std::optional<std::string> text = Text(key);
        // A key absent from the file takes its default without a note.
        if (!text) return;
        const bool taken =
            whole ? PresetInteger(*text).has_value() : PresetDecimal(*text).has_value();
        // The checks run in order: text that was not taken is reported first, then a range
        // violation, then rounding. A field with two decimals given "1.234" is in range but is
        // kept as a different value, so only the decimals note is added.
        if (!taken) {
            Add(key, std::string(WhyNotTaken(*text, whole)) + ": ignored, set to " + shown);
        } else if (outOfRange) {
            Add(key, "is out of range: set to " + shown);
        } else if (kept != value) {
            Add(key, "has more decimals than the field: set to " + shown);
        }
    }

    // A flag: 0 or 1.
    void Flag(const char* key, bool value) {
        const std::optional<std::string> text = Text(key);
        if (!text) return;
        // Any number other than 0 and 1, e.g. 2 or -1, gets the "set to 1" note, in line with
        // ReadPresetValues treating any nonzero number as set.
        const std::optional<long> number = ParseInteger(*text);
        if (!number)
            Add(key,
                std::string("cannot be read as a number: ignored, set to ") + (value ? "1" : "0"));
        else if (*number != 0 && *number != 1)
            Add(key, "is neither 0 nor 1: set to 1");
    }

    std::vector<std::string> notes;

private:
    // Why the preset took its default for a number field's text.
    static const char* WhyNotTaken(const std::string& text, bool whole) {
        // "abc" cannot be parsed at all. "2.5" in a whole field is finite but fractional.
        // "99999999999" in a whole field is finite and whole but does not fit an int, so it falls
        // through to "too large to read".
        const std::optional<double> decimal = ParseDecimal(text);
        if (!decimal) return "cannot be read as a number";
        if (std::isfinite(*decimal) && whole && *decimal != std::trunc(*decimal))
            return "is not a whole number";
        return "is too large to read";
    }

    const PresetFile& m_file;
};

// A compensation step within what its 6 bits hold.
void StepInRange(PresetNotes& notes, const char* key, int& step) {
    // A step of -2 becomes 0, and because kept differs from step the out-of-range note is added.
    const int kept = std::clamp(step, 0, kCpnStepMax);
    notes.Number(key, true, step, kept, kept != step, std::to_string(kept));
    step = kept;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    // A separator goes before every line but the first, so there is no trailing newline and an
    // empty list gives "". This relies on every note being nonempty, which holds because each note
    // starts with its key.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

PresetInRange ReadPresetInRange(const PresetFile& file) {
    // ReadPresetValues has already replaced missing or unreadable values with defaults. The notes
    // below compare those values with the file's own text.
    PresetValues v = ReadPresetValues(file);
    PresetNotes notes(file);
    MonitorConfig& c = v.config;
    for (const FieldRule& rule : FieldRules()) {
        const double value = FieldValue(c, rule.field);
        const double kept = NormaliseValue(value, value, rule);
        // A rule with no decimals is an integer field, read with PresetInteger. The range is
        // judged on the value before it is normalised.
        notes.Number(rule.presetKey, rule.decimals == 0, value, kept,
                     value < rule.lower || value > rule.upper, FieldText(kept, rule));
        // The corrected value is written back so the choice rules below see the in-range fields.
        SetFieldValue(c, rule.field, kept);
    }
    notes.Flag(PresetKey::kTemperature, c.temperature);
    notes.Flag(PresetKey::kTouch, c.touchSensors);
    notes.Flag(PresetKey::kLogMode, c.Outband());
    notes.Flag(PresetKey::kPositiveXEnable, v.positiveXEnable);
    StepInRange(notes, PresetKey::kPositiveXStep, v.positiveXStep);
    StepInRange(notes, PresetKey::kNegativeXStep, v.negativeXStep);
    notes.Flag(PresetKey::kPositiveYEnable, v.positiveYEnable);
    StepInRange(notes, PresetKey::kPositiveYStep, v.positiveYStep);
    StepInRange(notes, PresetKey::kNegativeYStep, v.negativeYStep);

    // The page's choice rules: one sensor stays on, and a touch-only run logs no interval.
    const MonitorConfig chosen = c;
    ApplyChoiceRules(c);
    if (c.temperature != chosen.temperature && notes.Text(PresetKey::kTemperature))
        notes.Add(PresetKey::kTemperature, "with TOUCH=0: set to 1, one sensor stays on");
    const char* intervalKey = RuleFor(ConfigField::LogInterval).presetKey;
    if (c.logInterval != chosen.logInterval && notes.Text(intervalKey))
        notes.Add(intervalKey,
                  "is not used without temperature: set to " + std::to_string(c.logInterval));
    return {v, std::move(notes.notes)};
}

Found<MonitorConfig> LoadPreset(MonitorSession& s, std::string& rememberedPath) {
    const SessionViews& view = s.view;
    const std::optional<std::string> chosen =
        view.ChooseFileToOpen({kLoadPresetTitle, kStartDirectory, rememberedPath, kFilter});
    // The remembered path is overwritten even on a cancel, leaving it empty.
    rememberedPath = chosen.value_or("");
    if (!chosen) return {Outcome::Cancelled};

    // A file that cannot be read loads every default, like one without the keys.
    const std::optional<std::string> text = ReadPresetFileText(*chosen);
    // Unreadable text parses as an empty file: every key takes its default and no key produces a
    // note, so the inserted line is the only one.
    PresetInRange preset = ReadPresetInRange(PresetFile(text.value_or("")));
    // The note is inserted at the front so the read failure is the first line shown.
    if (!text)
        preset.notes.insert(preset.notes.begin(),
                            *chosen + " cannot be read as a preset: every value is its default");
    // The state takes the compensation before the page is shown and the calibration constants are
    // refreshed.
    ApplyPresetToState(preset.values, s.state);
    view.config.ShowConfig(PageFor(preset.values.config));
    RefreshCalibrationConstants(s.image, s.state);
    // The person reads what the file said and what the page took instead, one line each.
    const std::string notes = JoinLines(preset.notes);
    ShowStatus(view, notes);
    // The outcome's text is the same joined notes, which is empty when nothing was changed.
    return {{Outcome::Completed, notes}, preset.values.config};
}

}  // namespace kest::monitor
