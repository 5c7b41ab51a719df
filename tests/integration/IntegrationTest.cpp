// The whole road from the program's reader object to the tag and back: CReader talks through
// KestLib over a pseudo-terminal to the in-process simulator, the register words it writes are
// built by the memory-map encoders, and what it reads back is decoded by the memory-map
// decoders. These tests catch disagreements between the tag and the program's reading of it
// (bit positions, status bits, record layouts, calibration readings) that the unit tests of
// each side cannot see.
#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "monitor/model/MonitorState.h"
#include "monitor/Sequence.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/RecordingSink.h"

using namespace kest::monitor;
using kest::reader::ConsoleSink;
using kest::reader::CReader;

namespace {

constexpr unsigned kSimPort = 3;
// Per-byte wait of the library: far below the product's 6000 ms, so that the two injected faults
// that end in a time-out cost little, yet roomy for a loaded machine.
constexpr unsigned kShortTimeoutMs = 1000;

// What the "Sensor Monitor" page hands to a start.
struct RunSettings {
    bool outband = false;
    bool temperature = true;
    bool touchSensors = false;
    int startupTime = 0;
    int interval = 1;
    int av = 0;
    int alarmCount = 20;
    double highLimitC = 30.0;
    double lowLimitC = 10.0;
    std::uint32_t startDate = 29000000;
};

// The command text a block write sends, as the simulator logs it.
std::string WriteCommandText(int block, std::uint32_t word) {
    char text[32];
    std::snprintf(text, sizeof text, "5C10%02Xn%02X%02X%02X%02X", block, word & 0xFF,
                  (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24);
    return text;
}

// Raw temperature byte k of a continuous-mode word.
int ContinuousRaw(std::uint32_t word, int k) { return static_cast<int>((word >> (8 * k)) & 0xFF); }

class TagBench : public ::testing::Test {
protected:
    void SetUp() override {
        // No COM name may reach a real serial device: all point nowhere, COM3 at the simulator.
        com.MapAllAway();
        sim = std::make_unique<kest::sim::Simulator>();  // QRC reader, fresh tag at 22 °C, frozen
                                                         // clock
        std::string error;
        const kest::Status started = sim->Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(kSimPort, sim->DevicePath());
        reader.SetRequestTimeout(kShortTimeoutMs);
        reader.SetDelayFunction([](unsigned) {});
        ASSERT_TRUE(reader.Scan(kSimPort));
        sim->ClearCommandLog();
    }

    void TearDown() override {
        reader.Disconnect();
        closePort(("COM" + std::to_string(kSimPort)).c_str());
        if (sim) sim->Stop();
    }

    void ReadUid() {
        EXPECT_TRUE(
            reader.ReadBlocks(image.uid.data(), TagBlock::kUidFirst, TagBlock::kUidCount).Ok());
    }
    void ReadMonreg() {
        EXPECT_TRUE(
            reader.ReadBlocks(image.monreg.data(), TagBlock::kMonregFirst, TagBlock::kMonregCount)
                .Ok());
    }
    void ReadStatus() {
        ReadMonreg();
        DecodeStatusRegister(image, state);
    }
    void Write(int block, std::uint32_t word) {
        EXPECT_TRUE(reader.WriteBlock(static_cast<std::uint8_t>(block), word).Ok())
            << "block " << block;
    }
    void Command(int argument) {
        std::string out;
        EXPECT_TRUE(reader
                        .IcMfgCommand(out, static_cast<std::uint8_t>(IcMfg::kCommandCode),
                                      static_cast<std::uint16_t>(argument))
                        .Ok())
            << std::hex << argument;
    }
    void Sim(const std::string& command) {
        const std::string answer = sim->Control(command);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << command << " -> " << answer;
    }

    // The result views' read of the whole memory (without the dump): UID, MONREG, the USER
    // bank from U + 2, and MONDAT only as far as the touch area and the temperature words in use.
    void ReadAllBanks() {
        image.Clear();
        ReadUid();
        ReadMonreg();
        DecodeMonitorState(image, BankSizesFor(reader), state);
        const BankLayout layout = BankLayoutFromU(state.area.u);
        EXPECT_TRUE(reader
                        .ReadBlocks(image.user.data(), static_cast<std::uint8_t>(layout.userFirst),
                                    state.userSize)
                        .Ok());
        const int mondatCount =
            std::min(state.mondatSize, state.status.tempAdrCount + state.area.a);
        EXPECT_TRUE(
            reader.ReadBlocks(image.mondat.data(), TagBlock::kMondatFirst, mondatCount).Ok());
    }

    // The start sequence: hard reset of a started tag, the registers the page configures, the
    // start date, the start command, and the registers read back and decoded.
    void StartRun(const RunSettings& s) {
        ReadUid();
        ReadMonreg();
        const TemperatureScale scale =
            TemperatureScaleFromUidWord(image.UidWord(TagBlock::kUidTemperature));
        const CalibrationConstants cal =
            DecodeCalibrationWord(image.Register(TagBlock::kCalibrationConstant));
        const std::uint32_t status = image.Register(TagBlock::kStatus);
        if (DecodeStatusWord(status).started) Write(TagBlock::kStatus, HardResetStatusWord(status));
        if (s.temperature && s.outband) {
            Write(TagBlock::kTemperatureLimit,
                  EncodeTemperatureLimitWord(TemperatureCelsiusToRaw(s.highLimitC, scale),
                                             TemperatureCelsiusToRaw(s.lowLimitC, scale),
                                             image.Register(TagBlock::kTemperatureLimit))
                      .value());
        }
        Write(TagBlock::kArea, EncodeAreaWord(kStartInterruptArea, StartAlarmCount(s.alarmCount),
                                              s.av, TagBlock::kStandardU));
        Write(TagBlock::kTimer, EncodeTimerWord(s.startupTime, s.interval));
        Write(TagBlock::kXLimit,
              EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultXHighLimitPf, cal.calX),
                                         CapacitancePfToRaw(kDefaultXLowLimitPf, cal.calX)));
        Write(TagBlock::kYLimit,
              EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultYHighLimitPf, cal.calY),
                                         CapacitancePfToRaw(kDefaultYLowLimitPf, cal.calY)));
        Write(TagBlock::kXNormalisation, kDefaultNormalisationWord);
        Write(TagBlock::kYNormalisation, kDefaultNormalisationWord);
        ExtSenseFields flags;
        flags.touchOnly = !s.temperature && s.touchSensors;
        flags.interruptTimer = 10;
        flags.xDifferential = flags.yDifferential = true;
        flags.interruptMode = s.touchSensors;
        flags.xOn = flags.yOn = true;
        flags.temperatureOn = s.temperature;
        Write(TagBlock::kExtSenseFlags,
              EncodeExtSenseFlagsWord(flags, image.Register(TagBlock::kExtSenseFlags)));
        Write(TagBlock::kStartDate, s.startDate);
        Command(IcMfg::StartArgument(s.outband));
        ReadMonreg();
        DecodeMonitorState(image, BankSizesFor(reader), state);
    }

    struct CalibrationRun {
        int firstX = -1, firstY = -1;  // readings of the first calibration, before any compensation
        int passes = 0;                // calibrations after the first
        bool startedAfterLoops = false;
    };

    // The compensate-calibrate-read loop: leave saturation in 2 pF steps, then centre both
    // readings on 2048 within 180 counts; the tag ends stopped with its status register 0.
    CalibrationRun Calibrate() {
        constexpr int kMaxPasses = 20;
        CalibrationRun run;
        ReadMonreg();
        Command(IcMfg::StopArgument(false));
        Write(TagBlock::kCpn, kCpnResetWord);
        CpnFields cpn = DecodeCpnWord(kCpnResetWord);
        ExtSenseFields flags;
        flags.xOn = flags.yOn = flags.xDifferential = flags.yDifferential = true;
        flags.interruptTimer = 10;
        Write(TagBlock::kExtSenseFlags,
              EncodeExtSenseFlagsWord(flags, image.Register(TagBlock::kExtSenseFlags)));

        auto measure = [&] {
            Command(IcMfg::kCalibrateArgument);
            ReadMonreg();
            DecodeCalibrationConstants(image, state);
        };
        auto pass = [&] {
            ++run.passes;
            Write(TagBlock::kCpn, EncodeCpnWord(cpn));
            measure();
        };
        auto add = [](Compensation& c, double pf) {
            c.pf += pf;
            c.step = CpnPfToStep(c.pf);
        };
        measure();
        run.firstX = state.calX;
        run.firstY = state.calY;

        auto leaveSaturation = [&](int reading, bool& done, Compensation& positive,
                                   Compensation& negative) {
            if (done) return;
            if (reading == kCapacitanceRawMax)
                add(positive, 2.0);
            else if (reading == 0)
                add(negative, 2.0);
            else
                done = true;
        };
        auto saturated = [](int v) { return v == 0 || v == kCapacitanceRawMax; };
        bool xDone = !saturated(state.calX), yDone = !saturated(state.calY);
        while (!(xDone && yDone) && run.passes < kMaxPasses) {
            leaveSaturation(state.calX, xDone, cpn.positiveX, cpn.negativeX);
            leaveSaturation(state.calY, yDone, cpn.positiveY, cpn.negativeY);
            pass();
        }

        auto centre = [&](int reading, bool& done, Compensation& positive, Compensation& negative) {
            if (done || (reading >= 2048 - 180 && reading <= 2048 + 180))
                done = true;
            else if (reading > 2047)
                add(positive, (reading - 2048) / 1000.0);
            else
                add(negative, (2048 - reading) / 1000.0);
        };
        xDone = yDone = false;
        while (run.passes < kMaxPasses) {
            centre(state.calX, xDone, cpn.positiveX, cpn.negativeX);
            centre(state.calY, yDone, cpn.positiveY, cpn.negativeY);
            if (xDone && yDone) break;
            pass();
            xDone = yDone = false;
        }

        DecodeStatusRegister(image, state);
        run.startedAfterLoops = state.status.started;
        Command(IcMfg::StopArgument(false));
        Write(TagBlock::kStatus, 0);
        return run;
    }

    kest::test::ComMapping com;
    std::unique_ptr<kest::sim::Simulator> sim;
    kest::test::RecordingSink console;
    CReader reader{&console};
    TagMemoryImage image;
    MonitorState state;
};

