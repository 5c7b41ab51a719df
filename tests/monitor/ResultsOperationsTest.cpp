// The result operations against the simulated tag through CReader and KestLib: what
// they read, what they show where, how they fail, and the files they write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "ReadBackBench.h"
#include "monitor/Calibration.h"
#include "monitor/ConfigPage.h"
#include "monitor/RunGuard.h"
#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/model/TemperatureGraph.h"

namespace {

using namespace kest::monitor;
using kest::test::kFixedNow;
using kest::test::ReadFileBytes;
using kest::test::RecordingResultsView;
using kest::test::RecordingView;

using Fields = std::array<std::string, kConfigFieldCount>;
// What a person typed on the "Sensor Monitor" page, and what the logged run's tag holds.
const Fields kTyped = {"7", "9", "1.0", "0.0", "1", "3"};
const Fields kLoggedTag = {"0", "2", "30.0", "10.0", "2", "20"};

// The four result operations, by the button that runs each.
struct ResultButton {
    const char* name;
    ResultOutcome (*read)(ResultsSession& session);
};
const ResultButton kResultButtons[] = {{"Get Monitor Results", GetMonitorResults},
                                       {"Read Monitor Data", ReadMonitorData},
                                       {"Get Monitor Graphic", GetMonitorGraphic},
                                       {"Get Monitor Graphic (touch)", GetTouchGraphic}};

class ResultsOperations : public kest::test::ReadBackBench {
protected:
    void SetUp() override {
        ReadBackBench::SetUp();
        StartBench();
    }

    std::vector<std::string> Reads() const {
        std::vector<std::string> reads;
        for (const std::string& c : sim->CommandLog())
            if (c.rfind("4C12", 0) == 0) reads.push_back(c);
        return reads;
    }

