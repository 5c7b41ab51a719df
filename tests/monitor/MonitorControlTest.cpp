// Start monitor, stop monitor and get monitor status against the simulated
// tag: the order of the reader commands, the words written, the texts and
// gauge values the person sees, and every way a step can fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "MonitorTestSupport.h"
#include "monitor/Calibration.h"
#include "monitor/MonitorControl.h"
#include "monitor/RunGuard.h"

namespace kest::monitor::test {
namespace {

using Fields = std::array<std::string, kConfigFieldCount>;

// startup, interval, high, low, average, alarm count
const Fields kPage = {"0", "1", "30.0", "10.0", "0", "20"};

// Fixture for the start, stop and status sequences, built on the simulator bench. Each helper
// builds a fresh session, so the page and the tag state are picked up again on every call.
class MonitorControlTest : public SimBench {
protected:
    // Runs Start Monitor on a new session. A test fills the page beforehand with FillPage, because
    // the start takes its fields, check boxes and log mode from the page.
    Outcome Start() {
        MonitorSession session = Session();
        return StartFromPage(session);
    }
    Outcome Stop() {
        MonitorSession session = Session();
        return StopFromPage(session);
    }
    Outcome Status() {
        MonitorSession session = Session();
        return StatusFromPage(session);
    }

    // Reports whether `command` appears anywhere in the reader's command log since it was last
    // cleared. It matches the whole command text, not a prefix.
    bool Sent(const std::string& command) const {
        const auto log = Commands();
        return std::find(log.begin(), log.end(), command) != log.end();
    }

    // The command that wrote `block`, or "" when none did.
    std::string WriteTo(int block) const {
        // Eight bytes hold "5C10", two hex digits, "n" and the terminator. Block 0x11, for
        // example, gives "5C1011n", the prefix of every write to that block.
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "5C10%02Xn", block);
        // The first matching write is returned. A sequence that wrote the block twice shows only
        // its earlier write here.
        for (const std::string& command : Commands())
            if (command.rfind(prefix, 0) == 0) return command;
        return "";
    }

