// Calibration against the simulated tag: the whole run from saturated
// sensors, and the loop's decisions for readings the test dictates.
#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "monitor/Calibration.h"
#include "monitor/MonitorControl.h"

namespace kest::monitor::test {
namespace {

// Fixture over SimBench whose helpers recount, from the simulator's command log returned by
// Commands(), what one calibration run sent to the tag.
class CalibrationTest : public SimBench {
protected:
    Outcome Calibrate() {
        // A fresh session each call, so every run starts from what the page and the simulator hold
        // at that moment.
        MonitorSession session = Session();
        return CalibrateFromPage(session);
    }

    // The CPN words written, in order.
    std::vector<CpnFields> CpnWritten() const {
        std::vector<CpnFields> words;
        for (const std::string& command : Commands()) {
            // rfind at position 0 is a prefix test: only commands beginning with "5C101An" are
            // taken as CPN writes, and every other command is skipped.
            if (command.rfind("5C101An", 0) != 0) continue;
            std::uint32_t word = 0;
            // The word follows the seven-character prefix as four hex pairs, least significant
            // byte first: text "12345678" after the prefix builds 0x78563412, pair b at offset 7 +
            // 2b shifted left by 8b.
            for (int byte = 0; byte < 4; ++byte)
                word |= static_cast<std::uint32_t>(
                            std::stoul(command.substr(7 + 2 * byte, 2), nullptr, 16))
                        << (8 * byte);
            words.push_back(DecodeCpnWord(word));
        }
        return words;
    }