    // The tag's memory and the image agree on every block the banks cover.
    void ExpectImageIsTheTag(int mondatBlocks) {
        const std::array<std::uint32_t, 256> memory = sim->Memory();
        for (int b = 0; b < 16; ++b) EXPECT_EQ(image.uid[b], memory[b]) << "UID " << b;
        for (int b = 0; b < 12; ++b) EXPECT_EQ(image.monreg[b], memory[0x10 + b]) << b;
        const int u = memory[0x14] & 0xFF;
        for (int b = 0; b < 254 - u; ++b) EXPECT_EQ(image.user[b], memory[u + 2 + b]) << b;
        for (int b = 0; b < 255; ++b)
            EXPECT_EQ(image.mondat[b], b < mondatBlocks ? memory[0x1C + b] : 0u) << "MONDAT " << b;
    }
};

TEST_F(ResultsOperations, ReadAllBanksReadsDecodesAndWritesThePageBack) {
    Sim("preset logged");
    view.fields[ConfigField::StartupTime] = "999";
    EXPECT_EQ(ReadAllBanks(results, false), 60);

    // UID, MONREG, the four USER blocks, and MONDAT as far as 10 touch + 60 temperature words.
    EXPECT_EQ(Reads(), (std::vector<std::string>{"4C12000Fn", "4C12100Bn", "4C12FC03n", "4C121C3Fn",
                                                 "4C125C05n"}));
    ExpectImageIsTheTag(70);
    EXPECT_EQ(view.statuses,
              (std::vector<std::string>{"", "Reading UID Bank...", "Reading MONREG Bank...",
                                        "Reading USER Bank...", "Reading MONDAT Bank...",
                                        "Stopped with Count: 60"}));
    EXPECT_EQ(view.repaints, 4);
    EXPECT_EQ(view.gauge, 10);
    EXPECT_EQ(view.gaugeRange, 10);
    // The page rules ran on the tag's values: temperature in continuous mode greys the limits.
    EXPECT_EQ(view.editable,
              (std::array<bool, kConfigFieldCount>{true, true, false, false, true, true}));
    // startup, interval, high, low, average, alarm count
    const std::array<std::string, kConfigFieldCount> page = {"0", "2", "30.0", "10.0", "2", "20"};
    EXPECT_EQ(view.fields, page);
    EXPECT_TRUE(view.temperature);
    EXPECT_EQ(view.logMode, LogMode::Continuous);
    EXPECT_EQ(state.status.tempAdrCount, 60);
    EXPECT_EQ(state.calX, 2148);
    EXPECT_FALSE(std::filesystem::exists(results.dumpPath));
}

TEST_F(ResultsOperations, StatusLineAndResultFollowTheStatusRegister) {
    struct Case {
        std::uint32_t status;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {0x00038000 | 7, 7, "Started with Count: 7, IntCount: 3"},
        {0x00038000 | 0x0800 | 7, 7, "Started with Count: 7 Batt error"},
        {0x00038000 | 0x0400 | 7, 7, "Started with Count: 7 Alarm set, IntCount: 3"},
        {0x00038000 | 0x0C00 | 7, 7, "Started with Count: 7 Batt error"},
        {0x00050000, 5, "Stopped with Count: 0"},  // only touches: the touch count
        {0x00000000, 0, "Stopped with Count: 0"},  // nothing logged
        {0x000200FF, 255, "Stopped with Count: 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        sim->WriteBlock(0x10, c.status);
        EXPECT_EQ(ReadAllBanks(results, false), c.result);
        EXPECT_EQ(view.status, c.line);
    }
}

TEST_F(ResultsOperations, WithADumpTheWholeMondatIsReadAndDumpedBeforeDecoding) {
    Sim("preset logged");
    for (int b = 0x1C + 70; b <= 0xFB; ++b) sim->WriteBlock(b, 0xA5000000u + b);  // stale words
    EXPECT_EQ(ReadAllBanks(results, true), 60);
    EXPECT_EQ(Reads(), (std::vector<std::string>{"4C12000Fn", "4C12100Bn", "4C12FC03n", "4C121C3Fn",
                                                 "4C125C3Fn", "4C129C3Fn", "4C12DC1Fn"}));
    ExpectImageIsTheTag(224);
    EXPECT_EQ(ReadFileBytes(results.dumpPath), BuildMemoryDump(image, state));
    EXPECT_NE(ReadFileBytes(results.dumpPath).find("\r\nFB DF - A50000FB\r\n"), std::string::npos);
    EXPECT_TRUE(view.errors.empty());

    // A dump that cannot be written is reported; the read itself stands.
    results.dumpPath = folder + "/no-such-folder/MemoryDump.txt";
    EXPECT_EQ(ReadAllBanks(results, true), 60);
    EXPECT_EQ(
        RecordingView::Lines(view.errors),
        std::vector<std::string>{"Save Monitor Data|Could not write file:\n" + results.dumpPath});
}

// A read that fails at each bank in turn: the bank's message stays, nothing after it runs.
TEST_F(ResultsOperations, AReadFailingAtEachBankStopsWithItsMessage) {
    const char* banks[] = {"UID", "MONREG", "USER", "MONDAT"};
    Sim("preset logged");
    for (int bank = 0; bank < 4; ++bank) {
        SCOPED_TRACE(banks[bank]);
        const std::string error = std::string("Reading ") + banks[bank] + " Bank - Error";
        auto failAt = [&] {
            Sim("fault clear");
            if (bank > 0) Sim("fault none " + std::to_string(bank));
            Sim("fault notag 10");  // all ten tries of the bank's read
        };

        failAt();
        view.Reset();
        view.fields = {"7", "9", "1.0", "0.0", "1", "3"};
        std::remove(results.dumpPath.c_str());
        EXPECT_EQ(ReadAllBanks(results, true), -1);
        EXPECT_EQ(view.status, error);
        const int gaugeReached[] = {0, 2, 4, 6};
        EXPECT_EQ(view.gauge, gaugeReached[bank]);
        // No write-back after the failure: the page keeps what the person typed.
        EXPECT_EQ(view.configShows, 0);
        EXPECT_EQ(view.fields[ConfigField::AlarmCount], "3");
        EXPECT_FALSE(std::filesystem::exists(results.dumpPath));
        for (int b = 0; b < 255; ++b) ASSERT_EQ(image.mondat[b], 0u);

        failAt();
        resultsView = kest::test::RecordingResultsView();
        GetMonitorResults(results);
        EXPECT_EQ(resultsView.report, error);
        EXPECT_EQ(resultsView.gauge, bank + 1);
        EXPECT_EQ(view.graphClears, 0);  // the graph goes only for a read that replaces it

        failAt();
        ReadMonitorData(results);
        EXPECT_EQ(view.status, "Tag read error");
        EXPECT_TRUE(view.saveRequests.empty());

        failAt();
        resultsView.curves = {GraphCurve{}};
        GetMonitorGraphic(results);
        EXPECT_EQ(resultsView.graphStartDate, "Tag read error");
        EXPECT_EQ(resultsView.curves.size(), 1u);  // the old curves stay

        failAt();
        resultsView.x = {true, "old", "old"};
        GetTouchGraphic(results);
        EXPECT_EQ(resultsView.touchStartDate, "Tag read error");
        EXPECT_EQ(resultsView.x.stateText, "old");
    }
}

TEST_F(ResultsOperations, AReadCancelledKeepsNothingOfItAndSaysWhichBankItWasIn) {
    using kest::reader::CReader;
    Sim("preset logged");
    // UID, MONREG and USER are read; the first try of the MONDAT read fails, and the person
    // cancels then.
    reader.SetFailedTryFunction([this](int, CReader::TagFailure) {
        reader.Cancel();
        return CReader::AfterFailedTry::TryAgain;
    });
    struct Case {
        const char* operation;
        std::function<ResultOutcome()> run;
        std::function<std::string()> shown;  // where the operation shows its failures
    };
    const Case cases[] = {
        {"Get Monitor Results", [&] { return GetMonitorResults(results); },
         [&] { return resultsView.report; }},
        {"Read Monitor Data", [&] { return ReadMonitorData(results); },
         [&] { return view.status; }},
        {"Get Monitor Graphic", [&] { return GetMonitorGraphic(results); },
         [&] { return resultsView.graphStartDate; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        Sim("fault clear");
        Sim("fault none 3");
        Sim("fault notag 1");
        const ResultOutcome read = c.run();
        reader.ResetCancel();
        const std::string text =
            std::string(c.operation) + " cancelled while reading the MONDAT bank: nothing was read";
        EXPECT_EQ(read.outcome, Outcome::Cancelled);
        EXPECT_EQ(read.outcome.text, text);
        EXPECT_FALSE(read.reading);
        EXPECT_EQ(c.shown(), text);
        for (int b = 0; b < 16; ++b) ASSERT_EQ(image.uid[b], 0u) << "UID " << b;
        EXPECT_FALSE(std::filesystem::exists(results.dumpPath));
        EXPECT_TRUE(view.saveRequests.empty());
    }
}

TEST_F(ResultsOperations, WithoutAReaderNothingIsSent) {
    session.connected = false;
    GetMonitorResults(results);
    EXPECT_EQ(resultsView.report, "No Reader connected");
    EXPECT_EQ(resultsView.gauge, 0);
    EXPECT_EQ(resultsView.gaugeRange, 8);
    ReadMonitorData(results);
    EXPECT_EQ(view.statuses, std::vector<std::string>{"No Reader connected"});
    GetMonitorGraphic(results);
    EXPECT_EQ(resultsView.graphStartDate, "No Reader connected");
    GetTouchGraphic(results);
    EXPECT_EQ(resultsView.touchStartDate, "No Reader connected");
    EXPECT_TRUE(sim->CommandLog().empty());
    EXPECT_EQ(view.graphClears, 0);
    EXPECT_EQ(view.configShows, 0);
}

TEST_F(ResultsOperations, GraphShowsTheStartDateAndTheSampleCurve) {
    Sim("preset logged");
    GetMonitorGraphic(results);
    const std::uint32_t start = sim->ReadBlock(0xFF);
    EXPECT_EQ(resultsView.graphStartDate, FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"));
    EXPECT_EQ(view.graphClears, 1);
    ASSERT_EQ(resultsView.curves.size(), 1u);  // continuous: no limit lines
    EXPECT_EQ(resultsView.curves[0].points.size(), 240u);
    EXPECT_EQ(resultsView.curves[0].points.back().x, 478.0);

    struct Case {
        std::uint32_t status;
        const char* field;
    };
    for (const Case& c : {Case{0x00000000, "No Data on Tag"}, Case{0x00020000, "No Temp Mode"}}) {
        SCOPED_TRACE(c.field);
        sim->WriteBlock(0x10, c.status);
        GetMonitorGraphic(results);
        EXPECT_EQ(resultsView.graphStartDate, c.field);
        EXPECT_EQ(view.graphClears, 1);  // the curves stay
        EXPECT_EQ(resultsView.curves.size(), 1u);
    }
}

TEST_F(ResultsOperations, TouchViewShowsBothSensorsOfTheLoggedRunTouched) {
    Sim("preset logged");
    GetTouchGraphic(results);
    const std::uint32_t start = sim->ReadBlock(0xFF);
    EXPECT_EQ(resultsView.touchStartDate, FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"));
    EXPECT_TRUE(resultsView.x.touched);
    EXPECT_EQ(resultsView.x.stateText, "  Touched");
    EXPECT_EQ(resultsView.x.dateText, FormatSampleDate(start, 12, "   %d.%m.%Y %H:%M"));
    EXPECT_TRUE(resultsView.y.touched);
    EXPECT_EQ(resultsView.y.dateText, FormatSampleDate(start, 40, "   %d.%m.%Y %H:%M"));

    // Before any read the page judges nothing: no verdict, the LEDs off.
    ResetTouchView(results);
    EXPECT_EQ(resultsView.touchStartDate, "Klick Get Monitor Graphic...");
    for (const TouchIndicator& i : {resultsView.x, resultsView.y}) {
        EXPECT_FALSE(i.verdict);
        EXPECT_FALSE(i.touched);
        EXPECT_EQ(i.stateText, "No Data");
        EXPECT_EQ(i.dateText, std::string(16, ' '));
    }
}

TEST_F(ResultsOperations, ScreenReportReplacesTheMessagesAndLimitsOnlyItsTables) {
    Sim("preset logged");
    sim->WriteBlock(0x14, (10u << 24) | (20u << 16) | (2u << 8) | 66);  // MONDAT 40 blocks
    GetMonitorResults(results);
    EXPECT_EQ(resultsView.reportHistory.size(), 5u);  // four bank messages, then the report
    EXPECT_EQ(resultsView.reportHistory[0], "Reading UID Bank...");
    MonitorState asRead = state;
    asRead.status.tempAdrCount = 60;
    EXPECT_EQ(resultsView.report,
              BuildReport({image, asRead, kFixedNow, "TMX7450 Touch Sensor Monitor", "1.0"},
                          kScreenReport));
    EXPECT_NE(resultsView.report.find("                   Mon Counter:\t    60\r\n"),
              std::string::npos);
    // The tables stop at the MONDAT size; the state keeps the count the tag holds.
    EXPECT_EQ(state.status.tempAdrCount, 60);
    EXPECT_EQ(resultsView.gauge, 8);
    // The Sensor Monitor page shows the read as the other reads show it.
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"", "Stopped with Count: 60"}));
    EXPECT_EQ(view.fields[ConfigField::LogInterval], "2");
    EXPECT_EQ(view.graphClears, 1);
}

// Each result operation gives the reading it showed; every view of it is made from that value
// alone, so it can be kept and shown again without the tag.
TEST_F(ResultsOperations, EachReadGivesTheReadingItShowed) {
    Sim("preset logged");
    const ResultOutcome read = GetMonitorResults(results);
    ASSERT_EQ(read.outcome, Outcome::Completed);
    ASSERT_TRUE(read.reading);
    const TagReading& reading = *read.reading;
    EXPECT_EQ(reading.readerName, "KESTRON QRC");
    EXPECT_EQ(reading.port, "COM3");
    EXPECT_EQ(reading.readTime, kFixedNow);
    EXPECT_FALSE(reading.wholeMondat);
    EXPECT_EQ(reading.LoggedCount(), 60);
    EXPECT_EQ(resultsView.report, BuildReport(reading, kScreenReport, kFixedNow));

    // The reading stays what was read when the tag changes and the session reads again.
    sim->WriteBlock(0x10, 0);
    const ResultOutcome again = GetMonitorGraphic(results);
    EXPECT_EQ(again.outcome.text, "No Data on Tag");
    EXPECT_EQ(BuildTemperatureGraph(reading)[0].points.size(), 240u);

    // A failed read gives no reading and names the bank.
    Sim("fault notag 10");
    const ResultOutcome failed = GetMonitorResults(results);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.outcome.text, "Reading UID Bank - Error");
    EXPECT_FALSE(failed.reading);
}

// A stored reading shown again, with no reader: each result page shows what the live reads
// showed, nothing is sent, and nothing of a run shown before stays beside it.
TEST_F(ResultsOperations, AStoredReadingShowsAsTheLiveReadsShowedIt) {
    Sim("preset logged");
    const ResultOutcome read = GetMonitorResults(results);
    ASSERT_TRUE(read.reading);
    GetMonitorGraphic(results);
    GetTouchGraphic(results);
    const RecordingResultsView live = resultsView;
    sim->ClearCommandLog();

    RecordingView otherView;
    RecordingResultsView shown;
    // What an earlier run left on the pages.
    shown.curves.resize(3);
    shown.x = shown.y = {true, "  Touched", "   01.01.2001 00:00"};
    kest::monitor::MonitorSession offline{
        reader, image, state, otherView, false, [](unsigned) {}, [] { return kFixedNow; }};
    kest::monitor::ResultsSession stored{offline, shown};
    otherView.onClearGraph = [&] { shown.curves.clear(); };
    ShowStoredReading(stored, *read.reading);

    EXPECT_TRUE(sim->CommandLog().empty());
    EXPECT_EQ(shown.report, live.report);
    EXPECT_EQ(shown.gauge, 8);
    EXPECT_EQ(shown.graphStartDate, live.graphStartDate);
    ASSERT_EQ(shown.curves.size(), live.curves.size());
    for (std::size_t c = 0; c < live.curves.size(); ++c) {
        ASSERT_EQ(shown.curves[c].points.size(), live.curves[c].points.size()) << c;
        for (std::size_t i = 0; i < live.curves[c].points.size(); ++i) {
            EXPECT_EQ(shown.curves[c].points[i].x, live.curves[c].points[i].x);
            EXPECT_EQ(shown.curves[c].points[i].y, live.curves[c].points[i].y);
        }
    }
    EXPECT_EQ(shown.touchStartDate, live.touchStartDate);
    EXPECT_EQ(shown.x.dateText, live.x.dateText);
    EXPECT_EQ(shown.y.dateText, live.y.dateText);
    EXPECT_EQ(otherView.configShows, 0);  // the "Sensor Monitor" page is not the run's

    // A run with nothing logged leaves no curve and no touch of the run before.
    TagReading empty = *read.reading;
    empty.state.status.tempAdrCount = 0;
    empty.state.status.touchCount = 0;
    ShowStoredReading(stored, empty);
    EXPECT_EQ(shown.graphStartDate, "No Data on Tag");
    EXPECT_TRUE(shown.curves.empty());
    EXPECT_EQ(shown.touchStartDate, "No Sens Data on Tag");
    EXPECT_FALSE(shown.x.verdict || shown.x.touched);
    EXPECT_FALSE(shown.y.verdict || shown.y.touched);
}

// Every read, whichever button made it, writes the tag's configuration over what was typed on
// the "Sensor Monitor" page and shows its touch verdicts: the run's when it holds touch events,
// none (the LEDs off) when it holds none. No verdict of an earlier read stays.
TEST_F(ResultsOperations, EveryReadWritesTheTagsConfigurationBackAndShowsItsTouches) {
    Sim("preset logged");
    const std::uint32_t start = sim->ReadBlock(0xFF);
    const std::uint32_t logged = sim->ReadBlock(0x10);
    for (const ResultButton& button : kResultButtons) {
        SCOPED_TRACE(button.name);
        for (const bool touches : {true, false}) {
            SCOPED_TRACE(touches ? "with touch events" : "without touch events");
            sim->WriteBlock(0x10, touches ? logged : 0x0000003C);  // 60 temperature words
            view.fields = kTyped;
            view.logMode = LogMode::Outband;
            resultsView.x = resultsView.y = {false, "UnTouched", "old", true};

            ASSERT_TRUE(button.read(results).reading);
            EXPECT_EQ(view.fields, kLoggedTag);
            EXPECT_EQ(view.logMode, LogMode::Continuous);
            EXPECT_TRUE(view.temperature);
            if (!touches) {
                EXPECT_EQ(resultsView.touchStartDate, "No Sens Data on Tag");
                for (const TouchIndicator& i : {resultsView.x, resultsView.y}) {
                    EXPECT_FALSE(i.verdict);
                    EXPECT_EQ(i.stateText, "No Data");
                    EXPECT_EQ(i.dateText, std::string(16, ' '));
                }
                continue;
            }
            EXPECT_EQ(resultsView.touchStartDate, FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"));
            EXPECT_TRUE(resultsView.x.verdict && resultsView.x.touched);
            EXPECT_EQ(resultsView.x.dateText, FormatSampleDate(start, 12, "   %d.%m.%Y %H:%M"));
            EXPECT_TRUE(resultsView.y.verdict && resultsView.y.touched);
            EXPECT_EQ(resultsView.y.dateText, FormatSampleDate(start, 40, "   %d.%m.%Y %H:%M"));
        }
    }
}

// Once the pages show a reading, a read that fails leaves every page as it was: the report,
// the graph and its start date, the touch verdicts, and the "Sensor Monitor" page's values.
// The failure is the outcome's alone, for the line that marks the pages as the previous read's.
TEST_F(ResultsOperations, AFailedReadLeavesThePagesShowingTheReadBefore) {
    Sim("preset logged");
    ASSERT_TRUE(GetMonitorResults(results).reading);
    const ResultOutcome good = GetMonitorGraphic(results);
    ASSERT_TRUE(good.reading);
    results.shown = &*good.reading;
    const RecordingResultsView before = resultsView;
    const int graphClears = view.graphClears;

    struct Failure {
        const char* what;
        std::function<void()> cause;
    };
    const Failure failures[] = {
        {"the tag left the field",
         [&] {
             Sim("fault clear");
             Sim("fault notag 10");
         }},
        {"no reader", [&] { session.connected = false; }},
    };
    for (const Failure& failure : failures) {
        for (const ResultButton& button : kResultButtons) {
            SCOPED_TRACE(std::string(failure.what) + ", " + button.name);
            session.connected = true;
            failure.cause();
            view.fields = kLoggedTag;
            const ResultOutcome read = button.read(results);
            EXPECT_FALSE(read.reading);
            EXPECT_NE(read.outcome, Outcome::Completed);
            EXPECT_FALSE(read.outcome.text.empty());
            EXPECT_EQ(resultsView.reportHistory.size(), before.reportHistory.size());
            EXPECT_EQ(resultsView.report, before.report);
            EXPECT_EQ(resultsView.graphStartDate, before.graphStartDate);
            EXPECT_EQ(resultsView.curves.size(), before.curves.size());
            EXPECT_EQ(view.graphClears, graphClears);
            EXPECT_EQ(resultsView.touchStartDate, before.touchStartDate);
            for (const auto& [now, then] :
                 {std::pair{resultsView.x, before.x}, std::pair{resultsView.y, before.y}}) {
                EXPECT_TRUE(now.verdict && now.touched);
                EXPECT_EQ(now.dateText, then.dateText);
            }
            EXPECT_EQ(view.fields, kLoggedTag);
        }
    }
    EXPECT_EQ(PreviousReadText(*results.shown, "Tag read error"),
              "previous read of 31.12.2009 23:59:59: the last read failed (Tag read error)");
}

// "Calibration" with the tag's run read first ("Read First" is "Get Monitor Results"): no
// step leaves the "Sensor Monitor" page's six fields blank.
TEST_F(ResultsOperations, CalibrationAfterReadFirstKeepsTheSixFields) {
    Sim("preset logged");
    view.fields = kTyped;
    const MonitorConfig typed = ReadTypedConfig(view);
    view.riskAnswer = RunAtRiskAnswer::ReadFirst;
    ASSERT_TRUE(ClearToErase(session, "Calibration", {},
                             [&] { return GetMonitorResults(results).reading.has_value(); }));
    EXPECT_EQ(view.riskQuestions.size(), 1u);
    EXPECT_EQ(view.fields, kLoggedTag);

    RunCalibration(session, typed);
    for (const std::string& field : view.fields) EXPECT_FALSE(field.empty()) << view.status;
}

class SavingMonitorData : public ResultsOperations {
protected:
    void SetUp() override {
        ResultsOperations::SetUp();
        Sim("preset logged");
    }
    // The saved report of the tag as read.
    std::string Expected() {
        MonitorState copy = state;
        copy.status.tempAdrCount = sim->ReadBlock(0x10) & 0xFF;
        return BuildReport({image, copy, kFixedNow, "TMX7450 Touch Sensor Monitor", "1.0"},
                           kSavedReport);
    }
};

TEST_F(SavingMonitorData, OffersTheDatedNameAndWritesTheSavedReport) {
    view.chosenFile = Path("report.txt");
    ReadMonitorData(results);
    ASSERT_EQ(view.saveRequests.size(), 1u);
    const FileRequest& r = view.saveRequests[0];
    EXPECT_EQ(r.title, "Save Monitor Data");
    EXPECT_EQ(r.directory, ".");
    EXPECT_EQ(r.proposedName, "SensorData_20091231_235959.txt");
    EXPECT_EQ(r.filter, "*.txt");
    EXPECT_TRUE(view.questions.empty());  // a new file is written without questions
    EXPECT_EQ(ReadFileBytes(Path("report.txt")), Expected());
    EXPECT_EQ(view.gauge, 0);
    EXPECT_EQ(view.graphClears, 1);
    EXPECT_EQ(ReadFileBytes(results.dumpPath), BuildMemoryDump(image, state));
}

TEST_F(SavingMonitorData, AnswersDecideWhatHappensToAnExistingPath) {
    struct Case {
        const char* what;
        std::string path;
        bool exists;  // create it as a file first
        bool yes;
        bool asked;
        bool error;
        bool written;
    };
    const std::string blocked = folder + "/missing/report.txt";
    const std::vector<Case> cases = {
        {"cancelled", "", false, true, false, false, false},
        {"existing, No", Path("old.txt"), true, false, true, false, false},
        {"existing, Yes", Path("old.txt"), true, true, true, false, true},
        {"a directory", folder, false, true, true, true, false},
        {"a full disk", "/dev/full", false, true, true, true, false},
        {"a folder that does not exist", blocked, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists) {
            std::FILE* f = std::fopen(c.path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("old", f);
            std::fclose(f);
        }
        view.Reset();
        view.answerYes = c.yes;
        if (!c.path.empty()) view.chosenFile = c.path;
        std::remove(results.dumpPath.c_str());
        ReadMonitorData(results);
        EXPECT_TRUE(std::filesystem::exists(results.dumpPath));  // written before the dialog
        EXPECT_EQ(view.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(view.questions[0].Line(),
                      "Save Monitor Data|File already exists. Overwrite file:\n" + c.path);
        }
        EXPECT_EQ(view.errors.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(view.errors[0].Line(), "Save Monitor Data|Could not write file:\n" + c.path);
        }
        if (c.exists) {
            EXPECT_EQ(ReadFileBytes(c.path), c.written ? Expected() : "old");
        }
        EXPECT_EQ(view.gauge, c.written ? 0 : 10);
    }
}

TEST_F(SavingMonitorData, AReadOnlyFileIsNotTouched) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const std::string path = Path("locked.txt");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    ::chmod(path.c_str(), 0444);
    view.chosenFile = path;
    ReadMonitorData(results);
    EXPECT_EQ(RecordingView::Lines(view.errors),
              std::vector<std::string>{"Save Monitor Data|Could not write file:\n" + path});
    EXPECT_EQ(ReadFileBytes(path), "old");
}

TEST_F(SavingMonitorData, NothingLoggedOffersNoFile) {
    sim->WriteBlock(0x10, 0);
    ReadMonitorData(results);
    EXPECT_EQ(view.status, "No Data on Tag");
    EXPECT_TRUE(view.saveRequests.empty());
    EXPECT_TRUE(std::filesystem::exists(results.dumpPath));
}

// Registers holding any values: every bank read stays inside blocks 0x00-0xFF and
// succeeds, and every view is built without reading outside the image.
TEST_F(ResultsOperations, RegistersWithAnyValuesNeverReachPastTheLastBlock) {
    struct Case {
        const char* what;
        std::uint32_t status, area;
    };
    const Case cases[] = {
        {"U 0", 0xFFFFFFFF, 0xFFFFFF00},
        {"U 26", 0xFFFFFFFF, 0xFFFFFF1A},
        {"U 27", 0xFFFFFFFF, 0xFFFFFF1B},
        {"U 253", 0xFFFFFFFF, 0xFFFFFFFD},
        {"U 254", 0xFFFFFFFF, 0xFFFFFFFE},
        {"U 255, all bits set", 0xFFFFFFFF, 0xFFFFFFFF},
        {"counts above the bank, A 0", 0x00FF00FF, 0x00FF00FA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int b = 0x10; b <= 0xFF; ++b) sim->WriteBlock(b, 0xFFFFFFFF);
        sim->WriteBlock(0x10, c.status);
        sim->WriteBlock(0x14, c.area);
        sim->WriteBlock(0x18, 0x00000FFF);  // factor 0, offset 4095: above every raw x 16
        sim->ClearCommandLog();
        view.chosenFile = Path("any.txt");
        view.answerYes = true;

        EXPECT_GT(ReadAllBanks(results, true), 0);
        GetMonitorResults(results);
        EXPECT_EQ(resultsView.gauge, 8);
        ReadMonitorData(results);
        EXPECT_TRUE(view.errors.empty());
        GetMonitorGraphic(results);
        GetTouchGraphic(results);
        EXPECT_NE(resultsView.touchStartDate, "Tag read error");

        for (const std::string& read : Reads()) {
            const unsigned first = std::stoul(read.substr(4, 2), nullptr, 16);
            const unsigned count = std::stoul(read.substr(6, 2), nullptr, 16) + 1;
            EXPECT_LE(first + count, 256u) << read;
        }
        const bool noUser = (c.area & 0xFF) >= 254;
        EXPECT_EQ(resultsView.touchStartDate == "--.--.---- --:--", noUser);
        EXPECT_EQ(ReadFileBytes(Path("any.txt")).find("Startup Date:\t--.--.---- --:--") !=
                      std::string::npos,
                  noUser);
    }
}

}  // namespace