    // The `count` lines of the transcript after the first line equal to `line`.
    std::vector<std::string> After(const std::string& line, std::size_t count) const {
        const auto at = std::find(transcript.begin(), transcript.end(), line);
        // A missing line returns a one-element vector naming the line, so a failed EXPECT_EQ
        // prints what was looked for instead of an empty list.
        if (at == transcript.end()) return {"<no line \"" + line + "\">"};
        // Clamped to the transcript end, so asking for more lines than follow returns only those
        // that are there.
        const auto end = std::min(transcript.end(), at + 1 + static_cast<std::ptrdiff_t>(count));
        return std::vector<std::string>(at + 1, end);
    }
};

// One full run of record: start, ten simulated minutes, status, then stop. The whole transcript is
// compared with a stored file.
TEST_F(MonitorControlTest, StartStatusStopRunOfRecord) {
    FillPage({"0", "1", "20.0", "10.0", "0", "20"}, true, true, LogMode::Outband);
    EXPECT_EQ(Start(), Outcome::Completed);
    EXPECT_EQ(view.status, "Logging Started ...");
    // Eleven gauge values from 0 to 10 are shown in steps of one during the start.
    EXPECT_EQ(view.gauges, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The start date block holds the fixed clock in whole minutes. The seconds are dropped by the
    // integer division by 60.
    EXPECT_EQ(sim.ReadBlock(TagBlock::kStartDate), static_cast<std::uint32_t>(kFixedNow / 60));

    // Ten minutes at 22 C, above the 20 C limit: every sample is kept.
    Sim("advance 10");
    EXPECT_EQ(Status(), Outcome::Completed);
    // Status is only read here, so the page fields and the run stay as the start left them.
    EXPECT_EQ(view.status, "Started with TempAdrCount: 5 , TouchCount: 0");

    EXPECT_EQ(Stop(), Outcome::Completed);
    EXPECT_EQ(view.status, "Logging Stopped");
    // 2000 ms comes from the start and 1000 ms from the stop, matching the single waits the other
    // tests see for each operation alone.
    EXPECT_EQ(waits, (std::vector<unsigned>{2000, 1000}));
    EXPECT_EQ(view.graphClears, 3);
    // After the stop the fields are read back from the tag. They equal what was started with,
    // which shows the values round-trip through the tag.
    EXPECT_EQ(view.fields, (Fields{"0", "1", "20.0", "10.0", "0", "20"}));
    EXPECT_EQ(view.logMode, LogMode::Outband);

    ExpectTranscriptOfRecord(
        "start-status-stop.txt",
        "Start Monitor (outband, temperature and touch sensors, limits 20.0 / 10.0 C), ten "
        "minutes, Get Monitor Status, Stop Monitor",
        Transcript());
}

// A tag whose status block says it is still running, or stopped by itself, is reset by writing its
// status block directly, and the stop command is never sent.
TEST_F(MonitorControlTest, StartHardResetsAStartedTagWithoutTheStopCommand) {
    struct Case {
        const char* context;
        std::uint32_t status;  // as the tag holds it before the start
        const char* notice;    // nullptr: no hard reset
    };
    const Case cases[] = {
        {"stopped itself with a full memory", 0xAB12E105, "Tag Memory Overflow, hard stopped"},
        {"still running", 0x0003C800, "Tag VBAT problem during measurements, hard stopped"},
        {"stopped", 0x00031234, nullptr},
    };
    // Each case clears the log, transcript and waits so that its checks see only its own start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sim.WriteBlock(TagBlock::kStatus, c.status);
        sim.ClearCommandLog();
        transcript.clear();
        waits.clear();
        FillPage(kPage, true, true, LogMode::Continuous);
        EXPECT_EQ(Start(), Outcome::Completed);
        EXPECT_EQ(view.status, "Logging Started ...");
        EXPECT_FALSE(Sent(IcMfgCommandText(IcMfg::StopArgument(false))));
        if (c.notice == nullptr) {
            // A stopped tag gets no status write and only the 2000 ms start wait.
            EXPECT_EQ(WriteTo(TagBlock::kStatus), "");
            EXPECT_EQ(waits, std::vector<unsigned>{2000});
            continue;
        }
        // The reset write keeps bits 0 to 13 and 16 to 23 of the old status and clears the rest.
        // For 0x0003C800 that gives 0x00030800.
        const std::string write = WriteCommand(TagBlock::kStatus, c.status & 0x00FF3FFFu);
        // The notice naming the reason comes first, then a 1000 ms wait, then the status write
        // with its reply, in exactly this order.
        EXPECT_EQ(After("[page] status: Logging usually active, hard reset STARTMON  (shown)", 6),
                  (std::vector<std::string>{
                      c.notice,
                      "[wait] 1000 ms",
                      "[page] status: Writing MONREG Bank delete STARTMON  (shown)",
                      "Tag Write Adr 10",
                      "TX >> S" + write,
                      "RX << A5C100y",
                  }));
        // Index 2 means the reset write comes straight after the UID read and the MONREG read,
        // before any other block is written.
        EXPECT_EQ(Commands().at(2), write) << "right after the UID and MONREG reads";
        // The reset's 1000 ms wait comes before the start's 2000 ms wait.
        EXPECT_EQ(waits, (std::vector<unsigned>{1000, 2000}));
    }
}

// The sense-flags word follows the check boxes, while the temperature limits are written only in
// outband mode with temperature on.
TEST_F(MonitorControlTest, StartWritesTheFlagsOfTheCheckBoxesAndLimitsOnlyForOutbandTemperature) {
    struct Case {
        bool touch, temperature;
        LogMode mode;
        std::uint32_t extSense;  // bits 24-27 (5) kept from the register
        bool limitsWritten;
    };
    // Against the preset 0xF5F0F0F0, only bits 24 to 27 (the 5) survive in every case. The low
    // byte changes with the boxes, and bit 31 appears only in the touch-only outband case.
    const Case cases[] = {
        {true, false, LogMode::Outband, 0x850A030E, false},
        {true, true, LogMode::Continuous, 0x050A030F, false},
        {true, true, LogMode::Outband, 0x050A030F, true},
        {false, true, LogMode::Outband, 0x050A0307, true},
        {false, false, LogMode::Continuous, 0x050A0306, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "touch " << c.touch << " temperature " << c.temperature
                                          << " outband " << (c.mode == LogMode::Outband));
        // Known values are put in both registers first, so that a missing write and a kept
        // half-word both show in the comparison.
        sim.WriteBlock(TagBlock::kExtSenseFlags, 0xF5F0F0F0);
        sim.WriteBlock(TagBlock::kTemperatureLimit, 0x0000BEEF);
        sim.ClearCommandLog();
        view.gauges.clear();
        FillPage(kPage, c.touch, c.temperature, c.mode);
        EXPECT_EQ(Start(), Outcome::Completed);
        EXPECT_EQ(WriteTo(TagBlock::kExtSenseFlags),
                  WriteCommand(TagBlock::kExtSenseFlags, c.extSense));
        // 30 C and 10 C at 0.5 C per step and 40 C offset: raw 140 and 100.
        EXPECT_EQ(WriteTo(TagBlock::kTemperatureLimit),
                  c.limitsWritten ? WriteCommand(TagBlock::kTemperatureLimit, 0x8C64BEEF) : "");
        EXPECT_EQ(view.gauges, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // With neither box checked the temperature box ends up checked, so a start never runs with
        // no sensor at all.
        EXPECT_EQ(view.temperature, c.temperature || !c.touch);
    }
}

// On a tag of 0.2 C a step and 20 C offset a limit byte holds -20.0 to 31.0 C; a limit
// beyond would wrap into another one. Refused after the UID read, with nothing written.
TEST_F(MonitorControlTest, StartRefusesLimitsTheTagCannotHoldAndWritesNothing) {
    // With 0.2 C a step and a 20 C offset, raw = (T + 20) / 0.2. For example, 31.0 gives 255,
    // -20.0 gives 0, and 30.0 gives 250 = 0xFA.
    sim.WriteBlock(TagBlock::kUidTemperature, 0x00001414);  // slope byte 20, offset 20
    struct Case {
        const char* high;
        const char* low;
        LogMode mode;
        const char* refusal;   // nullptr: started
        // Holds the high raw byte above the low one. After the shift it lands in bits 24 to 31 and
        // 16 to 23, over the kept 0xBEEF.
        std::uint32_t limits;  // bits 16-31 of the register after a start
    };
    const Case cases[] = {
        {"31.0", "-20.0", LogMode::Outband, nullptr, 0xFF00},  // raw 255 and 0
        {"30.0", "-20.1", LogMode::Outband, nullptr, 0xFA00},  // -0.5 truncates to 0
        {"31.2", "0.0", LogMode::Outband,
         "Temp Limit High 31.2 is above what this tag can hold (-20.0 to 31.0 C)", 0},
        {"10.0", "-20.2", LogMode::Outband,
         "Temp Limit Low -20.2 is below what this tag can hold (-20.0 to 31.0 C)", 0},
        {"80.0", "-50.0", LogMode::Outband,
         "Temp Limit High 80.0 is above what this tag can hold (-20.0 to 31.0 C)", 0},
        // Continuous: the limits are not written, so not looked at.
        {"80.0", "-50.0", LogMode::Continuous, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.high) + " / " + c.low);
        // Status 0 is a stopped tag, so no hard reset write can get in the way of the one-command
        // check below.
        sim.WriteBlock(TagBlock::kStatus, 0);
        sim.WriteBlock(TagBlock::kTemperatureLimit, 0x0000BEEF);
        sim.ClearCommandLog();
        view.gauges.clear();
        FillPage({"0", "1", c.high, c.low, "0", "20"}, false, true, c.mode);
        const Outcome outcome = Start();
        if (c.refusal == nullptr) {
            EXPECT_EQ(outcome, Outcome::Completed);
            EXPECT_EQ(sim.ReadBlock(TagBlock::kTemperatureLimit), (c.limits << 16) | 0xBEEFu);
            continue;
        }
        // A refusal returns Failed with the same text the status line shows.
        EXPECT_EQ(outcome, Outcome::Failed);
        EXPECT_EQ(outcome.text, c.refusal);
        EXPECT_EQ(view.status, c.refusal);
        // Gauge 0 and 1 are shown, meaning the refusal comes after the UID read step and before
        // the MONREG read.
        EXPECT_EQ(view.gauges, (std::vector<int>{0, 1}));
        // Only the UID read reaches the tag, because the slope and offset needed for the range
        // check come from that block.
        EXPECT_EQ(Commands(), (std::vector<std::string>{"4C12000Fn"})) << "the UID read only";
    }
}

// Written limits (outband with temperature) the wrong way round once rounded to tenths, as
// the page rounds them, are refused before the tag is touched: not a command reaches it.
TEST_F(MonitorControlTest, StartRefusesALowLimitAtOrAboveTheHighOne) {
    // Cases are compared after rounding to tenths and after clamping to the page's -50.0 to 80.0
    // range. The texts show the values as they were after both steps.
    struct Case {
        const char* high;
        const char* low;
        LogMode mode;
        const char* refusal;  // nullptr: started
    };
    const Case cases[] = {
        {"30.0", "30.0", LogMode::Outband,
         "Temp Limit Low (30.0) must be below Temp Limit High (30.0) - Error"},
        {"-40.0", "-40.0", LogMode::Outband,
         "Temp Limit Low (-40.0) must be below Temp Limit High (-40.0) - Error"},
        {"30.04", "30.0", LogMode::Outband,
         "Temp Limit Low (30.0) must be below Temp Limit High (30.0) - Error"},
        {"10.0", "20.0", LogMode::Outband,
         "Temp Limit Low (20.0) must be below Temp Limit High (10.0) - Error"},
        // Beyond the page's -50.0 to 80.0 both become 80.0.
        {"95", "85", LogMode::Outband,
         "Temp Limit Low (80.0) must be below Temp Limit High (80.0) - Error"},
        {"30.1", "30.0", LogMode::Outband, nullptr},
        // Continuous: the limits are not written, so not looked at.
        {"30.0", "30.0", LogMode::Continuous, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.high) + " / " + c.low);
        sim.WriteBlock(TagBlock::kStatus, 0);
        sim.ClearCommandLog();
        view.gauges.clear();
        // A snapshot of the whole tag memory. A refusal must leave it byte for byte the same.
        const auto memory = sim.Memory();
        FillPage({"0", "1", c.high, c.low, "0", "20"}, false, true, c.mode);
        const Outcome outcome = Start();
        if (c.refusal == nullptr) {
            EXPECT_EQ(outcome, Outcome::Completed);
            EXPECT_EQ(view.status, "Logging Started ...");
            continue;
        }
        EXPECT_EQ(outcome, Outcome::Failed);
        EXPECT_EQ(outcome.text, c.refusal);
        EXPECT_EQ(view.status, c.refusal);
        // Only gauge 0 is shown, since the check comes before the UID read.
        EXPECT_EQ(view.gauges, std::vector<int>{0});
        // The streamed front() is evaluated only when the expectation fails, and then the log
        // holds at least one command.
        EXPECT_TRUE(Commands().empty()) << Commands().front();
        EXPECT_EQ(sim.Memory(), memory);
    }
}