TEST_F(TagBench, FreshTagIdentifiesItselfAlikeInInventoryAndUidBank) {
    std::string inventory;
    ASSERT_TRUE(reader.TagInventory(inventory).Ok());
    ReadAllBanks();
    ASSERT_FALSE(HasFailure());

    // The inventory text, cut as the inventory page cuts it, names the same tag as the UID bank.
    const TagIdentity id = DecodeTagIdentity(image);
    ASSERT_EQ(inventory.size(), 29u) << inventory;
    std::string uid = inventory.substr(6);
    uid.erase(std::remove(uid.begin(), uid.end(), ' '), uid.end());
    EXPECT_EQ(uid, id.uidText);
    EXPECT_EQ(std::stoi(inventory.substr(0, 2), nullptr, 16), id.afi);
    EXPECT_EQ(id.manufacturer, kTagManufacturerCode);
    EXPECT_EQ(id.uidText.substr(2, 2), "3E");  // the manufacturer byte is part of the UID

    // Slope and offset bytes give a usable scale, and a fresh tag is stopped with nothing logged
    // in the standard layout.
    EXPECT_DOUBLE_EQ(state.temperature.slope, 0.5);
    EXPECT_DOUBLE_EQ(state.temperature.offset, 40.0);
    EXPECT_FALSE(state.status.started);
    EXPECT_EQ(state.status.tempAdrCount, 0);
    EXPECT_EQ(state.status.touchCount, 0);
    EXPECT_EQ(state.area.u, TagBlock::kStandardU);
    EXPECT_EQ(state.mondatSize, 224);
    EXPECT_EQ(state.userSize, 4);
    EXPECT_EQ(state.xNormalisation.factor, 1);
    const std::vector<std::string> log = sim->CommandLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "4C12FC03n");  // USER: blocks 0xFC..0xFF
    EXPECT_EQ(log.back(), "4C121C09n");           // MONDAT: the ten touch words only
}