    // Only commands exactly equal to the calibrate command's text count, so this is the number of
    // calibration passes the run made.
    int CalibrationCommands() const {
        int n = 0;
        for (const std::string& command : Commands())
            if (command == IcMfgCommandText(IcMfg::kCalibrateArgument)) ++n;
        return n;
    }
};

TEST_F(CalibrationTest, SaturatedSensorsRunOfRecord) {
    FillPage({"0", "255", "5.0", "-5.0", "0", "20"}, true, false, LogMode::Continuous);
    EXPECT_EQ(Calibrate(), Outcome::Completed);
    EXPECT_EQ(view.status, "Calibration completed successfully");
    EXPECT_EQ(view.gauge, 10);
    // Two coarse passes (the second confirms), one fine pass.
    EXPECT_EQ(CalibrationCommands(), 4);
    EXPECT_EQ(waits, std::vector<unsigned>(6, 2000));

    // Expected CPN block: the reset word with only the +X step at 20 and the -Y step at 14
    // changed; the tag and the decoded state must both agree with it.
    CpnFields trimmed = DecodeCpnWord(kCpnResetWord);
    trimmed.positiveX.step = 20;
    trimmed.negativeY.step = 14;
    EXPECT_EQ(sim.ReadBlock(TagBlock::kCpn), EncodeCpnWord(trimmed));
    EXPECT_EQ(state.calX, 2148);
    EXPECT_EQ(state.calY, 1968);
    EXPECT_EQ(state.cpn.positiveX.step, 20);
    EXPECT_EQ(state.cpn.negativeY.step, 14);
    EXPECT_EQ(sim.ReadBlock(TagBlock::kStatus), 0u);
    EXPECT_EQ(sim.ReadBlock(TagBlock::kExtSenseFlags), 0x000A0306u);
    // Taken before the status query below, so the recorded transcript holds the calibration alone.
    const std::string ofRecord = Transcript();

    // The tag is left stopped and cleared.
    MonitorSession session = Session();
    EXPECT_EQ(GetMonitorStatus(session), Outcome::Completed);
    EXPECT_EQ(view.status, "Stopped with TempAdrCount: 0, TouchCount: 0");

    ExpectTranscriptOfRecord(
        "calibration.txt",
        "Calibration of a fresh tag: X reads 4095 and Y 0 before any compensation", ofRecord);
}

TEST_F(CalibrationTest, TheLoopFollowsTheReadingsAndGivesUpAtItsBound) {
    struct Case {
        const char* context;
        std::vector<std::pair<int, int>> readings;  // X, Y after each calibration; the last repeats
        bool clearStartMon;                         // the tag does not confirm its calibrations
        int calibrations;
        std::array<int, 4> steps;  // +X, -X, +Y, -Y on the tag at the end
        const char* text;
        Outcome::Kind outcome;
    };
    // Each case drives the loop only through the readings the hook below writes; the outcome, the
    // pass count, the final steps and the status text are then checked against the case.
    const Case cases[] = {
        {"centred at once: no further pass",
         {{2048, 2000}},
         false,
         1,
         {0, 0, 0, 0},
         "Calibration completed successfully",
         Outcome::Completed},
        {"the band's edges are in",
         {{1868, 2228}},
         false,
         1,
         {0, 0, 0, 0},
         "Calibration completed successfully",
         Outcome::Completed},
        {"one count below the band",
         {{1867, 2048}, {2048, 2048}},
         false,
         2,
         {0, 1, 0, 0},
         "Calibration completed successfully",
         Outcome::Completed},
        {"one count above the band",
         {{2048, 2229}, {2048, 2048}},
         false,
         2,
         {0, 0, 1, 0},
         "Calibration completed successfully",
         Outcome::Completed},
        {"2500: 0.452 pF, two steps",
         {{2500, 2048}, {2048, 2048}},
         false,
         2,
         {2, 0, 0, 0},
         "Calibration completed successfully",
         Outcome::Completed},
        {"Y at 0, then in range: one more coarse pass",
         {{2048, 0}, {2048, 1000}, {2048, 2048}},
         false,
         3,
         {0, 0, 0, 11},
         "Calibration completed successfully",
         Outcome::Completed},
        {"X saturated for good: 11, 22, 33, 44, 55 steps, never 66",
         {{4095, 2048}},
         false,
         6,
         {55, 0, 0, 0},
         "Calibration Error",
         Outcome::Failed},
        {"X creeping 252 counts above the middle: the pass limit",
         {{2300, 2048}},
         false,
         1 + kCalibrationPassLimit,
         {22, 0, 0, 0},
         "Calibration Error",
         Outcome::Failed},
        {"STARTMON clear after the loops",
         {{2048, 2048}},
         true,
         1,
         {0, 0, 0, 0},
         "Calibration Error",
         Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // The fixture's simulator is shared by all cases, so its log is cleared to keep the
        // command counts and CPN words per case.
        sim.ClearCommandLog();
        // Index into c.readings; std::min keeps returning the last reading once the list is used
        // up, so a one-entry list repeats for every pass.
        std::size_t next = 0;
        // The readings the tag "measured" are in place before the program reads them.
        onWait = [&](unsigned) {
            const std::vector<std::string> log = Commands();
            // Acts only when the last command was a calibrate, so waits after any other command
            // leave the constant as it is.
            if (log.empty() || log.back() != IcMfgCommandText(IcMfg::kCalibrateArgument)) return;
            const auto [x, y] = c.readings[std::min(next++, c.readings.size() - 1)];
            // Y goes in the upper 16 bits and X in the lower: the reading (1867, 2048) writes
            // 0x0800074B.
            sim.WriteBlock(TagBlock::kCalibrationConstant,
                           static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x));
            // Clearing the status block after each calibration is how a case makes the tag
            // withhold its confirmation.
            if (c.clearStartMon) sim.WriteBlock(TagBlock::kStatus, 0);
        };
        FillPage({"0", "1", "5.0", "-5.0", "0", "20"}, true, true, LogMode::Continuous);

        EXPECT_EQ(Calibrate(), c.outcome);
        // The hook captures c and next by reference, so it is cleared before they go out of scope
        // at the end of the iteration.
        onWait = nullptr;
        EXPECT_EQ(view.status, c.text);
        EXPECT_EQ(view.gauge, 10);
        EXPECT_EQ(CalibrationCommands(), c.calibrations);

        const std::vector<CpnFields> written = CpnWritten();
        // Every case expects at least one CPN write; the last one written is compared below.
        ASSERT_FALSE(written.empty());
        const CpnFields& last = written.back();
        EXPECT_EQ((std::array<int, 4>{last.positiveX.step, last.negativeX.step, last.positiveY.step,
                                      last.negativeY.step}),
                  c.steps);
        // Compared through the encoding, so every field of the state's CPN must match what was
        // written last.
        EXPECT_EQ(EncodeCpnWord(state.cpn), EncodeCpnWord(last))
            << "the state holds what the tag holds";
        // Steps only grow, and none ever wrapped past 63.
        for (std::size_t i = 1; i < written.size(); ++i) {
            EXPECT_GE(written[i].positiveX.step, written[i - 1].positiveX.step);
            EXPECT_GE(written[i].negativeY.step, written[i - 1].negativeY.step);
        }
        // Given up or not, the tag ends stopped with its status register cleared.
        const std::vector<std::string> log = Commands();
        ASSERT_GE(log.size(), 2u);
        // Whatever the outcome, the run must end with exactly these two commands: the stop, then a
        // status write of 0.
        EXPECT_EQ(log[log.size() - 2], IcMfgCommandText(IcMfg::StopArgument(false)));
        EXPECT_EQ(log.back(), WriteCommand(TagBlock::kStatus, 0));
    }
}

}  // namespace
}  // namespace kest::monitor::test
