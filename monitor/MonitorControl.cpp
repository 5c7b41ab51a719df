#include "monitor/MonitorControl.h"

#include <cmath>
#include <cstdio>

#include "monitor/ConfigPage.h"
#include "monitor/model/StatusText.h"
#include "monitor/TagSteps.h"
#include "monitor/model/TextFormat.h"

namespace kest::monitor {

namespace {

Outcome Fail(StatusView& view, const char* text) { return FailWith(view, text); }

constexpr const char* kUncalibratedTouchWarning =
    "The touch sensors of this tag were never calibrated (CalX and CalY are 0): their verdicts "
    "mean nothing until \"Calibration\" has run.\n\nStart Monitor anyway?";

}  // namespace

std::optional<UnholdableLimit> FindUnholdableLimit(double high, double low,
                                                   const TemperatureScale& scale) {
    const TemperatureSpan span = HoldableTemperatures(scale);
    for (const bool isHigh : {true, false}) {
        const double celsius = isHigh ? high : low;
        if (TemperatureLimitRaw(celsius, scale)) continue;
        UnholdableLimit limit;
        limit.high = isHigh;
        limit.celsius = celsius;
        limit.span = span;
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
    if (limit.problem == UnholdableLimit::NotANumber) return name + " is not a number";
    return Printf("%s %.1f is %s what this tag can hold (%.1f to %.1f C)", name.c_str(),
                  limit.celsius, limit.problem == UnholdableLimit::BelowRange ? "below" : "above",
                  limit.span.lowest, limit.span.highest);
}

std::optional<MisorderedLimits> FindMisorderedLimits(const MonitorConfig& written) {
    // Limits that are not written cannot be the wrong way round on the tag.
    if (!written.temperature || !written.Outband()) return std::nullopt;
    if (written.limitLow < written.limitHigh) return std::nullopt;
    return MisorderedLimits{written.limitLow, written.limitHigh};
}

std::string MisorderedLimitsText(const MisorderedLimits& limits, const std::string& lowName,
                                 const std::string& highName) {
    return Printf("%s (%.1f) must be below %s (%.1f)", lowName.c_str(), limits.low,
                  highName.c_str(), limits.high);
}

bool UncalibratedTouch(const MonitorConfig& config, const CalibrationConstants& cal) {
    return config.touchSensors && cal.calX == 0 && cal.calY == 0;
}

Outcome StartMonitor(MonitorSession& s, const MonitorConfig& config) {
    StatusView& view = s.view.status;
    if (!s.connected) return NotConnected(view);
    ClearMonitorStatus(view);
    s.view.ClearGraph();
    // The page shows, and the start writes, the normalised values.
    ConfigPage page = PageFor(config);
    NormaliseConfigFields(page, s.state);
    s.view.config.ShowConfig(page);
    const MonitorConfig c = TypedConfig(page);
    // Limits the wrong way round are refused from the page alone: the tag is not touched.
    if (const std::optional<MisorderedLimits> misordered = FindMisorderedLimits(c))
        return FailWith(
            view,
            MisorderedLimitsText(*misordered, "Temp Limit Low", "Temp Limit High") + " - Error");

    ShowStatus(view, "Reading UID Bank...");
    if (!ReadUidBank(s)) return Fail(view, "Reading UID Bank - Error");
    view.SetMonitorGauge(1);

    const TemperatureScale scale =
        TemperatureScaleFromUidWord(s.image.UidWord(TagBlock::kUidTemperature));
    const bool temperature = c.temperature;
    const bool touch = c.touchSensors;
    const bool outband = c.Outband();
    // A limit the tag cannot hold would be written as another one: nothing is written.
    if (temperature && outband) {
        if (const std::optional<UnholdableLimit> bad =
                FindUnholdableLimit(c.limitHigh, c.limitLow, scale))
            return FailWith(
                view, UnholdableLimitText(*bad, bad->high ? "Temp Limit High" : "Temp Limit Low"));
    }

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(2);

    const CalibrationConstants cal =
        DecodeCalibrationWord(s.image.Register(TagBlock::kCalibrationConstant));
    const std::uint32_t statusWord = s.image.Register(TagBlock::kStatus);
    const StatusFields status = DecodeStatusWord(statusWord);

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
        if (!WriteTagBlock(s, TagBlock::kStatus, HardResetStatusWord(statusWord)))
            return Fail(view, "Writing MONREG Bank - Error");
    }

    if (temperature && outband) {
        ShowStatus(view, "Process Temp Data...");
        const double high = c.limitHigh;
        const double low = c.limitLow;
        s.state.temperatureHighLimit = high;
        s.state.temperatureLowLimit = low;
        // Both fit: checked before anything was written.
        const std::uint32_t word = *EncodeTemperatureLimitWord(
            *TemperatureLimitRaw(high, scale), *TemperatureLimitRaw(low, scale),
            s.image.Register(TagBlock::kTemperatureLimit));
        ShowStatus(view, "Writing MONREG Bank...");
        if (!WriteTagBlock(s, TagBlock::kTemperatureLimit, word))
            return Fail(view, "Writing Templimit - Error");
    }
    view.SetMonitorGauge(3);

    ShowStatus(view, "Process Area Data...");
    s.state.area.alarmCount = StartAlarmCount(c.alarmCount);
    s.state.area.av = c.average;
    s.state.area.a = kStartInterruptArea;
    s.state.area.u = TagBlock::kStandardU;
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kArea,
                       EncodeAreaWord(s.state.area.a, s.state.area.alarmCount, s.state.area.av,
                                      s.state.area.u)))
        return Fail(view, "Writing Area - Error");
    view.SetMonitorGauge(4);

    ShowStatus(view, "Process Timer Data...");
    s.state.timer.startupTime = c.startupTime;
    s.state.timer.interval = c.logInterval;
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kTimer,
                       EncodeTimerWord(s.state.timer.startupTime, s.state.timer.interval)))
        return Fail(view, "Writing Timer - Error");
    view.SetMonitorGauge(5);

    ShowStatus(view, "Process Sens limit Data...");
    const std::uint32_t xLimits =
        EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultXHighLimitPf, cal.calX),
                                   CapacitancePfToRaw(kDefaultXLowLimitPf, cal.calX));
    const std::uint32_t yLimits =
        EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultYHighLimitPf, cal.calY),
                                   CapacitancePfToRaw(kDefaultYLowLimitPf, cal.calY));
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kXLimit, xLimits)) return Fail(view, "Writing X limit - Error");
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kYLimit, yLimits)) return Fail(view, "Writing Y limit - Error");
    view.SetMonitorGauge(6);

    ShowStatus(view, "Process Normalisation X Data...");
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kXNormalisation, kDefaultNormalisationWord))
        return Fail(view, "Writing X Norm - Error");
    ShowStatus(view, "Process Normalisation Y Data...");
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kYNormalisation, kDefaultNormalisationWord))
        return Fail(view, "Writing Y Norm - Error");
    view.SetMonitorGauge(7);

    ShowStatus(view, "Process ExtSense Flags Data...");
    ExtSenseFields& flags = s.state.extSense;
    flags.touchOnly = !temperature && touch;
    flags.interruptTimer = kInterruptTimer;
    flags.xDifferential = true;
    flags.yDifferential = true;
    flags.interruptAverage = 0;
    flags.interruptMode = touch;
    flags.xOn = true;
    flags.yOn = true;
    flags.temperatureOn = temperature;
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kExtSenseFlags,
                       EncodeExtSenseFlagsWord(flags, s.image.Register(TagBlock::kExtSenseFlags))))
        return Fail(view, "Writing ExtSense Flags - Error");
    view.SetMonitorGauge(8);

    const std::uint32_t startDate = StartDateFromEpochSeconds(static_cast<std::int64_t>(Now(s)));
    ShowStatus(view, "Process Actual Date...");
    ShowStatus(view, "Writing USER Bank...");
    if (!WriteTagBlock(s, TagBlock::kStartDate, startDate))
        return Fail(view, "Writing Actual Date - Error");
    view.SetMonitorGauge(9);

    ShowStatus(view, "Process ICMfg CMD Start...");
    ShowStatus(view, "Writing ICMfg CMD Start...");
    if (!SendIcMfg(s, IcMfg::StartArgument(outband))) return Fail(view, "Start ICMfg CMD - Error");

    Wait(s, kTagCommandWaitMs);
    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(10);

    DecodeMonitorState(s.image, BankSizesFor(s.reader), s.state);
    const char* result = s.state.status.started ? "Logging Started ..." : "Logging Stopped";
    ShowStatus(view, result);
    ShowTagConfig(s.view, s.state, c);
    return {Outcome::Completed, result};
}