TEST_F(TagBench, CalibrationConvergesFromSaturationAndLeavesTheTagStopped) {
    const CalibrationRun run = Calibrate();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(run.firstX, kCapacitanceRawMax);  // uncompensated: X above the range, Y below it
    EXPECT_EQ(run.firstY, 0);
    EXPECT_LE(run.passes, 4);
    EXPECT_TRUE(run.startedAfterLoops);  // the tag marks a calibration run with STARTMON

    ReadAllBanks();
    EXPECT_GE(state.calX, 1868);
    EXPECT_LE(state.calX, 2228);
    EXPECT_GE(state.calY, 1868);
    EXPECT_LE(state.calY, 2228);
    // Only the directions that move each reading towards the middle carry steps.
    EXPECT_GT(state.cpn.positiveX.step, 0);
    EXPECT_EQ(state.cpn.negativeX.step, 0);
    EXPECT_EQ(state.cpn.positiveY.step, 0);
    EXPECT_GT(state.cpn.negativeY.step, 0);
    EXPECT_TRUE(state.cpn.positiveX.enable && state.cpn.negativeX.enable &&
                state.cpn.positiveY.enable && state.cpn.negativeY.enable);
    // Stopped and cleared: the status reads as "Stopped with ... 0, ... 0".
    EXPECT_EQ(image.Register(TagBlock::kStatus), 0u);
    EXPECT_FALSE(state.status.started);
    EXPECT_EQ(state.status.tempAdrCount, 0);
    EXPECT_EQ(state.status.touchCount, 0);
    EXPECT_TRUE(state.extSense.xOn && state.extSense.yOn && state.extSense.xDifferential &&
                state.extSense.yDifferential);
    EXPECT_FALSE(state.extSense.temperatureOn || state.extSense.interruptMode ||
                 state.extSense.touchOnly);
    EXPECT_EQ(state.extSense.interruptTimer, 10);
}

