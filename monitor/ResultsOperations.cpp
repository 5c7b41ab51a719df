#include "monitor/ResultsOperations.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>

#include "monitor/LoggedData.h"
#include "monitor/Report.h"
#include "monitor/Sequence.h"
#include "monitor/TextFile.h"
#include "monitor/TextFormat.h"

namespace kest::monitor {

namespace {

enum Bank { kUidBank, kMonregBank, kUserBank, kMondatBank, kBankCount };

struct BankTexts {
    const char* reading;
    const char* error;
};

constexpr BankTexts kBankTexts[kBankCount] = {
    {"Reading UID Bank...", "Reading UID Bank - Error"},
    {"Reading MONREG Bank...", "Reading MONREG Bank - Error"},
    {"Reading USER Bank...", "Reading USER Bank - Error"},
    {"Reading MONDAT Bank...", "Reading MONDAT Bank - Error"},
};

// Where a read shows its progress: one message field and one gauge, with the gauge's
// value before each bank and after the last (-1: leave it).
struct ReadProgress {
    std::function<void(const std::string&)> say;
    std::function<void(int)> gauge;
    std::array<int, kBankCount + 1> gaugeBefore;
};

// ReadAllBanks: the "Sensor Monitor" status line and gauge.
constexpr std::array<int, kBankCount + 1> kReadAllGauge = {-1, 2, 4, 6, 8};
// "Get Monitor Results": the report text and the results gauge.
constexpr std::array<int, kBankCount + 1> kResultsGauge = {1, 2, 3, 4, 5};

void SetGauge(const ReadProgress& progress, int step) {
    if (progress.gaugeBefore[step] >= 0) progress.gauge(progress.gaugeBefore[step]);
}

// One bank: message, repaint, read. A count of 0 reads nothing and succeeds.
bool ReadBank(MonitorSession& s, const ReadProgress& progress, Bank bank, std::uint32_t* words,
              int firstBlock, int count) {
    SetGauge(progress, bank);
    progress.say(kBankTexts[bank].reading);
    s.view.Repaint();
    if (count > 0 &&
        s.reader.ReadBlocks(words, static_cast<std::uint8_t>(firstBlock), count) != 0) {
        progress.say(kBankTexts[bank].error);
        return false;
    }
    return true;
}

// The four bank reads, in the order UID, MONREG, USER, MONDAT. Between MONREG and USER
// the values that place and size the other banks are taken from the image.
bool ReadBanks(MonitorSession& s, const ReadProgress& progress, bool wholeMondat) {
    TagMemoryImage& image = s.image;
    MonitorState& state = s.state;
    if (!ReadBank(s, progress, kUidBank, image.uid.data(), TagBlock::kUidFirst,
                  TagBlock::kUidCount) ||
        !ReadBank(s, progress, kMonregBank, image.monreg.data(), TagBlock::kMonregFirst,
                  TagBlock::kMonregCount))
        return false;

    state.temperature = TemperatureScaleFromUidWord(image.UidWord(TagBlock::kUidTemperature));
    const AreaFields area = DecodeAreaWord(image.Register(TagBlock::kArea));
    state.area.u = area.u;
    state.area.a = area.a;
    const StatusFields status = DecodeStatusWord(image.Register(TagBlock::kStatus));
    state.status.tempAdrCount = status.tempAdrCount;
    state.status.touchCount = status.touchCount;
    if (s.reader.GetLinkState() == reader::kLinkConnected) {
        const BankLayout layout = BankLayoutFromU(area.u);
        state.mondatSize = layout.mondatSize;
        state.userSize = layout.userSize;
    }

    const int userFirst = area.u + 2;
    if (!ReadBank(s, progress, kUserBank, image.user.data(), userFirst,
                  UserBlocksInMemory(userFirst, state.userSize)))
        return false;
    int mondatCount = MondatBlocksInMemory(state.mondatSize);
    if (!wholeMondat) mondatCount = std::min(mondatCount, status.tempAdrCount + area.a);
    if (!ReadBank(s, progress, kMondatBank, image.mondat.data(), TagBlock::kMondatFirst,
                  mondatCount))
        return false;
    SetGauge(progress, kBankCount);
    return true;
}

void UpdateConfigControls(ResultsSession& rs) {
    if (rs.updateConfigControls) rs.updateConfigControls();
}

std::string MonitorStatusText(const StatusFields& st) {
    if (!st.started) return Printf("Stopped with Count: %d", st.tempAdrCount);
    // The last of these messages is the one that stays on the status line.
    if (st.batteryError) return Printf("Started with Count: %d Batt error", st.tempAdrCount);
    if (st.alarm)
        return Printf("Started with Count: %d Alarm set, IntCount: %d", st.tempAdrCount,
                      st.touchCount);
    return Printf("Started with Count: %d, IntCount: %d", st.tempAdrCount, st.touchCount);
}

void WriteConfigurationToPage(MonitorView& view, const MonitorState& state) {
    view.SetLogMode(state.status.outband ? LogMode::Outband : LogMode::Continuous);
    view.SetFieldText(ConfigField::StartupTime, Printf("%d", state.timer.startupTime));
    view.SetFieldText(ConfigField::LogInterval, Printf("%d", state.timer.interval));
    view.SetFieldText(ConfigField::LimitHigh, Printf("%.1f", state.temperatureHighLimit));
    view.SetFieldText(ConfigField::LimitLow, Printf("%.1f", state.temperatureLowLimit));
    view.SetFieldText(ConfigField::Average, Printf("%d", state.area.av));
    view.SetFieldText(ConfigField::AlarmCount, Printf("%d", state.area.alarmCount));
    view.SetTemperatureChecked(state.extSense.temperatureOn);
}

std::string BuildReportFor(ResultsSession& rs, const ReportForm& form) {
    MonitorSession& s = rs.monitor;
    const std::string report = BuildReport({s.image, s.state, static_cast<std::int64_t>(Now(s)),
                                            rs.programName.c_str(), rs.programVersion.c_str()},
                                           form);
    // The tables cover at most the MONDAT size; the state keeps the count they used.
    s.state.status.tempAdrCount = std::min(s.state.status.tempAdrCount, s.state.mondatSize);
    return report;
}

TouchIndicator Untouched() { return {false, ResultText::kUntouched, ResultText::kNoDate}; }

TouchIndicator Indicator(const SensorVerdict& verdict, const std::vector<TouchEvent>& events,
                         const std::optional<std::uint32_t>& startDate) {
    if (!verdict.touched || !verdict.event) return Untouched();
    return {true, ResultText::kTouched,
            FormatSampleDate(startDate, events[*verdict.event].minute, "   %d.%m.%Y %H:%M")};
}

}  // namespace

void ClearMonitorData(MonitorSession& s) {
    s.image.Clear();
    s.view.SetMonitorStatus("");
    s.view.SetLogMode(LogMode::Continuous);
    s.view.SetMonitorGauge(0);
    s.view.SetMonitorGaugeRange(10);
    for (ConfigField field :
         {ConfigField::StartupTime, ConfigField::LogInterval, ConfigField::LimitHigh,
          ConfigField::LimitLow, ConfigField::Average, ConfigField::AlarmCount})
        s.view.SetFieldText(field, "");
    s.state.timer.startupTime = 0;
    s.state.timer.interval = 1;
    s.state.area.alarmCount = 20;
    s.state.area.a = 10;
    s.state.extSense.interruptTimer = 10;
    s.state.extSense.interruptAverage = 0;
}

int ReadAllBanks(ResultsSession& rs, bool dumpMemory) {
    MonitorSession& s = rs.monitor;
    ClearMonitorData(s);
    UpdateConfigControls(rs);
    const ReadProgress progress{[&](const std::string& text) { s.view.SetMonitorStatus(text); },
                                [&](int value) { s.view.SetMonitorGauge(value); }, kReadAllGauge};
    if (!ReadBanks(s, progress, dumpMemory)) return -1;

    if (dumpMemory && !WriteWholeFile(rs.dumpPath, BuildMemoryDump(s.image, s.state)))
        s.view.ShowError(ResultText::kSaveCaption, ResultText::kCannotWrite + rs.dumpPath);

    DecodeMonitorState(s.image, s.reader.GetLinkState(), s.state);
    const StatusFields& st = s.state.status;
    s.view.SetMonitorStatus(MonitorStatusText(st));
    WriteConfigurationToPage(s.view, s.state);
    UpdateConfigControls(rs);
    s.view.SetMonitorGauge(10);
    return st.tempAdrCount != 0 ? st.tempAdrCount : st.touchCount;
}

void GetMonitorResults(ResultsSession& rs) {
    MonitorSession& s = rs.monitor;
    ResultsView& results = rs.results;
    results.SetResultsGauge(0);
    results.SetResultsGaugeRange(8);
    if (!s.connected) {
        results.SetReportText(ResultText::kNoReader);
        return;
    }
    ClearMonitorData(s);
    s.view.ClearGraph();
    const ReadProgress progress{[&](const std::string& text) { results.SetReportText(text); },
                                [&](int value) { results.SetResultsGauge(value); }, kResultsGauge};
    if (!ReadBanks(s, progress, false)) return;
    DecodeMonitorState(s.image, s.reader.GetLinkState(), s.state);

    results.SetResultsGauge(6);
    results.SetReportText(BuildReportFor(rs, kScreenReport));
    results.SetResultsGauge(7);
    s.view.Repaint();
    results.SetResultsGauge(8);
}

void ReadMonitorData(ResultsSession& rs) {
    MonitorSession& s = rs.monitor;
    if (!s.connected) {
        s.view.SetMonitorStatus(ResultText::kNoReader);
        return;
    }
    s.view.ClearGraph();
    const int r = ReadAllBanks(rs, true);
    if (r < 0) {
        s.view.SetMonitorStatus(ResultText::kReadError);
        return;
    }
    if (r == 0) {
        s.view.SetMonitorStatus(ResultText::kNoData);
        return;
    }

    FileRequest request;
    request.title = ResultText::kSaveCaption;
    request.directory = ".";
    request.proposedName = FormatLocalTime(Now(s), "SensorData_%Y%m%d_%H%M%S.txt");
    request.filter = "*.txt";
    const std::optional<std::string> path = s.view.ChooseFileToSave(request);
    if (!path) return;
    const std::string cannotWrite = ResultText::kCannotWrite + *path;
    if (PathExists(*path)) {
        if (!s.view.AskYesNo(ResultText::kSaveCaption, ResultText::kOverwriteQuestion + *path))
            return;
        if (!CanOpenForWriting(*path)) {
            s.view.ShowError(ResultText::kSaveCaption, cannotWrite);
            return;
        }
    }
    // A file that could not be created or written in full (a full disk) is reported
    // with the same message: the person must not take a half report for the whole.
    if (!WriteWholeFile(*path, BuildReportFor(rs, kSavedReport))) {
        s.view.ShowError(ResultText::kSaveCaption, cannotWrite);
        return;
    }
    s.view.SetMonitorGauge(0);
}

void GetMonitorGraphic(ResultsSession& rs) {
    MonitorSession& s = rs.monitor;
    ResultsView& results = rs.results;
    results.SetGraphStartDate(ResultText::kReading);
    s.view.Repaint();
    if (!s.connected) {
        results.SetGraphStartDate(ResultText::kNoReader);
        return;
    }
    const int r = ReadAllBanks(rs, false);
    if (r < 0) {
        results.SetGraphStartDate(ResultText::kReadError);
        return;
    }
    if (r == 0) {
        results.SetGraphStartDate(ResultText::kNoData);
        return;
    }
    if (s.state.status.tempAdrCount == 0) {
        results.SetGraphStartDate(ResultText::kNoTempMode);
        return;
    }
    results.SetGraphStartDate(
        FormatSampleDate(LoggedStartDate(s.image, s.state), 0, kSampleDateFormat));
    s.view.ClearGraph();
    for (const GraphCurve& curve : BuildTemperatureGraph(s.image, s.state))
        results.AddGraphCurve(curve);
}

void ResetTouchView(ResultsSession& rs) {
    rs.results.SetTouchStartDate(ResultText::kClickToRead);
    rs.monitor.view.Repaint();
    rs.results.ShowTouchSensor(TouchSensor::X, Untouched());
    rs.results.ShowTouchSensor(TouchSensor::Y, Untouched());
    rs.monitor.view.Repaint();
}

void GetTouchGraphic(ResultsSession& rs) {
    MonitorSession& s = rs.monitor;
    ResultsView& results = rs.results;
    if (!s.connected) {
        results.SetTouchStartDate(ResultText::kNoReader);
        return;
    }
    results.SetTouchStartDate(ResultText::kReading);
    s.view.Repaint();
    const int r = ReadAllBanks(rs, false);
    if (r < 0) {
        results.SetTouchStartDate(ResultText::kReadError);
        return;
    }
    if (s.state.status.touchCount == 0) {
        results.SetTouchStartDate(ResultText::kNoSensData);
        return;
    }
    const std::optional<std::uint32_t> startDate = LoggedStartDate(s.image, s.state);
    results.SetTouchStartDate(FormatSampleDate(startDate, 0, kSampleDateFormat));
    const std::vector<TouchEvent> events = TouchEvents(s.image, s.state);
    const TouchVerdict verdict = EvaluateTouches(s.image, s.state);
    results.ShowTouchSensor(TouchSensor::X, Indicator(verdict.x, events, startDate));
    results.ShowTouchSensor(TouchSensor::Y, Indicator(verdict.y, events, startDate));
    s.view.Repaint();
}

}  // namespace kest::monitor
