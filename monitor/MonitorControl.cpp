#include "monitor/MonitorControl.h"

#include <cstdio>

#include "monitor/ConfigPage.h"
#include "monitor/FieldText.h"
#include "monitor/TagSteps.h"

namespace kest::monitor {

namespace {

// The interrupt timer every start writes.
constexpr int kInterruptTimer = 10;

Outcome Fail(MonitorView& view, const char* text) {
    ShowStatus(view, text);
    return Outcome::Failed;
}

}  // namespace

Outcome StartMonitor(MonitorSession& s) {
    MonitorView& view = s.view;
    if (!s.connected) {
        view.SetMonitorStatus(kNoReaderText);
        return Outcome::NotConnected;
    }
    ClearMonitorStatus(view);
    view.ClearGraph();
    NormaliseConfigFields(view, s.state);

    ShowStatus(view, "Reading UID Bank...");
    if (!ReadUidBank(s)) return Fail(view, "Reading UID Bank - Error");
    view.SetMonitorGauge(1);

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(2);

    const TemperatureScale scale =
        TemperatureScaleFromUidWord(s.image.UidWord(TagBlock::kUidTemperature));
    const CalibrationConstants cal =
        DecodeCalibrationWord(s.image.Register(TagBlock::kCalibrationConstant));
    const std::uint32_t statusWord = s.image.Register(TagBlock::kStatus);
    const StatusFields status = DecodeStatusWord(statusWord);

    // A tag that still logs is stopped by clearing STARTMON, not by the stop command.
    if (status.started) {
        ShowStatus(view, "Logging usually active, hard reset STARTMON");
        ReportHardStop(s, status.memoryOverflow);
        Wait(s, kHardResetWaitMs);
        ShowStatus(view, "Writing MONREG Bank delete STARTMON");
        if (!WriteTagBlock(s, TagBlock::kStatus, HardResetStatusWord(statusWord)))
            return Fail(view, "Writing MONREG Bank - Error");
    }

    const bool temperature = view.IsTemperatureChecked();
    const bool touch = view.IsTouchSensorsChecked();
    const bool outband = view.GetLogMode() == LogMode::Outband;

    if (temperature && outband) {
        ShowStatus(view, "Process Temp Data...");
        const double high = LeadingDecimal(view.GetFieldText(ConfigField::LimitHigh));
        const double low = LeadingDecimal(view.GetFieldText(ConfigField::LimitLow));
        s.state.temperatureHighLimit = high;
        s.state.temperatureLowLimit = low;
        const std::uint32_t word = EncodeTemperatureLimitWord(
            TemperatureCelsiusToRaw(high, scale), TemperatureCelsiusToRaw(low, scale),
            s.image.Register(TagBlock::kTemperatureLimit));
        ShowStatus(view, "Writing MONREG Bank...");
        if (!WriteTagBlock(s, TagBlock::kTemperatureLimit, word))
            return Fail(view, "Writing Templimit - Error");
    }
    view.SetMonitorGauge(3);

    ShowStatus(view, "Process Area Data...");
    s.state.area.alarmCount =
        StartAlarmCount(LeadingInteger(view.GetFieldText(ConfigField::AlarmCount)));
    s.state.area.av = LeadingInteger(view.GetFieldText(ConfigField::Average));
    s.state.area.a = kStartInterruptArea;
    s.state.area.u = TagBlock::kStandardU;
    ShowStatus(view, "Writing MONREG Bank...");
    if (!WriteTagBlock(s, TagBlock::kArea,
                       EncodeAreaWord(s.state.area.a, s.state.area.alarmCount, s.state.area.av,
                                      s.state.area.u)))
        return Fail(view, "Writing Area - Error");
    view.SetMonitorGauge(4);

    ShowStatus(view, "Process Timer Data...");
    s.state.timer.startupTime = LeadingInteger(view.GetFieldText(ConfigField::StartupTime));
    s.state.timer.interval = LeadingInteger(view.GetFieldText(ConfigField::LogInterval));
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

    DecodeMonitorState(s.image, s.reader.GetLinkState(), s.state);
    ShowStatus(view, s.state.status.started ? "Logging Started ..." : "Logging Stopped");
    ShowLoggingFields(view, s.state);
    UpdateConfigControls(view, s.state);
    return Outcome::Completed;
}

Outcome StopMonitor(MonitorSession& s) {
    MonitorView& view = s.view;
    if (!s.connected) {
        view.SetMonitorStatus(kNoReaderText);
        return Outcome::NotConnected;
    }
    ClearMonitorStatus(view);
    view.ClearGraph();

    ShowStatus(view, "Reading UID Bank...");
    if (!ReadUidBank(s)) return Fail(view, "Reading UID Bank - Error");
    view.SetMonitorGauge(1);

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(2);

    ShowStatus(view, "Process ICMfg CMD Stop...");
    ShowStatus(view, "Writing ICMfg CMD Stop...");
    if (!SendIcMfg(s, IcMfg::StopArgument(view.GetLogMode() == LogMode::Outband))) {
        view.SetMonitorStatus("Stop ICMfg CMD - Error");
        return Outcome::Failed;
    }
    view.SetMonitorGauge(5);
    Wait(s, kStopWaitMs);

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) return Fail(view, "Reading MONREG Bank - Error");
    view.SetMonitorGauge(8);

    DecodeMonitorState(s.image, s.reader.GetLinkState(), s.state);
    // A tag that is still started after the stop command ended its logging on
    // its own: memory full or a battery fault.
    if (s.state.status.started) {
        ShowStatus(view, "Logging Stopped with internal hardware event");
        ReportHardStop(s, s.state.status.memoryOverflow);
    } else {
        view.SetMonitorStatus("Logging Stopped");
    }

    view.SetLogMode(s.state.status.outband ? LogMode::Outband : LogMode::Continuous);
    ShowLoggingFields(view, s.state);
    UpdateConfigControls(view, s.state);
    view.SetMonitorGauge(10);
    return Outcome::Completed;
}

std::string MonitorStatusText(const StatusFields& status) {
    char text[96];
    if (!status.started) {
        std::snprintf(text, sizeof text, "Stopped with TempAdrCount: %d, TouchCount: %d",
                      status.tempAdrCount, status.touchCount);
    } else if (status.batteryError) {
        std::snprintf(text, sizeof text, "Started with TempAdrCount: %d Batt error",
                      status.tempAdrCount);
    } else if (status.alarm) {
        std::snprintf(text, sizeof text, "Started with TempAdrCount: %d Alarm set, TouchCount: %d",
                      status.tempAdrCount, status.touchCount);
    } else {
        std::snprintf(text, sizeof text, "Started with TempAdrCount: %d , TouchCount: %d",
                      status.tempAdrCount, status.touchCount);
    }
    return text;
}

Outcome GetMonitorStatus(MonitorSession& s) {
    MonitorView& view = s.view;
    if (!s.connected) {
        view.SetMonitorStatus(kNoReaderText);
        return Outcome::NotConnected;
    }
    ClearMonitorStatus(view);
    view.ClearGraph();

    ShowStatus(view, "Reading MONREG Bank...");
    if (!ReadMonregBank(s)) {
        view.SetMonitorStatus("Reading MONREG Bank - Error");
        return Outcome::Failed;
    }
    view.SetMonitorGauge(3);
    DecodeStatusRegister(s.image, s.state);
    view.SetMonitorGauge(7);
    view.SetMonitorStatus(MonitorStatusText(s.state.status));
    view.SetMonitorGauge(10);
    return Outcome::Completed;
}

}  // namespace kest::monitor