TEST_F(TagBench, ContinuousRunWithATouchReadsBackAsLogged) {
    Calibrate();
    RunSettings settings;
    settings.touchSensors = true;
    settings.startupTime = 5;
    settings.interval = 10;
    settings.alarmCount = 1;
    StartRun(settings);
    ASSERT_FALSE(HasFailure());

    // Started, waiting out the startup time; the configuration reads back as written.
    EXPECT_TRUE(state.status.started);
    EXPECT_FALSE(state.status.active);
    EXPECT_FALSE(state.status.outband);
    EXPECT_EQ(state.timer.startupTime, 5);
    EXPECT_EQ(state.timer.interval, 10);
    EXPECT_EQ(state.area.a, kStartInterruptArea);
    EXPECT_EQ(state.area.alarmCount, 1);
    EXPECT_TRUE(state.extSense.temperatureOn && state.extSense.interruptMode);
    EXPECT_FALSE(state.extSense.touchOnly);
    EXPECT_EQ(state.xLimits.high.raw, state.calX + 1500);
    EXPECT_NEAR(state.xLimits.high.pf, 1.5, 1e-9);
    EXPECT_EQ(state.xLimits.low.raw, 0);  // CalX - 3000 is below the range
    EXPECT_EQ(state.yLimits.high.raw, kCapacitanceRawMax);
    EXPECT_NEAR(state.yLimits.low.pf, -1.5, 1e-9);

    // Samples at minutes 5, 15, 25, 35 at 22 °C, then 45 ... 95 at 30.5 °C; X touched at
    // minute 28 (interval 2 of monitoring, minute 3 within it).
    Sim("advance 28");
    Sim("touch x");
    Sim("advance 12");
    Sim("temp 30.5");
    Sim("advance 60");

    ReadStatus();
    EXPECT_TRUE(state.status.started);
    EXPECT_TRUE(state.status.active);
    EXPECT_TRUE(state.status.interruptFlag);
    EXPECT_TRUE(state.status.alarm);  // two words exceed the alarm count of 1
    EXPECT_FALSE(state.status.batteryError || state.status.memoryOverflow);
    EXPECT_EQ(state.status.tempAdrCount, 2);
    EXPECT_EQ(state.status.touchCount, 1);

    // The stop argument follows the page's "Log Mode", not the tag: the outband stop also ends a
    // continuous run, and the status still shows the run's real mode.
    Command(IcMfg::StopArgument(true));
    ReadStatus();
    EXPECT_FALSE(state.status.started);
    EXPECT_FALSE(state.status.active);
    EXPECT_FALSE(state.status.outband);
    EXPECT_EQ(state.status.tempAdrCount, 3);  // the half-filled word went to memory

    ReadAllBanks();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(sim->CommandLog().back(), "4C121C0Cn");  // 10 touch words + 3 temperature words
    EXPECT_EQ(image.MondatWord(0), 0x02037BF6u);
    for (int j = 1; j < 10; ++j) EXPECT_EQ(image.MondatWord(j), 0u) << "touch word " << j;
    EXPECT_EQ(image.MondatWord(10), 0x7C7C7C7Cu);
    EXPECT_EQ(image.MondatWord(11), 0x8D8D8D8Du);
    EXPECT_EQ(image.MondatWord(12), 0x00008D8Du);
    EXPECT_EQ(image.MondatWord(13), 0u);  // not read

    // Temperature word i holds samples 4i..4i+3, dated startup + sample x interval.
    for (int sample = 0; sample < 10; ++sample) {
        SCOPED_TRACE(sample);
        const int raw = ContinuousRaw(image.MondatWord(state.area.a + sample / 4), sample % 4);
        const int minute = state.timer.startupTime + sample * state.timer.interval;
        EXPECT_EQ(minute, 5 + 10 * sample);
        EXPECT_DOUBLE_EQ(TemperatureRawToCelsius(raw, state.temperature), sample < 4 ? 22.0 : 30.5);
    }

    // The touch event dates to minute 28 and shows the finger's 1.8 pF on X (within the 16 fF
    // the stored byte keeps) and nothing on Y.
    const std::uint32_t event = image.MondatWord(0);
    const int minute = state.timer.startupTime + state.timer.interval * int(event >> 24) +
                       int((event >> 16) & 0xFF);
    EXPECT_EQ(minute, 28);
    const int xn =
        (int(event & 0xFF) * 16 - state.xNormalisation.offset) / state.xNormalisation.factor;
    const int yn =
        (int((event >> 8) & 0xFF) * 16 - state.yNormalisation.offset) / state.yNormalisation.factor;
    EXPECT_NEAR((xn - state.calX) * 0.001, 1.8, 0.016);
    EXPECT_NEAR((yn - state.calY) * 0.001, 0.0, 0.016);

    ASSERT_TRUE(image.StartDate(state.userSize).has_value());
    EXPECT_EQ(*image.StartDate(state.userSize), settings.startDate);
}