// Touch sensors on a tag never calibrated (CalX and CalY 0) are put to the person after the
// MONREG read: No leaves the tag as it was, Yes starts. A calibrated tag, or a start without
// the touch sensors, is not asked.
TEST_F(MonitorControlTest, StartAsksBeforeUsingTouchSensorsNeverCalibrated) {
    // The tag counts as never calibrated only when both halves are 0. A tag with only CalY set is
    // not asked about.
    const std::uint32_t calibrated = 0x07B00864;  // CalY 1968, CalX 2148
    struct Case {
        const char* what;
        std::uint32_t calibration;
        bool touch;
        bool accept;
        bool asked;
        Outcome::Kind outcome;
    };
    const Case cases[] = {
        {"never calibrated, No", 0, true, false, true, Outcome::Cancelled},
        {"never calibrated, Yes", 0, true, true, true, Outcome::Completed},
        {"only CalY", 0x07B00000, true, false, false, Outcome::Completed},
        {"calibrated", calibrated, true, false, false, Outcome::Completed},
        {"no touch sensors", 0, false, false, false, Outcome::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.WriteBlock(TagBlock::kStatus, 0);
        sim.WriteBlock(TagBlock::kCalibrationConstant, c.calibration);
        sim.ClearCommandLog();
        view.warnings.clear();
        // Sets what the test's warning box will answer. The case then checks that No cancels and
        // Yes goes on.
        view.acceptWarnings = c.accept;
        const auto memory = sim.Memory();
        FillPage(kPage, c.touch, true, LogMode::Continuous);
        const Outcome outcome = Start();
        EXPECT_EQ(outcome, c.outcome);
        // ASSERT, so that the index below is not read when no warning was shown.
        ASSERT_EQ(view.warnings.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(view.warnings[0].caption, "Start Monitor");
            EXPECT_NE(view.warnings[0].text.find("never calibrated"), std::string::npos);
        }
        if (c.outcome == Outcome::Completed) {
            EXPECT_EQ(view.status, "Logging Started ...");
            EXPECT_NE(WriteTo(TagBlock::kExtSenseFlags), "");
            continue;
        }
        // After No, the status names the reason, the memory is untouched and no write (5C) or IC
        // command (6C) was sent. Reads are still allowed.
        EXPECT_EQ(view.status, "Start Monitor - not run: the touch sensors were never calibrated");
        EXPECT_EQ(sim.Memory(), memory);
        for (const std::string& command : Commands())
            EXPECT_TRUE(command.rfind("5C", 0) != 0 && command.rfind("6C", 0) != 0)
                << "sent to the tag: " << command;
    }
}

// Before an erase the window reads the tag; a run the archive lacks is put to the person,
// and only "Erase", or "Read First" that kept it, lets the operation go on.
TEST_F(MonitorControlTest, ClearToEraseAsksAboutARunTheArchiveLacks) {
    // Leaves a stopped tag holding a run whose samples were never read, which is the run at risk
    // in every case below.
    FillPage(kPage, false, true, LogMode::Continuous);
    ASSERT_EQ(Start(), Outcome::Completed);
    Sim("advance 20");
    ASSERT_EQ(Stop(), Outcome::Completed);  // 21 samples (minutes 0 to 20), none read

    // Off means no archive check is passed. The other three values decide what the check returns.
    enum class Archive { Off, Holds, Lacks, CannotTell };
    struct Case {
        const char* what;
        Archive archive;
        RunAtRiskAnswer answer;
        bool readFirstKeeps;
        bool goOn;
        // Checked as a substring of the question, so each case names only a part of the text.
        const char* asked;   // in the question; nullptr: not asked
        const char* status;  // on the status line when not going on
    };
    const Case cases[] = {
        {"archive off, leave", Archive::Off, RunAtRiskAnswer::LeaveTag, false, false,
         "The tag E03E0A5C7B3D9F21 holds 21 samples of a run that is not in the archive "
         "(the archive is off).",
         "Calibration - not run: the tag keeps its run"},
        {"erase", Archive::Lacks, RunAtRiskAnswer::Erase, false, true, "Erase Anyway: ", ""},
        {"read first, kept", Archive::Lacks, RunAtRiskAnswer::ReadFirst, true, true,
         "Read First: read the tag into the archive, then go on with Calibration.", ""},
        {"read first, not kept", Archive::Lacks, RunAtRiskAnswer::ReadFirst, false, false,
         "Leave Tag: ", "Calibration - not run: the tag's run could not be kept"},
        {"cannot tell", Archive::CannotTell, RunAtRiskAnswer::LeaveTag, false, false,
         "(the archive could not tell: server away)",
         "Calibration - not run: the tag keeps its run"},
        {"in the archive", Archive::Holds, RunAtRiskAnswer::LeaveTag, false, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.riskQuestions.clear();
        view.riskAnswer = c.answer;
        sim.ClearCommandLog();
        int checked = 0;
        // Left empty for Archive::Off, and ClearToErase then tells the person the archive is off
        // without calling it.
        ArchivedRunCheck archived;
        if (c.archive != Archive::Off)
            archived = [&](const TagReading& tag) -> kest::Expected<bool> {
                ++checked;
                // The check gets the tag as read. Its state reports 16 logged words, 10 of them
                // from the run and 6 for the touch area.
                EXPECT_EQ(LoggedMondatWords(tag.state), 10 + 6);  // touch area, 6 words
                // A failed check is treated like a missing run: the person is asked, and the
                // question gives the error text.
                if (c.archive == Archive::CannotTell) return kest::Failure("server away");
                return c.archive == Archive::Holds;
            };
        int readFirst = 0;
        MonitorSession session = Session();
        EXPECT_EQ(ClearToErase(session, "Calibration", archived,
                               [&] {
                                   ++readFirst;
                                   return c.readFirstKeeps;
                               }),
                  c.goOn);
        // The archive is asked at most once per call.
        EXPECT_EQ(checked, c.archive == Archive::Off ? 0 : 1);
        EXPECT_EQ(readFirst, c.answer == RunAtRiskAnswer::ReadFirst ? 1 : 0);
        if (c.asked == nullptr) {
            EXPECT_TRUE(view.riskQuestions.empty());
        } else {
            ASSERT_EQ(view.riskQuestions.size(), 1u);
            EXPECT_EQ(view.riskQuestions[0].caption, "Calibration");
            EXPECT_NE(view.riskQuestions[0].text.find(c.asked), std::string::npos)
                << view.riskQuestions[0].text;
        }
        if (!c.goOn) {
            EXPECT_EQ(view.status, c.status);
        }
        // ClearToErase only reads the tag and sends nothing that starts with another prefix,
        // whatever the answer.
        for (const std::string& command : Commands())
            EXPECT_EQ(command.rfind("4C12", 0), 0u) << "only reads: " << command;
    }

    // Without a reader the operation itself says so; a tag without samples is not asked about.
    MonitorSession offline = Session(false);
    // Returns true without a reader, leaving the "No Reader connected" report to the operation
    // itself.
    EXPECT_TRUE(ClearToErase(offline, "Start Monitor", {}, {}));
    // Status 0 is a tag with no samples, so no question is asked.
    sim.WriteBlock(TagBlock::kStatus, 0);
    view.riskQuestions.clear();
    MonitorSession session = Session();
    EXPECT_TRUE(ClearToErase(session, "Start Monitor", {}, {}));
    EXPECT_TRUE(view.riskQuestions.empty());
}

// The alarm count field is clamped to 0..224 before it is written. The clamped value is also
// written back into the field.
TEST_F(MonitorControlTest, StartLimitsTheAlarmCountThatReachesTheTag) {
    const struct {
        const char* page;
        int written;
    } cases[] = {{"0", 0}, {"224", 224}, {"225", 224}, {"500", 224}};  // the label's 0 to 224
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        sim.ClearCommandLog();
        Fields page = kPage;
        page[static_cast<int>(ConfigField::AlarmCount)] = c.page;
        FillPage(page, true, true, LogMode::Continuous);
        EXPECT_EQ(Start(), Outcome::Completed);
        EXPECT_EQ(WriteTo(TagBlock::kArea),
                  WriteCommand(TagBlock::kArea, EncodeAreaWord(10, c.written, 0, 0xFA)));
        EXPECT_EQ(view.fields[ConfigField::AlarmCount], std::to_string(c.written));
    }
}

// The touch limits sit around the calibration constants and are clamped to 0..4095.
TEST_F(MonitorControlTest, StartClampsTheTouchLimitsAroundTheCalibrationConstants) {
    struct Case {
        int calX, calY;
        int xHigh, xLow, yHigh, yLow;
    };
    // X uses CalX + 1500 and CalX - 3000, while Y uses CalY + 3000 and CalY - 1500. For example,
    // CalX 3001 gives 4501, clamped to 4095, and a low of 1. CalY 1094 gives 4094 and a low that
    // clamps to 0.
    const Case cases[] = {
        {2048, 2048, 3548, 0, 4095, 548}, {4095, 4095, 4095, 1095, 4095, 2595},
        {0, 0, 1500, 0, 3000, 0},         {2595, 1095, 4095, 0, 4095, 0},
        {2594, 1094, 4094, 0, 4094, 0},   {3001, 1501, 4095, 1, 4095, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "CalX " << c.calX << " CalY " << c.calY);
        // CalY goes in bits 16 to 31 and CalX in bits 0 to 15 of the calibration block.
        sim.WriteBlock(TagBlock::kCalibrationConstant, static_cast<std::uint32_t>(c.calY) << 16 |
                                                           static_cast<std::uint32_t>(c.calX));
        sim.ClearCommandLog();
        // Touch sensors only, so the capacitance limit words are written and the temperature
        // limits are not.
        FillPage(kPage, true, false, LogMode::Continuous);
        EXPECT_EQ(Start(), Outcome::Completed);
        EXPECT_EQ(WriteTo(TagBlock::kXLimit),
                  WriteCommand(TagBlock::kXLimit, EncodeCapacitanceLimitWord(c.xHigh, c.xLow)));
        EXPECT_EQ(WriteTo(TagBlock::kYLimit),
                  WriteCommand(TagBlock::kYLimit, EncodeCapacitanceLimitWord(c.yHigh, c.yLow)));
    }
}

// The stop command's argument follows the mode on the page, while the fields and mode shown
// afterwards come from the tag.
TEST_F(MonitorControlTest, StopSendsThePagesModeAndShowsTheTagsMode) {
    struct Case {
        const char* context;
        LogMode run, page;
        int argument;
    };
    const Case cases[] = {
        {"outband page, continuous tag", LogMode::Continuous, LogMode::Outband, 0x3E0A},
        {"continuous page, outband tag", LogMode::Outband, LogMode::Continuous, 0x3E08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        FillPage({"5", "7", "30.0", "10.0", "2", "40"}, true, true, c.run);
        ASSERT_EQ(Start(), Outcome::Completed);
        // The page is blanked and its mode flipped, so everything checked afterwards must come
        // from the tag.
        view.fields.fill("");
        view.logMode = c.page;
        view.temperature = false;
        sim.ClearCommandLog();
        waits.clear();
        EXPECT_EQ(Stop(), Outcome::Completed);
        // UID read, MONREG read, the stop command, then one more MONREG read to confirm the stop.
        // Nothing is written.
        EXPECT_EQ(Commands(),
                  (std::vector<std::string>{"4C12000Fn", "4C12100Bn", IcMfgCommandText(c.argument),
                                            "4C12100Bn"}));
        EXPECT_EQ(waits, std::vector<unsigned>{1000});
        EXPECT_EQ(view.status, "Logging Stopped");
        EXPECT_EQ(view.logMode, c.run);
        // A continuous run leaves the limit register 0: raw 0 is -40 C on this tag.
        const bool outband = c.run == LogMode::Outband;
        EXPECT_EQ(view.fields, (Fields{"5", "7", outband ? "30.0" : "-40.0",
                                       outband ? "10.0" : "-40.0", "2", "40"}));
        // The temperature box is set again from the tag, even though it was cleared above.
        EXPECT_TRUE(view.temperature);
        EXPECT_EQ(view.gauges.back(), 10);
    }
}

// A tag that stopped itself still reports Completed on stop. The status line says a hardware event
// occurred and the next transcript line names it.
TEST_F(MonitorControlTest, StopOfATagThatStoppedItselfNamesTheHardwareEvent) {
    struct Case {
        const char* context;
        std::function<void()> event;
        const char* notice;
    };
    const Case cases[] = {
        {"battery fault", [&] { Sim("battery fault"); },
         "Tag VBAT problem during measurements, hard stopped"},
        // 214 temperature words of four samples each are full after 856 minutes.
        {"memory full", [&] { Sim("advance 900"); }, "Tag Memory Overflow, hard stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // The battery is restored each time, so the memory-full case does not inherit the fault
        // from the first case.
        Sim("battery ok");
        FillPage(kPage, true, true, LogMode::Continuous);
        ASSERT_EQ(Start(), Outcome::Completed);
        c.event();
        // Cleared after the event, so the transcript search sees only the stop.
        transcript.clear();
        EXPECT_EQ(Stop(), Outcome::Completed);
        EXPECT_EQ(view.status, "Logging Stopped with internal hardware event");
        EXPECT_EQ(After("[page] status: Logging Stopped with internal hardware event  (shown)", 1),
                  std::vector<std::string>{c.notice});
        EXPECT_EQ(view.gauges.back(), 10);
    }
}

// The status line is built from the status word alone. In the cases, 0x...8C05 shows only "Batt
// error", with no alarm or touch count, while 0x...8405 shows "Alarm set".
TEST_F(MonitorControlTest, StatusLineNamesBatteryErrorBeforeAlarm) {
    const struct {
        std::uint32_t status;
        const char* text;
    } cases[] = {
        {0x00038005, "Started with TempAdrCount: 5 , TouchCount: 3"},
        {0x00038C05, "Started with TempAdrCount: 5 Batt error"},
        {0x00038405, "Started with TempAdrCount: 5 Alarm set, TouchCount: 3"},
        {0x00030C05, "Stopped with TempAdrCount: 5, TouchCount: 3"},
        {0xFFFF7FFF, "Stopped with TempAdrCount: 255, TouchCount: 255"},
        {0x00FF80FF, "Started with TempAdrCount: 255 , TouchCount: 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim.WriteBlock(TagBlock::kStatus, c.status);
        sim.ClearCommandLog();
        view.gauges.clear();
        // Set to the standard page to prove a status read never reloads the fields.
        view.fields = kPage;
        EXPECT_EQ(Status(), Outcome::Completed);
        EXPECT_EQ(view.status, c.text);
        EXPECT_EQ(view.gauges, (std::vector<int>{0, 3, 7, 10}));
        // A status costs a single MONREG read.
        EXPECT_EQ(Commands(), std::vector<std::string>{"4C12100Bn"});
        EXPECT_EQ(view.fields, kPage) << "the fields are left alone";
    }
}

// One failing reader operation per run, in turn: its text on the status line,
// the gauge where the sequence left it, and nothing sent after it.
struct Step {
    // Matched as a prefix, since writes carry data after the block prefix.
    const char* command;  // the failing command begins with this
    const char* text;
    // The last gauge value expected after the failure, or -1 when none was shown.
    int gauge;
};

// Declared early so that SequenceCase can hold a setup function taking the fixture.
class FailingStepTest;

// A named sequence: its entry point, the tag and page setup before each run, and the expected
// failure for each operation, in order.
struct SequenceCase {
    const char* name;
    Outcome (*run)(MonitorSession&);
    std::function<void(FailingStepTest&)> arrange;
    std::vector<Step> steps;
};

// Makes each reader operation of a sequence fail in turn and checks where the sequence stopped.
class FailingStepTest : public MonitorControlTest {
protected:
    // Step k is the k-th reader operation. The setup is run again before each k, so every run
    // starts from the same tag and page.
    void RunAll(const SequenceCase& sequence) {
        for (std::size_t k = 1; k <= sequence.steps.size(); ++k) {
            const Step& step = sequence.steps[k - 1];
            SCOPED_TRACE(::testing::Message()
                         << sequence.name << ", operation " << k << " (" << step.command << ")");
            sequence.arrange(*this);
            sim.ClearCommandLog();
            view.gauges.clear();
            // Makes the k-th operation fail for every try.
            FailOperation(static_cast<int>(k));
            MonitorSession session = Session();
            EXPECT_EQ(sequence.run(session), Outcome::Failed);
            // The failure hook is removed at once, so it cannot reach the next run or another
            // test.
            console.onOperation = nullptr;
            EXPECT_EQ(view.status, step.text);
            EXPECT_EQ(view.gauges.empty() ? -1 : view.gauges.back(), step.gauge);
            // The operations before it once each, then its ten tries, then nothing.
            const std::vector<std::string> log = Commands();
            // A failing operation is sent CReader::kMaxTries times and the sequence then stops.
            // For example, failing operation 3 leaves 2 + kMaxTries entries.
            ASSERT_EQ(log.size(), k - 1 + CReader::kMaxTries);
            // Every entry from the first try onward must be the failing command, which proves
            // nothing else followed it.
            for (std::size_t t = k - 1; t < log.size(); ++t)
                EXPECT_EQ(log[t].rfind(step.command, 0), 0u) << log[t];
        }
    }

    void Reconnect() {
        reader.Disconnect();
        closePort("COM3");
        std::string error;
        const kest::Status started = sim.Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(kSimPort, sim.DevicePath());
        ASSERT_TRUE(reader.Scan(kSimPort));
    }

    // Connects through a link that is removed at once: when the simulator then vanishes, its
    // freed terminal number may go to another test's terminal, which the library's reopen
    // must not reach.
    void ReconnectThroughAVanishingLink() {
        // The simulator is started again only if an earlier run left it stopped.
        reader.Disconnect();
        closePort("COM3");
        std::string error;
        if (!sim.IsRunning()) {
            const kest::Status started = sim.Start();
            ASSERT_TRUE(started) << started.error();
        }
        // mkdtemp fills in the six X characters in place, so the array must be writable.
        char folder[] = "/tmp/kest-vanish-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        const std::string link = std::string(folder) + "/tty";
        ASSERT_EQ(::symlink(sim.DevicePath().c_str(), link.c_str()), 0);
        com.Map(kSimPort, link);
        const bool connected = reader.Scan(kSimPort);
        ::unlink(link.c_str());
        ::rmdir(folder);
        ASSERT_TRUE(connected);
    }

    static std::vector<SequenceCase> Sequences() {
        // Calibration: six fixed operations, then three passes of write, calibrate and read, then
        // stop and a status write, for 17 operations in all.
        std::vector<Step> calibration = {
            {"4C12100Bn", "MONREG Error", 0},          {"6C1E00A03E08", "Stop CMD Error", 0},
            {"5C101An40404040", "Write CPN Error", 2}, {"5C1011n", "Write Sensor Flags Error", 3},
            {"6C1E00A03E05", "Calibration Error", 0},  {"4C12100Bn", "Read MONREG Error", 5},
        };
        for (int pass = 0; pass < 3; ++pass) {
            calibration.push_back({"5C101An", "Write CPN Error", 7});
            calibration.push_back({"6C1E00A03E05", "Calibration Error", 0});
            calibration.push_back({"4C12100Bn", "Read MONREG Error", 7});
        }
        calibration.push_back({"6C1E00A03E08", "Stop CMD Error", 8});
        calibration.push_back({"5C1010n00000000", "Stop Write Error", 9});

        return {
            {"start",
             StartFromPage,
             [](FailingStepTest& t) {
                 // A started status makes the start do a hard reset too, so that write is among
                 // the steps.
                 t.sim.WriteBlock(TagBlock::kStatus, 0x0000C000);  // started: hard reset too
                 // Outband with temperature makes the start write the limits, so that step is
                 // present as well.
                 t.FillPage(kPage, true, true, LogMode::Outband);  // and the limits
             },
             {
                 {"4C12000Fn", "Reading UID Bank - Error", 0},
                 {"4C12100Bn", "Reading MONREG Bank - Error", 1},
                 {"5C1010n", "Writing MONREG Bank - Error", 2},
                 {"5C1012n", "Writing Templimit - Error", 2},
                 {"5C1014n", "Writing Area - Error", 3},
                 {"5C1015n", "Writing Timer - Error", 4},
                 {"5C1016n", "Writing X limit - Error", 5},
                 {"5C1017n", "Writing Y limit - Error", 5},
                 {"5C1018n", "Writing X Norm - Error", 6},
                 {"5C1019n", "Writing Y Norm - Error", 6},
                 {"5C1011n", "Writing ExtSense Flags - Error", 7},
                 {"5C10FFn", "Writing Actual Date - Error", 8},
                 {"6C1E00A03E06", "Start ICMfg CMD - Error", 9},
                 {"4C12100Bn", "Reading MONREG Bank - Error", 9},
             }},
            {"stop",
             StopFromPage,
             [](FailingStepTest& t) { t.FillPage(kPage, true, true, LogMode::Continuous); },
             {
                 {"4C12000Fn", "Reading UID Bank - Error", 0},
                 {"4C12100Bn", "Reading MONREG Bank - Error", 1},
                 {"6C1E00A03E08", "Stop ICMfg CMD - Error", 2},
                 {"4C12100Bn", "Reading MONREG Bank - Error", 5},
             }},
            {"status",
             StatusFromPage,
             [](FailingStepTest&) {},
             {{"4C12100Bn", "Reading MONREG Bank - Error", 0}}},
            {"calibration", CalibrateFromPage,
             [](FailingStepTest& t) { t.FillPage(kPage, true, false, LogMode::Continuous); },
             calibration},
        };
    }
};

TEST_F(FailingStepTest, EveryFailingStepEndsTheSequenceWithItsText) {
    for (const SequenceCase& sequence : Sequences()) RunAll(sequence);
}

TEST_F(FailingStepTest, AReaderThatVanishesEndsTheSequenceAtThatStep) {
    // The middle operation of each sequence.
    for (const SequenceCase& sequence : Sequences()) {
        // Middle operation: 7 of the start's 14 (the X limit write), 2 of the stop's 4, 1 of the
        // status's 1, and 9 of the calibration's 17.
        const std::size_t k = (sequence.steps.size() + 1) / 2;
        SCOPED_TRACE(::testing::Message() << sequence.name << ", operation " << k);
        ReconnectThroughAVanishingLink();
        sequence.arrange(*this);
        sim.ClearCommandLog();
        // The second argument makes operation k fail by having the reader vanish, not by a plain
        // error reply.
        FailOperation(static_cast<int>(k), true);
        MonitorSession session = Session();
        EXPECT_EQ(sequence.run(session), Outcome::Failed);
        console.onOperation = nullptr;
        EXPECT_EQ(view.status, sequence.steps[k - 1].text);
        // Unlike a plain failure, no try of the failing operation is logged, only the k - 1
        // operations before it.
        EXPECT_EQ(Commands().size(), k - 1) << "nothing reached the tag after it vanished";
    }
}

// Every sequence stops at the missing reader before touching the view, apart from the one status
// line, and before sending or waiting.
TEST_F(MonitorControlTest, WithoutAReaderOnlyNoReaderConnectedIsShown) {
    const struct {
        const char* name;
        Outcome (*run)(MonitorSession&);
    } cases[] = {{"start", StartFromPage},
                 {"stop", StopFromPage},
                 {"status", StatusFromPage},
                 {"calibration", CalibrateFromPage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.statuses.clear();
        view.gauges.clear();
        // Marker values that no sequence would write, so any change to the fields shows.
        view.fields = {"a", "b", "c", "d", "e", "f"};
        MonitorSession session = Session(false);
        EXPECT_EQ(c.run(session), Outcome::NotConnected);
        // Checks the whole list of statuses shown, so exactly one status line was shown.
        EXPECT_EQ(view.statuses, std::vector<std::string>{"No Reader connected"});
        EXPECT_TRUE(view.gauges.empty());
        EXPECT_EQ(view.graphClears, 0);
        EXPECT_EQ(view.fields, (Fields{"a", "b", "c", "d", "e", "f"}));
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(waits.empty());
    }
}

}  // namespace
}  // namespace kest::monitor::test