Outcome StopMonitor(MonitorSession& s, const MonitorConfig& page) {
    StatusView& view = s.view.status;
    if (!s.connected) return NotConnected(view);
    ClearMonitorStatus(view);
    s.view.ClearGraph();

    ShowStatus(view, "Reading UID Bank...");
    if (!ReadUidBank(s)) return Fail(view, "Reading UID Bank - Error");
    view.SetMonitorGauge(1);

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(2);

    ShowStatus(view, "Process ICMfg CMD Stop...");
    ShowStatus(view, "Writing ICMfg CMD Stop...");
    if (!SendIcMfg(s, IcMfg::StopArgument(page.Outband()))) {
        view.SetMonitorStatus("Stop ICMfg CMD - Error");
        return {Outcome::Failed, "Stop ICMfg CMD - Error"};
    }
    view.SetMonitorGauge(5);
    Wait(s, kStopWaitMs);

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(8);

    DecodeMonitorState(s.image, BankSizesFor(s.reader), s.state);
    // A tag that is still started after the stop command ended its logging on
    // its own: memory full or a battery fault.
    std::string result = "Logging Stopped";
    if (s.state.status.started) {
        result = "Logging Stopped with internal hardware event";
        ShowStatus(view, result);
        ReportHardStop(s, s.state.status.memoryOverflow);
    } else {
        view.SetMonitorStatus(result);
    }

    MonitorConfig shown = page;
    shown.mode = s.state.status.outband ? LogMode::Outband : LogMode::Continuous;
    ShowTagConfig(s.view, s.state, shown);
    view.SetMonitorGauge(10);
    return {Outcome::Completed, result};
}

Found<StatusFields> GetMonitorStatus(MonitorSession& s) {
    StatusView& view = s.view.status;
    if (!s.connected) return {NotConnected(view)};
    ClearMonitorStatus(view);
    s.view.ClearGraph();

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) {
        view.SetMonitorStatus("Reading MONREG Bank - Error");
        return {{Outcome::Failed, "Reading MONREG Bank - Error"}};
    }
    view.SetMonitorGauge(3);
    DecodeStatusRegister(s.image, s.state);
    view.SetMonitorGauge(7);
    const std::string line = MonitorStatusText(s.state.status, StatusTextForm::Status);
    view.SetMonitorStatus(line);
    view.SetMonitorGauge(10);
    return {{Outcome::Completed, line}, s.state.status};
}

}  // namespace kest::monitor
