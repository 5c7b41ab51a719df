/*
 * Runs the "Sensor Monitor" operations on a tag: start, stop and status query. The file also holds
 * the checks that keep a start from writing temperature limits the tag cannot hold, limits in the
 * wrong order, or uncalibrated touch sensors without the person's consent. A start normalises the
 * configuration and shows it, refuses misordered limits, reads the UID bank for the temperature
 * scale, checks the limits, reads the MONREG bank for calibration and status, hard-stops a tag
 * that is still logging, runs the table of block writes, sends the start command, then reads back
 * and shows what the tag holds. A CancelTrail follows every tag exchange, so a cancel or failure
 * reports what state the tag was left in. The monitor gauge climbs to 10 across each operation.
 */
#include "monitor/MonitorControl.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "monitor/ConfigPage.h"
#include "monitor/model/StatusText.h"
#include "monitor/TagSteps.h"
#include "monitor/model/TextFormat.h"

namespace kest::monitor {

// The high limit is checked before the low one, and only the first limit the scale cannot
// represent is returned.
std::optional<UnholdableLimit> FindUnholdableLimit(double high, double low,
                                                   const TemperatureScale& scale) {
    const TemperatureSpan span = HoldableTemperatures(scale);
    for (const bool isHigh : {true, false}) {
        const double celsius = isHigh ? high : low;
        // TemperatureLimitRaw yields a value only for a limit the tag can hold, so those are
        // skipped.
        if (TemperatureLimitRaw(celsius, scale)) continue;
        UnholdableLimit limit;
        limit.high = isHigh;
        limit.celsius = celsius;
        limit.span = span;
        // NaN is classified first because it has no place below or above the range; any other
        // rejected limit counts as above the range unless its raw value falls below
        // kTemperatureRawMin.
        if (std::isnan(celsius))
            limit.problem = UnholdableLimit::NotANumber;
        else
            limit.problem = TemperatureCelsiusToRaw(celsius, scale) < kTemperatureRawMin
                                ? UnholdableLimit::BelowRange
                                : UnholdableLimit::AboveRange;
        return limit;
    }
    return std::nullopt;
}

std::string UnholdableLimitText(const UnholdableLimit& limit, const std::string& name) {
    // Values are printed with one decimal, matching the tenths the limit fields hold.
    if (limit.problem == UnholdableLimit::NotANumber) return name + " is not a number";
    return Printf("%s %.1f is %s what this tag can hold (%.1f to %.1f C)", name.c_str(),
                  limit.celsius, limit.problem == UnholdableLimit::BelowRange ? "below" : "above",
                  limit.span.lowest, limit.span.highest);
}

std::optional<MisorderedLimits> FindMisorderedLimits(const MonitorConfig& written) {
    // Limits that are not written cannot be the wrong way round on the tag.
    if (!written.temperature || !written.Outband()) return std::nullopt;
    // The low limit must be strictly below the high one: low 5.0 with high 5.0 is reported as
    // misordered.
    if (written.limitLow < written.limitHigh) return std::nullopt;
    return MisorderedLimits{written.limitLow, written.limitHigh};
}

std::string MisorderedLimitsText(const MisorderedLimits& limits, const std::string& lowName,
                                 const std::string& highName) {
    return Printf("%s (%.1f) must be below %s (%.1f)", lowName.c_str(), limits.low,
                  highName.c_str(), limits.high);
}

bool UncalibratedTouch(const MonitorConfig& config, const CalibrationConstants& cal) {
    // Calibration counts as missing only when both constants are 0; a single non-zero constant is
    // accepted.
    return config.touchSensors && cal.calX == 0 && cal.calY == 0;
}

namespace {

Outcome Fail(StatusView& view, const char* text) { return FailWith(view, text); }

// What a cancelled start or stop leaves on the tag.
constexpr const char* kTagUnchanged = "the tag was not changed";
constexpr const char* kTagStillLogs = "the tag still logs";
constexpr const char* kTagNotStarted = "the tag is not started";
constexpr const char* kTagMayHaveStopped = "the tag may have stopped logging";
constexpr const char* kTagStopped = "the tag was stopped";
constexpr const char* kTagStoppedNotStarted = "the tag was stopped and not started again";
constexpr const char* kTagMayHaveStarted = "the tag may have started";
constexpr const char* kTagStarted = "the tag was started";

// The Cancelled outcome when the step that just failed was cancelled, else its failure.
Outcome StepFailed(MonitorSession& s, const CancelTrail& trail, const char* failure) {
    if (std::optional<Outcome> cancelled = CancelledStep(s, trail)) return *cancelled;
    return Fail(s.view.status, failure);
}

constexpr const char* kUncalibratedTouchWarning =
    "The touch sensors of this tag were never calibrated (CalX and CalY are 0): their verdicts "
    "mean nothing until \"Calibration\" has run.\n\nStart Monitor anyway?";

// What start and stop do first: no reader ends it, else a clear status line and graph.
std::optional<Outcome> BeginMonitorOperation(MonitorSession& s) {
    // An empty result means the operation goes on; a value is the outcome that ends it.
    if (!s.connected) return NotConnected(s.view);
    ClearMonitorStatus(s.view);
    s.view.ClearGraph();
    return std::nullopt;
}

// One bank of the prologue both read: its text, the read, the gauge after it, and the step as a
// cancel names it.
struct BankStep {
    const char* reading;
    bool (*read)(MonitorSession&);
    const char* error;
    int gaugeAfter;
    const char* step;
};
// The UID read moves the gauge to 1 and the MONREG read to 2; the writes continue from 3.
constexpr BankStep kUidStep{"Reading UID Bank...", ReadUidBank, "Reading UID Bank - Error", 1,
                            "reading the UID bank"};
constexpr BankStep kMonregStep{"Reading MONREG Bank...", ReadMonregBank,
                               "Reading MONREG Bank - Error", 2, "reading the MONREG bank"};

std::optional<Outcome> ReadStep(MonitorSession& s, const BankStep& step, CancelTrail& trail) {
    ShowStatus(s.view, step.reading);
    trail.Begin(step.step);
    // The trail is opened before the read and closed only after it succeeds, so a failure or
    // cancel in between names this step.
    if (!step.read(s)) return StepFailed(s, trail, step.error);
    trail.Done();
    s.view.status.SetMonitorGauge(step.gaugeAfter);
    return std::nullopt;
}

// One write of a start: what it says, the block and its word, the gauge after it.
struct WriteStep {
    const char* process;  // nullptr: said by the step before
    const char* writing;
    int block;
    // Computed only when the step runs, so the start date is stamped at the moment of its own
    // write and register-based words use the image as it stands then.
    std::function<std::uint32_t()> word;  // worked out when the step runs
    const char* error;
    int gaugeAfter;    // -1: the gauge stays
    const char* step;  // as a cancel names it
    bool run = true;   // false: only the gauge moves
};

// The writes of a start after the tag's MONREG read, in their order. The words come from the
// normalised configuration `c` and what the tag holds; `limitsUsed`: outband with temperature
// (and both limits checked to fit the scale).
std::vector<WriteStep> StartWrites(MonitorSession& s, const MonitorConfig& c, bool limitsUsed,
                                   const TemperatureScale& scale, const CalibrationConstants& cal) {
    // The lambdas capture the session and its image by reference, so the returned steps are valid
    // only while `s` lives; StartMonitor uses them at once. The configuration, scale, calibration
    // and flags are captured by copy.
    const char* kMonreg = "Writing MONREG Bank...";
    const TagMemoryImage& image = s.image;
    ExtSenseFields flags;
    // Touch-only mode is set only when temperature logging is off and the touch sensors are on.
    flags.touchOnly = !c.temperature && c.touchSensors;
    flags.interruptTimer = kInterruptTimer;
    flags.xDifferential = true;
    flags.yDifferential = true;
    flags.interruptAverage = 0;
    flags.interruptMode = c.touchSensors;
    flags.xOn = true;
    flags.yOn = true;
    flags.temperatureOn = c.temperature;
    return {
        {"Process Temp Data...", kMonreg, TagBlock::kTemperatureLimit,
         [&image, c, scale] {
             // Dereferencing the raw limits relies on FindUnholdableLimit having passed; when
             // limits are not used this step has run set to false and its word is never computed.
             return *EncodeTemperatureLimitWord(*TemperatureLimitRaw(c.limitHigh, scale),
                                                *TemperatureLimitRaw(c.limitLow, scale),
                                                image.Register(TagBlock::kTemperatureLimit));
         },
         "Writing Templimit - Error", 3, "writing the temperature limits", limitsUsed},
        {"Process Area Data...", kMonreg, TagBlock::kArea,
         [c] {
             // StartAlarmCount gives the value written for the alarm count.
             return EncodeAreaWord(kStartInterruptArea, StartAlarmCount(c.alarmCount), c.average,
                                   TagBlock::kStandardU);
         },
         "Writing Area - Error", 4, "writing the area register"},
        {"Process Timer Data...", kMonreg, TagBlock::kTimer,
         [c] { return EncodeTimerWord(c.startupTime, c.logInterval); }, "Writing Timer - Error", 5,
         "writing the timer register"},
        {"Process Sens limit Data...", kMonreg, TagBlock::kXLimit,
         [cal] {
             // The X and Y limit writes share one gauge step: the X step leaves the gauge as it
             // is, and the Y step, whose process text is nullptr, reuses the X step's process line
             // and moves the gauge to 6.
             return EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultXHighLimitPf, cal.calX),
                                               CapacitancePfToRaw(kDefaultXLowLimitPf, cal.calX));
         },
         "Writing X limit - Error", -1, "writing the X limit"},
        {nullptr, kMonreg, TagBlock::kYLimit,
         [cal] {
             return EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultYHighLimitPf, cal.calY),
                                               CapacitancePfToRaw(kDefaultYLowLimitPf, cal.calY));
         },
         "Writing Y limit - Error", 6, "writing the Y limit"},
        {"Process Normalisation X Data...", kMonreg, TagBlock::kXNormalisation,
         [] { return kDefaultNormalisationWord; }, "Writing X Norm - Error", -1,
         "writing the X normalisation"},
        {"Process Normalisation Y Data...", kMonreg, TagBlock::kYNormalisation,
         [] { return kDefaultNormalisationWord; }, "Writing Y Norm - Error", 7,
         "writing the Y normalisation"},
        {"Process ExtSense Flags Data...", kMonreg, TagBlock::kExtSenseFlags,
         [&image, flags] {
             // The flags word is built on top of the register as it was read from the tag.
             return EncodeExtSenseFlagsWord(flags, image.Register(TagBlock::kExtSenseFlags));
         },
         "Writing ExtSense Flags - Error", 8, "writing the sensor flags"},
        // Stamped as late as possible: the run starts right after it.
        {"Process Actual Date...", "Writing USER Bank...", TagBlock::kStartDate,
         [&s] { return StartDateFromEpochSeconds(static_cast<std::int64_t>(Now(s))); },
         "Writing Actual Date - Error", 9, "writing the start date"},
    };
}