TEST_F(TagBench, OutbandRunKeepsOnlyOutOfLimitSamplesWithTheirIntervalIndex) {
    sim->WriteBlock(TagBlock::kTemperatureLimit, 0x0000BEEF);  // bits the program must keep
    RunSettings settings;
    settings.outband = true;
    StartRun(settings);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(state.status.started);
    EXPECT_TRUE(state.status.active);  // startup time 0
    EXPECT_TRUE(state.status.outband);
    EXPECT_EQ(sim->ReadBlock(TagBlock::kTemperatureLimit), 0x8C64BEEFu);  // raw 140 and 100
    EXPECT_DOUBLE_EQ(state.temperatureHighLimit, 30.0);
    EXPECT_DOUBLE_EQ(state.temperatureLowLimit, 10.0);

    // One sample a minute; each change comes half a minute before a sample.
    Sim("advance 150s");
    Sim("temp 35");  // samples 3 and 4 above the high limit
    Sim("advance 120s");
    Sim("temp 5");  // sample 5 below the low limit
    Sim("advance 60s");
    Sim("temp 30");  // on the limit: inside
    Sim("advance 270s");

    Command(IcMfg::StopArgument(true));
    EXPECT_EQ(sim->CommandLog().back(), "6C1E00A03E0A");
    ReadAllBanks();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(state.status.started);
    EXPECT_TRUE(state.status.outband);  // the mode of the run stays readable after the stop
    EXPECT_EQ(state.status.tempAdrCount, 2);
    EXPECT_EQ(image.Register(TagBlock::kTemperatureLimit) & kTemperatureLimitPreservedMask,
              0xBEEFu);
    EXPECT_EQ(image.MondatWord(10), 0x04960396u);
    EXPECT_EQ(image.MondatWord(11), 0x0000055Au);

    // Two halves per word, low half first: raw temperature and interval index.
    struct Sample {
        int index;
        double celsius;
    };
    const Sample expected[] = {{3, 35.0}, {4, 35.0}, {5, 5.0}};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const std::uint32_t half =
            (image.MondatWord(state.area.a + n / 2) >> (16 * (n % 2))) & 0xFFFF;
        const double celsius = TemperatureRawToCelsius(int(half & 0xFF), state.temperature);
        EXPECT_EQ(int(half >> 8), expected[n].index);
        EXPECT_DOUBLE_EQ(celsius, expected[n].celsius);
        EXPECT_TRUE(celsius > state.temperatureHighLimit || celsius < state.temperatureLowLimit);
    }
}

