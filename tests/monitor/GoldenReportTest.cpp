// The screen report, the saved report and the memory dump of simulated runs, byte for
// byte against files in tests/monitor/golden/. The files are a format other tools read:
// CR LF, the Latin-1 degree sign, tabs, padding and the case of hex digits all count.
//
// After a deliberate change of the format, regenerate with KEST_UPDATE_GOLDEN=1 and check
// every changed line against the row tables before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ReadBackBench.h"
#include "TextLines.h"
#include "monitor/model/Report.h"

namespace {

using namespace kest::monitor;
using kest::test::Lines;
using kest::test::ReadFileBytes;

using kest::test::kStartDate;

class GoldenReports : public kest::test::ReadBackBench {
protected:
    void SetUp() override {
        ReadBackBench::SetUp();
        StartBench();
    }

    // Produces the three texts of the tag as it is now and checks them against the files.
    void Check(const std::string& name) {
        GetMonitorResults(results);
        const std::string screen = resultsView.report;

        view.chosenFile = Path("saved.txt");
        ReadMonitorData(results);
        ASSERT_TRUE(view.errors.empty());
        std::string saved = ReadFileBytes(Path("saved.txt"));
        if (view.saveRequests.empty()) {  // nothing logged: no file offered, the same rows
            saved = BuildReport(
                {image, state, kest::test::kFixedNow, "TMX7450 Touch Sensor Monitor", "1.0"},
                kSavedReport);
        }
        const std::string dump = ReadFileBytes(results.dumpPath);

        const char* update = std::getenv("KEST_UPDATE_GOLDEN");
        for (const auto& [kind, text] :
             {std::pair<const char*, const std::string&>{"screen", screen},
              {"saved", saved},
              {"dump", dump}}) {
            const std::string file =
                std::string(KEST_GOLDEN_DIR) + "/" + name + "." + kind + ".txt";
            SCOPED_TRACE(file);
            if (update && std::string(update) == "1") {
                std::ofstream(file, std::ios::binary) << text;
                continue;
            }
            const std::string expected = ReadFileBytes(file);
            ASSERT_FALSE(expected.empty()) << "missing; generate with KEST_UPDATE_GOLDEN=1";
            const std::vector<std::string> want = Lines(expected), got = Lines(text);
            for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
                ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
            EXPECT_EQ(got.size(), want.size());
            EXPECT_EQ(text, expected);
        }
    }
};

TEST_F(GoldenReports, ContinuousRunWithTouches) {
    ExtSenseFields flags;
    flags.temperatureOn = flags.xOn = flags.yOn = flags.interruptMode = true;
    flags.xDifferential = flags.yDifferential = true;
    flags.interruptTimer = 10;
    Sim("temp 22");
    Start(false, flags, 5, 10, 3);
    Sim("advance 28");
    Sim("touch x");
    Sim("advance 12");
    Sim("temp 30.5");
    Sim("advance 15");
    Sim("touch y");
    Sim("advance 40");
    Sim("temp 18.25");
    Sim("advance 30");
    Stop(false);
    Check("continuous");
}

TEST_F(GoldenReports, OutbandRunAcrossTheWrapOfTheIntervalIndex) {
    OutbandRunAcrossTheWrap();
    Check("outband");
}

TEST_F(GoldenReports, XSensorOnlyWithYOff) {
    ExtSenseFields flags;
    flags.temperatureOn = flags.xOn = flags.interruptMode = true;  // X single ended, Y off
    flags.interruptTimer = 10;
    Sim("temp -5.5");
    Start(false, flags, 0, 5, 20);
    Sim("advance 7");
    Sim("touch x");
    Sim("advance 9");
    Sim("touch y");  // Y off: no event
    Sim("advance 7");
    Sim("touch x on 2.5");
    Sim("advance 7");
    Sim("touch x off");
    Stop(false);
    Check("y_off");
}

TEST_F(GoldenReports, NothingLogged) {
    ExtSenseFields flags;
    flags.temperatureOn = flags.xOn = flags.yOn = flags.interruptMode = true;
    flags.interruptTimer = 10;
    Start(false, flags, 60, 1, 20);
    Sim("advance 10");  // still waiting out the startup time
    Stop(false);
    Check("nothing_logged");
}

// Registers as no start writes them: U = 40 (a MONDAT of 14 blocks), A = 4, and a
// TempAdrCount of 20, so the last temperature words lie past MONDAT (in USER blocks,
// never read as MONDAT) and read as 0; touch events without a usable X or Y value;
// normalisation and compensation set; started, active, alarm.
TEST_F(GoldenReports, TempAdrCountAboveTheMondatSize) {
    CalibratedSensors();
    sim->WriteBlock(0x10, 0x0003C400 | 20);
    ExtSenseFields flags;
    flags.temperatureOn = flags.xOn = flags.yOn = flags.interruptMode = true;
    flags.interruptAverage = 2;
    flags.interruptTimer = 10;
    sim->WriteBlock(0x11, EncodeExtSenseFlagsWord(flags, 0));
    sim->WriteBlock(0x12, EncodeTemperatureLimitWord(140, 100, 0x1234).value());
    sim->WriteBlock(0x14, EncodeAreaWord(4, 12, 1, 40));
    sim->WriteBlock(0x15, EncodeTimerWord(0, 3));
    sim->WriteBlock(0x18, EncodeNormalisationWord(2, 16));
    sim->WriteBlock(0x1C, 0x00000A00);  // X raw 0: no X value
    sim->WriteBlock(0x1D, 0x01027BF6);
    sim->WriteBlock(0x1E, 0x05000086);  // Y raw 0: no Y value
    for (int i = 0; i < 10; ++i) sim->WriteBlock(0x20 + i, 0x7C7D7E7Fu - 0x01010101u * i);
    for (int b = 0x2A; b < 0xFF; ++b) sim->WriteBlock(b, 0xEEEEEEEE);  // USER, not MONDAT
    sim->WriteBlock(0xFF, kStartDate);
    Check("count_above_mondat");
}

}  // namespace