std::optional<Outcome> WriteStepRun(MonitorSession& s, const WriteStep& step, CancelTrail& trail) {
    // A step that does not run still moves the gauge, so a start without limits still reaches 3.
    if (step.run) {
        if (step.process) ShowStatus(s.view, step.process);
        ShowStatus(s.view, step.writing);
        trail.Begin(step.step);
        if (!WriteTagBlock(s, step.block, step.word())) return StepFailed(s, trail, step.error);
        trail.Done();
    }
    if (step.gaugeAfter >= 0) s.view.status.SetMonitorGauge(step.gaugeAfter);
    return std::nullopt;
}

}  // namespace

Outcome StartMonitor(MonitorSession& s, const MonitorConfig& config) {
    StatusView& view = s.view.status;
    if (std::optional<Outcome> ended = BeginMonitorOperation(s)) return *ended;
    // The page shows, and the start writes, the normalised values.
    const MonitorConfig c = NormalisedConfig(config, s.state);
    s.view.config.ShowConfig(PageFor(c));
    // Limits the wrong way round are refused from the page alone: the tag is not touched.
    if (const std::optional<MisorderedLimits> misordered = FindMisorderedLimits(c))
        return FailWith(
            view,
            MisorderedLimitsText(*misordered, "Temp Limit Low", "Temp Limit High") + " - Error");

    // Until a step is opened with its own text, a cancel reports the tag as unchanged.
    CancelTrail trail("Start Monitor", kTagUnchanged);
    if (std::optional<Outcome> failed = ReadStep(s, kUidStep, trail)) return *failed;
    const TemperatureScale scale =
        TemperatureScaleFromUidWord(s.image.UidWord(TagBlock::kUidTemperature));
    // Limits are written, and therefore checked, only with temperature logging in outband mode;
    // the check needs the scale from the UID read and comes before any write.
    const bool limitsUsed = c.temperature && c.Outband();
    // A limit the tag cannot hold would be written as another one: nothing is written.
    if (limitsUsed) {
        if (const std::optional<UnholdableLimit> bad =
                FindUnholdableLimit(c.limitHigh, c.limitLow, scale))
            return FailWith(
                view, UnholdableLimitText(*bad, bad->high ? "Temp Limit High" : "Temp Limit Low"));
    }

    if (std::optional<Outcome> failed = ReadStep(s, kMonregStep, trail)) return *failed;
    const CalibrationConstants cal =
        DecodeCalibrationWord(s.image.Register(TagBlock::kCalibrationConstant));
    const std::uint32_t statusWord = s.image.Register(TagBlock::kStatus);
    const StatusFields status = DecodeStatusWord(statusWord);
    // From here on a cancel reports whether the tag was logging, since nothing has been written
    // yet.
    trail.SetLeft(status.started ? kTagStillLogs : kTagNotStarted);

    // The person may start anyway (a run of temperatures only matters to some), but knowingly.
    if (UncalibratedTouch(c, cal) &&
        !s.view.questions.AcceptWarning("Start Monitor", kUncalibratedTouchWarning)) {
        const std::string text = "Start Monitor - not run: the touch sensors were never calibrated";
        ShowStatus(view, text);
        return {Outcome::Cancelled, text};
    }

    // A tag that still logs is stopped by clearing STARTMON, not by the stop command.
    if (status.started) {
        ShowStatus(view, "Logging usually active, hard reset STARTMON");
        ReportHardStop(s, status.memoryOverflow);
        Wait(s, kHardResetWaitMs);
        ShowStatus(view, "Writing MONREG Bank delete STARTMON");
        trail.Begin("clearing STARTMON", kTagMayHaveStopped);
        if (!WriteTagBlock(s, TagBlock::kStatus, HardResetStatusWord(statusWord)))
            return StepFailed(s, trail, "Writing MONREG Bank - Error");
        trail.Done(kTagStoppedNotStarted);
    }

    // The first write that fails ends the start; the trail's state at that moment tells how far
    // the tag was changed.
    for (const WriteStep& step : StartWrites(s, c, limitsUsed, scale, cal))
        if (std::optional<Outcome> failed = WriteStepRun(s, step, trail)) return *failed;

    ShowStatus(view, "Process ICMfg CMD Start...");
    ShowStatus(view, "Writing ICMfg CMD Start...");
    trail.Begin("sending the start command", kTagMayHaveStarted);
    if (!SendIcMfg(s, IcMfg::StartArgument(c.Outband())))
        return StepFailed(s, trail, "Start ICMfg CMD - Error");
    trail.Done(kTagStarted);

    Wait(s, kTagCommandWaitMs);
    ShowStatus(view, "Reading MONREG Bank...");
    trail.Begin("reading back the MONREG bank");
    if (!ReadMonregBank(s)) return StepFailed(s, trail, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(10);

    DecodeMonitorState(s.image, BankSizesFor(s.reader), s.state);
    // The outcome follows the read-back status bit, so a tag that did not start is reported as
    // "Logging Stopped" even though every write succeeded.
    const char* result = s.state.status.started ? "Logging Started ..." : "Logging Stopped";
    ShowStatus(view, result);
    // The check boxes and mode come from the normalised configuration; the other values come from
    // the decoded tag state.
    ShowTagConfig(s.view, s.state, c);
    return {Outcome::Completed, result};
}

// `page` supplies the mode for the stop command's argument and the touch-sensor setting shown
// afterwards.
Outcome StopMonitor(MonitorSession& s, const MonitorConfig& page) {
    StatusView& view = s.view.status;
    if (std::optional<Outcome> ended = BeginMonitorOperation(s)) return *ended;
    CancelTrail trail("Stop Monitor", kTagUnchanged);
    for (const BankStep& step : {kUidStep, kMonregStep})
        if (std::optional<Outcome> failed = ReadStep(s, step, trail)) return *failed;
    // A tag that was not logging keeps the "not changed" text for a cancel.
    if (DecodeStatusWord(s.image.Register(TagBlock::kStatus)).started) trail.SetLeft(kTagStillLogs);

    ShowStatus(view, "Process ICMfg CMD Stop...");
    ShowStatus(view, "Writing ICMfg CMD Stop...");
    trail.Begin("sending the stop command", kTagMayHaveStopped);
    // A cancel is reported through the trail; any other failure sets the status line and returns a
    // Failed outcome.
    if (!SendIcMfg(s, IcMfg::StopArgument(page.Outband()))) {
        if (std::optional<Outcome> cancelled = CancelledStep(s, trail)) return *cancelled;
        view.SetMonitorStatus("Stop ICMfg CMD - Error");
        return {Outcome::Failed, "Stop ICMfg CMD - Error"};
    }
    trail.Done(kTagStopped);
    view.SetMonitorGauge(5);
    Wait(s, kStopWaitMs);

    ShowStatus(view, "Reading MONREG Bank...");
    trail.Begin("reading back the MONREG bank");
    if (!ReadMonregBank(s)) return StepFailed(s, trail, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(8);

    DecodeMonitorState(s.image, BankSizesFor(s.reader), s.state);
    // A tag that is still started after the stop command ended its logging on
    // its own: memory full or a battery fault.
    std::string result = "Logging Stopped";
    // Still started after the stop: the readback shows the tag ended logging by itself, and
    // ReportHardStop is told whether memory overflowed.
    if (s.state.status.started) {
        result = "Logging Stopped with internal hardware event";
        ShowStatus(view, result);
        ReportHardStop(s, s.state.status.memoryOverflow);
    } else {
        view.SetMonitorStatus(result);
    }

    MonitorConfig shown = page;
    // The mode shown is taken from the tag's outband bit, not from the page.
    shown.mode = s.state.status.outband ? LogMode::Outband : LogMode::Continuous;
    ShowTagConfig(s.view, s.state, shown);
    view.SetMonitorGauge(10);
    return {Outcome::Completed, result};
}

Found<StatusFields> GetMonitorStatus(MonitorSession& s) {
    StatusView& view = s.view.status;
    // The same connection check and clearing as BeginMonitorOperation, written out here because
    // the result is a Found rather than an Outcome.
    if (!s.connected) return {NotConnected(view)};
    ClearMonitorStatus(view);
    s.view.ClearGraph();

    ShowStatus(view, "Reading MONREG Bank...");
    CancelTrail trail("Get Monitor Status", kTagUnchanged);
    trail.Begin("reading the MONREG bank");
    if (!ReadMonregBank(s)) {
        if (std::optional<Outcome> cancelled = CancelledStep(s, trail)) return {*cancelled};
        view.SetMonitorStatus("Reading MONREG Bank - Error");
        return {{Outcome::Failed, "Reading MONREG Bank - Error"}};
    }
    view.SetMonitorGauge(3);
    // Only the status register is decoded; the gauge steps 3, 7 and 10 mark the read, the decode
    // and the displayed line.
    DecodeStatusRegister(s.image, s.state);
    view.SetMonitorGauge(7);
    const std::string line = MonitorStatusText(s.state.status, StatusTextForm::Status);
    view.SetMonitorStatus(line);
    view.SetMonitorGauge(10);
    // The status fields are returned with the outcome so the caller can use them without reading
    // the view.
    return {{Outcome::Completed, line}, s.state.status};
}

}  // namespace kest::monitor