TEST_F(TagBench, RunEndedByTheTagKeepsStartmonUntilTheNextStartResetsIt) {
    struct Case {
        const char* what;
        int minutes;         // logging time before the event
        const char* inject;  // simulator command that causes the event, if any
        bool overflow, battery;
        int tempAdrCount;
    };
    const Case cases[] = {
        // Six samples: one full word, the started one written out by the fault.
        {"battery fault", 5, "battery fault", false, true, 2},
        // 214 words of four samples fill MONDAT behind the ten touch words after 856 minutes.
        {"memory overflow", 900, nullptr, true, false, 214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRun(RunSettings());
        ASSERT_FALSE(HasFailure());
        Sim("advance " + std::to_string(c.minutes));
        if (c.inject) Sim(c.inject);
        Command(IcMfg::StopArgument(false));

        ReadAllBanks();
        ASSERT_FALSE(HasFailure());
        EXPECT_TRUE(state.status.started);  // the stop cannot undo a run the tag ended itself
        EXPECT_FALSE(state.status.active);
        EXPECT_EQ(state.status.memoryOverflow, c.overflow);
        EXPECT_EQ(state.status.batteryError, c.battery);
        EXPECT_EQ(state.status.tempAdrCount, c.tempAdrCount);
        for (int i = 0; i < c.tempAdrCount - 1; ++i)
            ASSERT_EQ(image.MondatWord(state.area.a + i), 0x7C7C7C7Cu) << "temperature word " << i;
        // A full MONDAT ends at block 0xFB: the USER bank and its start date are intact.
        EXPECT_EQ(image.StartDate(state.userSize).value_or(0), RunSettings().startDate);

        // The next start clears STARTMON and active by its hard reset and starts afresh.
        Sim("battery ok");
        const std::uint32_t endedStatus = image.Register(TagBlock::kStatus);
        sim->ClearCommandLog();
        StartRun(RunSettings());
        const std::vector<std::string> log = sim->CommandLog();
        EXPECT_NE(std::find(log.begin(), log.end(),
                            WriteCommandText(TagBlock::kStatus, endedStatus & 0x00FF3FFFu)),
                  log.end());
        EXPECT_TRUE(state.status.started);
        EXPECT_TRUE(state.status.active);
        EXPECT_FALSE(state.status.memoryOverflow || state.status.batteryError ||
                     state.status.alarm);
        EXPECT_EQ(state.status.tempAdrCount, 0);
        Command(IcMfg::StopArgument(false));
    }
}

TEST_F(TagBench, LoggedTagReadsBackThroughLinkFaultsAndDecodes) {
    Sim("preset logged");
    // The first four answers are spoiled in four ways; the reader's retries get through.
    for (const char* fault : {"fault badbcc", "fault cut", "fault nak", "fault garbage"})
        Sim(fault);
    ReadAllBanks();
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> log = sim->CommandLog();
    ASSERT_GE(log.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log[i], "4C12000Fn") << i;

    const std::array<std::uint32_t, 256> memory = sim->Memory();
    for (int b = 0; b < TagBlock::kUidCount; ++b) EXPECT_EQ(image.uid[b], memory[b]) << "UID " << b;
    for (int b = 0; b < TagBlock::kMonregCount; ++b)
        EXPECT_EQ(image.monreg[b], memory[0x10 + b]) << "MONREG " << b;
    for (int b = 0; b < state.userSize; ++b)
        EXPECT_EQ(image.user[b], memory[0xFC + b]) << "USER " << b;
    for (int b = 0; b < 70; ++b) EXPECT_EQ(image.mondat[b], memory[0x1C + b]) << "MONDAT " << b;

    // Eight hours at two minutes, four samples a word; stopped with the alarm raised.
    EXPECT_FALSE(state.status.started);
    EXPECT_TRUE(state.status.alarm);
    EXPECT_EQ(state.status.tempAdrCount, 60);
    EXPECT_EQ(state.status.touchCount, 2);
    EXPECT_EQ(state.timer.interval, 2);
    EXPECT_EQ(state.area.av, 2);
    EXPECT_DOUBLE_EQ(state.temperatureHighLimit, 30.0);
    EXPECT_DOUBLE_EQ(state.temperatureLowLimit, 10.0);
    const std::uint32_t now = std::uint32_t(std::time(nullptr) / 60);
    const std::uint32_t startDate = image.StartDate(state.userSize).value_or(0);
    EXPECT_LE(now - startDate, 8u * 60 + 2);
    EXPECT_GE(now - startDate, 8u * 60);

    // The touches of the run date to minutes 12 (X) and 40 (Y).
    const int touchMinutes[] = {12, 40};
    for (int j = 0; j < 2; ++j) {
        const std::uint32_t event = image.MondatWord(j);
        EXPECT_EQ(state.timer.startupTime + state.timer.interval * int(event >> 24) +
                      int((event >> 16) & 0xFF),
                  touchMinutes[j]);
    }
    // The warm spike lies above the high limit, and only around minutes 95 to 125.
    for (int sample = 0; sample < 4 * 60; ++sample) {
        const int raw = ContinuousRaw(image.MondatWord(state.area.a + sample / 4), sample % 4);
        const int minute = state.timer.startupTime + sample * state.timer.interval;
        if (TemperatureRawToCelsius(raw, state.temperature) > state.temperatureHighLimit) {
            EXPECT_GE(minute, 95) << sample;
            EXPECT_LE(minute, 125) << sample;
        }
    }
}

}  // namespace
