#include "monitor/ResultsOperations.h"

#include <ctime>
#include <optional>

#include "monitor/ConfigPage.h"
#include "monitor/model/LoggedData.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/model/Report.h"
#include "monitor/SaveFile.h"
#include "monitor/model/StatusText.h"
#include "monitor/model/TemperatureGraph.h"
#include "monitor/TextFile.h"
#include "monitor/model/TextFormat.h"

namespace kest::monitor {

namespace {

// The read of the "Sensor Monitor" page: its status line and gauge.
constexpr std::array<int, kTagBankCount + 1> kReadAllGauge = {-1, 2, 4, 6, 8};
// "Get Monitor Results": the report text and the results gauge.
constexpr std::array<int, kTagBankCount + 1> kResultsGauge = {1, 2, 3, 4, 5};

constexpr int kDefaultInterruptArea = 10;

TouchIndicator Untouched() { return {false, ResultText::kUntouched, ResultText::kNoDate, true}; }

TouchIndicator Indicator(const SensorVerdict& verdict, const std::vector<TouchEvent>& events,
                         const std::optional<std::uint32_t>& startDate) {
    if (!verdict.touched || !verdict.event) return Untouched();
    return {true, ResultText::kTouched,
            FormatSampleDate(startDate, events[*verdict.event].minute, "   %d.%m.%Y %H:%M")};
}

ResultOutcome NotConnectedResult() { return {{Outcome::NotConnected, ResultText::kNoReader}, {}}; }

// The local time a person reads in the line above the pages.
std::string ReadTimeText(const TagReading& reading) {
    return FormatLocalTime(reading.readTime, "%d.%m.%Y %H:%M:%S");
}

}  // namespace

void ClearMonitorData(MonitorSession& s) {
    s.image.Clear();
    s.view.status.SetMonitorStatus("");
    s.view.status.SetMonitorGauge(0);
    s.view.status.SetMonitorGaugeRange(10);
    s.state.timer.startupTime = 0;
    s.state.timer.interval = 1;
    s.state.area.alarmCount = 20;
    s.state.area.a = kDefaultInterruptArea;
    s.state.extSense.interruptTimer = kInterruptTimer;
    s.state.extSense.interruptAverage = 0;
}

TouchIndicator NoTouchData() {
    return {false, ResultText::kNoTouchData, ResultText::kNoDate, false};
}

TouchIndicators TouchIndicatorsFor(const TagReading& reading) {
    // A run without touch events (the sensors off, or never touched) has nothing to judge.
    if (reading.state.status.touchCount == 0) return {NoTouchData(), NoTouchData()};
    const std::optional<std::uint32_t> startDate = LoggedStartDate(reading.image, reading.state);
    const std::vector<TouchEvent> events = TouchEvents(reading.image, reading.state);
    const TouchVerdict verdict = EvaluateTouches(reading.image, reading.state);
    return {Indicator(verdict.x, events, startDate), Indicator(verdict.y, events, startDate)};
}

std::string SavedReport(const TagReading& reading, std::int64_t printedAt) {
    return BuildReport(reading, kSavedReport, printedAt);
}

std::string StoredReadText(const TagReading& reading) {
    return "stored read of " + ReadTimeText(reading) + ", bench " +
           (reading.bench.empty() ? std::string("unknown") : reading.bench);
}

std::string PreviousReadText(const TagReading& previous, const std::string& failure) {
    return "previous read of " + ReadTimeText(previous) + ": the last read failed (" + failure +
           ")";
}

std::string ShowReadOnMonitorPage(MonitorSession& s, const TagReading& reading) {
    const std::string line = MonitorStatusText(reading.state.status, StatusTextForm::Read);
    s.view.status.SetMonitorStatus(line);
    // A read leaves "Touch Sensors" as the person set it and shows the tag's mode.
    MonitorConfig page;
    page.touchSensors = s.view.config.ReadConfig().touchSensors;
    page.mode = reading.state.status.outband ? LogMode::Outband : LogMode::Continuous;
    ShowTagConfig(s.view, reading.state, page);
    return line;
}

namespace {
// The read of the "Sensor Monitor" page under the name of the operation that makes it (the
// text of a cancel names it).
ResultOutcome ReadToPage(MonitorSession& s, bool wholeMondat,
                         const std::optional<std::string>& dumpPath, const char* operation) {
    ClearMonitorData(s);
    ReadProgress progress{[&](const std::string& text) { s.view.status.SetMonitorStatus(text); },
                          [&](int value) { s.view.status.SetMonitorGauge(value); }, kReadAllGauge};
    progress.operation = operation;
    Found<TagReading> read = ReadTag(s, progress, wholeMondat);
    if (!read.outcome.Ok()) return {read.outcome, {}};
    const TagReading& reading = read.value;

    if (dumpPath && !ReplaceFile(*dumpPath, BuildMemoryDump(reading)))
        s.view.questions.ShowError(ResultText::kSaveCaption, kCannotWrite + *dumpPath);

    const std::string line = ShowReadOnMonitorPage(s, reading);
    s.view.status.SetMonitorGauge(10);
    return {{Outcome::Completed, line}, std::move(read.value)};
}
}  // namespace

ResultOutcome ReadTagToPage(MonitorSession& s, bool wholeMondat,
                            const std::optional<std::string>& dumpPath) {
    return ReadToPage(s, wholeMondat, dumpPath, ReadProgress{}.operation);
}

ResultOutcome ReadTagToPage(ResultsSession& rs, bool wholeMondat, bool writeDump) {
    return ReadTagToPage(rs.monitor, wholeMondat,
                         writeDump ? std::optional<std::string>(rs.dumpPath) : std::nullopt);
}

int ReadAllBanks(ResultsSession& rs, bool dumpMemory) {
    const ResultOutcome read = ReadTagToPage(rs, dumpMemory, dumpMemory);
    return read.reading ? read.reading->LoggedCount() : -1;
}

void ShowScreenReport(ResultsSession& rs, const TagReading& reading, std::int64_t printedAt) {
    rs.results.SetResultsGauge(6);
    rs.results.SetReportText(BuildReport(reading, kScreenReport, printedAt));
    rs.results.SetResultsGauge(7);
    rs.monitor.view.status.Repaint();
    rs.results.SetResultsGauge(8);
}

std::string ShowGraph(ResultsSession& rs, const TagReading& reading) {
    const char* nothing = reading.LoggedCount() == 0               ? ResultText::kNoData
                          : reading.state.status.tempAdrCount == 0 ? ResultText::kNoTempMode
                                                                   : nullptr;
    if (nothing != nullptr) {
        rs.results.SetGraphStartDate(nothing);
        return nothing;
    }
    const std::string startDate =
        FormatSampleDate(LoggedStartDate(reading.image, reading.state), 0, kSampleDateFormat);
    rs.results.SetGraphStartDate(startDate);
    rs.monitor.view.ClearGraph();
    for (const GraphCurve& curve : BuildTemperatureGraph(reading)) rs.results.AddGraphCurve(curve);
    return startDate;
}

std::string ShowTouches(ResultsSession& rs, const TagReading& reading) {
    const std::string startDate =
        reading.state.status.touchCount == 0
            ? ResultText::kNoSensData
            : FormatSampleDate(LoggedStartDate(reading.image, reading.state), 0, kSampleDateFormat);
    rs.results.SetTouchStartDate(startDate);
    // Both groups every time: nothing of an earlier read stays beside this one.
    const TouchIndicators indicators = TouchIndicatorsFor(reading);
    rs.results.ShowTouchSensor(TouchSensor::X, indicators.x);
    rs.results.ShowTouchSensor(TouchSensor::Y, indicators.y);
    rs.monitor.view.status.Repaint();
    return startDate;
}

void ShowStoredReading(ResultsSession& rs, const TagReading& reading) {
    rs.results.SetResultsGaugeRange(8);
    // Nothing of an earlier run may stay beside this one.
    rs.monitor.view.ClearGraph();
    // Dated as it was read, not as it is looked at again.
    ShowScreenReport(rs, reading, reading.readTime);
    ShowGraph(rs, reading);
    ShowTouches(rs, reading);
}

ResultOutcome GetMonitorResults(ResultsSession& rs) {
    MonitorSession& s = rs.monitor;
    ResultsView& results = rs.results;
    // The report of the reading shown stays until this read has one to put in its place.
    const auto say = [&](const std::string& text) {
        if (!rs.shown) results.SetReportText(text);
    };
    results.SetResultsGauge(0);
    results.SetResultsGaugeRange(8);
    if (!s.connected) {
        say(ResultText::kNoReader);
        return NotConnectedResult();
    }
    ClearMonitorData(s);
    ReadProgress progress{say, [&](int value) { results.SetResultsGauge(value); }, kResultsGauge};
    progress.operation = "Get Monitor Results";
    Found<TagReading> read = ReadTag(s, progress, false);
    if (!read.outcome.Ok()) return {read.outcome, {}};

    const TagReading& reading = read.value;
    const std::string line = ShowReadOnMonitorPage(s, reading);
    // The graph on its page was the reading before's.
    s.view.ClearGraph();
    ShowScreenReport(rs, reading, Now(s));
    ShowTouches(rs, reading);
    return {{Outcome::Completed, line}, std::move(read.value)};
}

ResultOutcome ReadMonitorData(ResultsSession& rs) {
    MonitorSession& s = rs.monitor;
    if (!s.connected) {
        s.view.status.SetMonitorStatus(ResultText::kNoReader);
        return NotConnectedResult();
    }
    ResultOutcome read = ReadToPage(s, true, rs.dumpPath, "Read Monitor Data");
    if (read.outcome == Outcome::Cancelled) return read;  // its text stays on the status line
    if (!read.reading) {
        s.view.status.SetMonitorStatus(ResultText::kReadError);
        return {{Outcome::Failed, ResultText::kReadError}, {}};
    }
    // The graph on its page was the reading before's.
    s.view.ClearGraph();
    ShowTouches(rs, *read.reading);
    if (read.reading->LoggedCount() == 0) {
        s.view.status.SetMonitorStatus(ResultText::kNoData);
        return {{Outcome::Completed, ResultText::kNoData}, std::move(read.reading)};
    }

    const FileRequest request{ResultText::kSaveCaption, ".",
                              FormatLocalTime(Now(s), "SensorData_%Y%m%d_%H%M%S.txt"), "*.txt"};
    const TagReading& reading = *read.reading;
    read.outcome = SaveChosenFile(s.view, request, OverwriteQuestion::ForAnyExistingPath,
                                  [&](const std::string&, bool) -> std::optional<std::string> {
                                      return SavedReport(reading, Now(s));
                                  });
    if (read.outcome.Ok()) s.view.status.SetMonitorGauge(0);
    return read;
}

namespace {

// What the two "Get Monitor Graphic" buttons differ in: the start-date field of their page,
// which shows the progress and the failures (while the pages show no reading), what the page
// shows of the reading, and when "Read Tag Data ..." shows: the graph page says it before it
// checks for a reader, the touch page only once it has one.
enum class ReadingShown { BeforeCheck, AfterCheck };
struct GraphicPage {
    void (ResultsView::*setStartDate)(const std::string& text);
    std::string (*show)(ResultsSession& session, const TagReading& reading);
    ReadingShown reading;
    const char* operation;  // as a cancel names it
};

ResultOutcome GetGraphic(ResultsSession& rs, const GraphicPage& page) {
    // The start date of the reading shown stays until this read has one to put in its place.
    const auto startDate = [&](const char* text) {
        if (!rs.shown) (rs.results.*page.setStartDate)(text);
    };
    const auto showReading = [&] {
        startDate(ResultText::kReading);
        rs.monitor.view.status.Repaint();
    };
    if (page.reading == ReadingShown::BeforeCheck) showReading();
    if (!rs.monitor.connected) {
        startDate(ResultText::kNoReader);
        return NotConnectedResult();
    }
    if (page.reading == ReadingShown::AfterCheck) showReading();
    ResultOutcome read = ReadToPage(rs.monitor, false, std::nullopt, page.operation);
    if (read.outcome == Outcome::Cancelled) {
        startDate(read.outcome.text.c_str());
        return read;
    }
    if (!read.reading) {
        startDate(ResultText::kReadError);
        return {{Outcome::Failed, ResultText::kReadError}, {}};
    }
    read.outcome = {Outcome::Completed, page.show(rs, *read.reading)};
    return read;
}

// Every read shows its touch verdicts, whichever page asked for it.
std::string ShowGraphAndTouches(ResultsSession& rs, const TagReading& reading) {
    std::string shown = ShowGraph(rs, reading);
    ShowTouches(rs, reading);
    return shown;
}

}  // namespace

ResultOutcome GetMonitorGraphic(ResultsSession& rs) {
    return GetGraphic(rs, {&ResultsView::SetGraphStartDate, ShowGraphAndTouches,
                           ReadingShown::BeforeCheck, "Get Monitor Graphic"});
}

void ResetTouchView(ResultsSession& rs) {
    rs.results.SetTouchStartDate(ResultText::kClickToRead);
    rs.monitor.view.status.Repaint();
    rs.results.ShowTouchSensor(TouchSensor::X, NoTouchData());
    rs.results.ShowTouchSensor(TouchSensor::Y, NoTouchData());
    rs.monitor.view.status.Repaint();
}

ResultOutcome GetTouchGraphic(ResultsSession& rs) {
    return GetGraphic(rs, {&ResultsView::SetTouchStartDate, ShowTouches, ReadingShown::AfterCheck,
                           "Get Monitor Graphic"});
}

}  // namespace kest::monitor
