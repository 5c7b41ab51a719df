// The tag's own behaviour on its simulated clock: logging layouts, counts,
// alarm, overflow, battery fault, touch events and calibration readings.
#include "sim/Tag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

using kest::sim::Sensor;
using kest::sim::Tag;
using namespace kest::sim::tagmap;

namespace {

constexpr uint32_t kStartContinuous = 0x3E04, kStartOutband = 0x3E06, kStop = 0x3E08,
                   kCalibrate = 0x3E05;

uint32_t Area(unsigned a, unsigned alarm, unsigned av, unsigned u) {
    return (a << 24) | (alarm << 16) | (av << 8) | u;
}
uint32_t Timer(unsigned startup, unsigned interval) { return (startup << 16) | interval; }

void Command(Tag& tag, unsigned arg) { ASSERT_TRUE(tag.IcMfg(0xA0, arg, nullptr)); }

unsigned TempCount(const Tag& t) { return t.Read(kStatus) & 0xFF; }
unsigned TouchCount(const Tag& t) { return (t.Read(kStatus) >> 16) & 0xFF; }

// Raw steps of this tag: raw = 2 x C + 80.
TEST(SimTag, TemperatureRawFollowsSlopeAndOffsetBytes) {
    Tag tag;
    EXPECT_DOUBLE_EQ(tag.RawOf(22.0), 124.0);
    EXPECT_DOUBLE_EQ(tag.RawOf(-40.0), 0.0);
    tag.Poke(0x0E, 0);  // slope byte 0 counts as 1.0
    EXPECT_DOUBLE_EQ(tag.RawOf(22.0), 22.0);
}

TEST(SimTag, ContinuousRunPacksFourSamplesPerWordAfterTheTouchArea) {
    Tag tag;
    tag.SetConstantTemperature(22.0);  // raw 124 = 0x7C
    tag.HostWrite(kTimer, Timer(10, 15));
    tag.HostWrite(kArea, Area(10, 20, 0, 0xFA));
    tag.HostWrite(kExtSense, kTempOn);
    tag.Poke(kMondat + 12, 0xFFFFFFFF);  // stale data from an earlier run
    Command(tag, kStartContinuous);
    EXPECT_EQ(tag.Read(kStatus), kStartMon);  // waiting out the startup time
    EXPECT_EQ(tag.Read(kMondat + 12), 0u);

    tag.AdvanceTo(60 * 60);
    tag.SetConstantTemperature(25.5);  // raw 131 = 0x83
    tag.AdvanceTo(120 * 60);
    tag.SetConstantTemperature(-5.0);  // raw 70 = 0x46
    tag.AdvanceTo(190 * 60);
    // Samples at minutes 10, 25, ..., 190: thirteen, three full words.
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kActive | 3u);
    EXPECT_EQ(tag.Read(kMondat + 10), 0x7C7C7C7Cu);  // 10, 25, 40, 55
    EXPECT_EQ(tag.Read(kMondat + 11), 0x83838383u);  // 70 ... 115
    EXPECT_EQ(tag.Read(kMondat + 12), 0x46464646u);  // 130 ... 175
    EXPECT_EQ(tag.Read(kMondat + 13), 0u);           // 190 still in the tag's buffer

    Command(tag, kStop);
    EXPECT_EQ(tag.Read(kStatus), 4u);  // stopped; the last word written out
    EXPECT_EQ(tag.Read(kMondat + 13), 0x00000046u);
    tag.AdvanceBy(24 * 3600);
    EXPECT_EQ(tag.Read(kStatus), 4u);
    EXPECT_EQ(tag.Read(kMondat + 14), 0u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(tag.Read(kMondat + i), 0u) << i;
}

TEST(SimTag, OutbandRunKeepsOnlyOutOfLimitSamplesWithTheirIndex) {
    Tag tag;
    tag.SetConstantTemperature(20.0);  // raw 120, inside 100..140
    tag.HostWrite(kTimer, Timer(0, 1));
    tag.HostWrite(kArea, Area(10, 20, 0, 0xFA));
    tag.HostWrite(kTempLimit, (140u << 24) | (100u << 16) | 0xBEEF);
    tag.HostWrite(kExtSense, kTempOn);
    Command(tag, kStartOutband);
    EXPECT_EQ(tag.Read(kStatus) & (kStartMon | kOutband | kActive), kStartMon | kOutband | kActive);
    // Changes half a minute before a sample, so each sample sees one value.
    tag.AdvanceTo(150);
    tag.SetConstantTemperature(35.0);  // raw 150: samples 3 and 4
    tag.AdvanceTo(270);
    tag.SetConstantTemperature(0.0);  // raw 80: sample 5
    tag.AdvanceTo(330);
    tag.SetConstantTemperature(30.0);  // raw 140 equals the limit: inside
    tag.AdvanceTo(15450);
    tag.SetConstantTemperature(35.0);  // sample 258: index wraps to 2
    tag.AdvanceTo(15510);
    tag.SetConstantTemperature(20.0);
    tag.AdvanceTo(300 * 60);
    EXPECT_EQ(TempCount(tag), 2u);
    EXPECT_EQ(tag.Read(kMondat + 10), 0x04960396u);
    EXPECT_EQ(tag.Read(kMondat + 11), 0x02960550u);
    Command(tag, kStop);  // the continuous-mode stop still ends an outband run
    EXPECT_EQ(tag.Read(kStatus), kOutband | 2u);
}

// Each sample, dated by the program's rule for its log mode, lands on the minute the tag
// took it: continuous sample k at startup + k x interval; outband sample n (from 1) at
// startup + n x interval with index n mod 256, an index of 0 adding 256 minutes. With an
// interval of 1 this holds across the wrap of the index.
TEST(SimTag, SamplesDateToTheMinuteTheTagTookThem) {
    struct Case {
        bool outband;
        unsigned startup, interval, minutes;
    };
    for (const Case c : {Case{false, 3, 1, 120}, Case{false, 2, 7, 300}, Case{true, 3, 1, 300},
                         Case{true, 4, 3, 200}}) {
        SCOPED_TRACE(testing::Message() << (c.outband ? "outband" : "continuous") << " startup "
                                        << c.startup << " interval " << c.interval);
        Tag tag;
        // A new raw value every minute, half a minute before the minute: raw 1 + m mod 200.
        auto celsius = [](unsigned m) { return (1 + m % 200) / 2.0 - 40.0; };
        tag.SetConstantTemperature(celsius(0));
        tag.HostWrite(kTimer, Timer(c.startup, c.interval));
        tag.HostWrite(kArea, Area(10, 250, 0, 0xFA));
        tag.HostWrite(kTempLimit, 0);  // outband keeps every sample above raw 0
        tag.HostWrite(kExtSense, kTempOn);
        Command(tag, c.outband ? kStartOutband : kStartContinuous);
        for (unsigned m = 1; m <= c.minutes; ++m) {
            tag.AdvanceTo(int64_t(m) * 60 - 30);
            tag.SetConstantTemperature(celsius(m));
        }
        tag.AdvanceTo(int64_t(c.minutes) * 60);
        Command(tag, kStop);

        unsigned wraps = 0, samples = 0, lastMinute = 0;
        for (unsigned i = 0; i < TempCount(tag); ++i) {
            const uint32_t word = tag.Read(kMondat + 10 + i);
            for (unsigned part = 0; part < (c.outband ? 2u : 4u); ++part) {
                unsigned minute, raw;
                if (c.outband) {
                    const uint32_t half = (word >> (16 * part)) & 0xFFFF;
                    if (half == 0) continue;  // the unused half of the last word
                    if ((half >> 8) == 0) ++wraps;
                    minute = c.startup + 256 * wraps + c.interval * (half >> 8);
                    raw = half & 0xFF;
                } else {
                    minute = c.startup + (4 * i + part) * c.interval;
                    raw = (word >> (8 * part)) & 0xFF;
                    if (minute > c.minutes) continue;  // the unused bytes of the last word
                }
                ASSERT_EQ(raw, 1 + minute % 200) << "sample at minute " << minute;
                EXPECT_GT(minute, samples == 0 ? 0 : lastMinute);
                lastMinute = minute;
                ++samples;
            }
        }
        // Continuous: one sample as monitoring begins and one per interval; outband: one at
        // the end of each interval.
        const unsigned intervals = (c.minutes - c.startup) / c.interval;
        EXPECT_EQ(samples, c.outband ? intervals : intervals + 1);
        EXPECT_EQ(lastMinute, c.startup + intervals * c.interval);
    }
}

TEST(SimTag, SampleAveragesTwoToTheAvMeasurementsOneSecondApart) {
    Tag tag;
    tag.SetConstantTemperature(20.0);  // raw 120
    tag.HostWrite(kTimer, Timer(0, 1));
    tag.HostWrite(kArea, Area(10, 20, 2, 0xFA));  // four measurements: t-3 s .. t
    tag.HostWrite(kExtSense, kTempOn);
    Command(tag, kStartContinuous);  // sample 0 at once: 120
    tag.AdvanceTo(58);
    tag.SetConstantTemperature(30.0);  // raw 140 from second 58: sample 1 sees 120,140,140,140
    tag.AdvanceTo(179);
    tag.SetConstantTemperature(21.0);  // raw 122: sample 3 sees 140,140,122,122
    tag.AdvanceTo(200);
    tag.SetConstantTemperature(20.25);  // raw 120.5 rounds up
    tag.AdvanceTo(240);
    EXPECT_EQ(tag.Read(kMondat + 10), 0x838C8778u);  // 120, 135, 140, 131
    Command(tag, kStop);
    EXPECT_EQ(tag.Read(kMondat + 11), 0x79u);
}

// Long averaging windows over the demo profile: the stored samples are the
// mean of one measurement a second (to the raw step), across the ripple and
// the spike, and a very long advance stays cheap.
TEST(SimTag, DemoSamplesWithLongAveragingMatchTheMeanOfEverySecond) {
    struct Case {
        unsigned av;
        unsigned startup;  // minutes; windows reach back before monitoring begins
    };
    for (const Case c : {Case{9, 0}, Case{12, 60}, Case{15, 600}}) {
        SCOPED_TRACE(c.av);
        Tag tag;
        tag.SetDemo(true);
        tag.HostWrite(kTimer, Timer(c.startup, 17));
        tag.HostWrite(kArea, Area(10, 200, c.av, 0xFA));
        tag.HostWrite(kExtSense, kTempOn);
        Command(tag, kStartContinuous);
        tag.AdvanceBy(int64_t(c.startup) * 60 +
                      17 * 60 * 11);  // samples 0..11 cover minutes 0..187
        Command(tag, kStop);
        const int64_t n = int64_t(1) << c.av;
        for (unsigned i = 0; i < 12; ++i) {
            const int64_t at = (int64_t(c.startup) + 17 * i) * 60;
            double sum = 0;
            for (int64_t s = at - n + 1; s <= at; ++s) sum += tag.RawOf(tag.TemperatureAt(s));
            const double mean = sum / double(n);
            const int stored = int((tag.Read(kMondat + 10 + i / 4) >> (8 * (i % 4))) & 0xFF);
            EXPECT_NEAR(stored, mean, 0.5 + 1e-3) << "sample " << i;
        }
    }

    // Thirty years of outband logging that stores nothing, with the longest
    // averaging: once a measurement a second per sample this took minutes.
    Tag tag;
    tag.SetDemo(true);
    tag.HostWrite(kTimer, Timer(0, 1));
    tag.HostWrite(kArea, Area(10, 20, 15, 0xFA));
    tag.HostWrite(kTempLimit, 255u << 24);
    tag.HostWrite(kExtSense, kTempOn);
    Command(tag, kStartOutband);
    const auto begin = std::chrono::steady_clock::now();
    tag.AdvanceBy(int64_t(1e9));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    EXPECT_EQ(TempCount(tag), 0u);
    EXPECT_TRUE(tag.Logging());
}

TEST(SimTag, AlarmThenOverflowStopTheRunButKeepStartmon) {
    Tag tag;
    tag.SetConstantTemperature(22.0);
    tag.HostWrite(kTimer, Timer(0, 1));
    tag.HostWrite(kArea, Area(1, 1, 0, 30));  // MONDAT 4 words, 1 for touches: room for 3
    tag.HostWrite(kExtSense, kTempOn);
    Command(tag, kStartContinuous);
    tag.AdvanceTo(4 * 60);  // samples 0..4: one word
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kActive | 1u);
    tag.AdvanceTo(8 * 60);  // two words: count 2 exceeds the alarm count 1
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kActive | kAlarm | 2u);
    tag.AdvanceTo(11 * 60);  // twelfth sample fills the third word: memory full
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kAlarm | kOverflow | 3u);
    EXPECT_FALSE(tag.Logging());
    tag.AdvanceBy(3600);
    EXPECT_EQ(TempCount(tag), 3u);
    EXPECT_EQ(tag.Read(0x1C + 4), 0u);  // nothing written past MONDAT

    uint8_t result = 0;
    ASSERT_TRUE(tag.IcMfg(0xA0, kStop, &result));
    EXPECT_EQ(result, (kStartMon | kAlarm | kOverflow) >> 8);  // stop cannot clear a hard stop
    // The host's hard reset, then a new start, clears it all.
    ASSERT_TRUE(tag.HostWrite(kStatus, tag.Read(kStatus) & 0x00FF3FFF));
    Command(tag, kStartContinuous);
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kActive);
}

TEST(SimTag, BatteryFaultStopsTheRunAndBlocksANewStart) {
    Tag tag;
    tag.SetConstantTemperature(22.0);
    tag.HostWrite(kTimer, Timer(0, 1));
    tag.HostWrite(kArea, Area(10, 20, 0, 0xFA));
    tag.HostWrite(kExtSense, kTempOn);
    Command(tag, kStartContinuous);
    tag.AdvanceTo(5 * 60);  // six samples: one word and two in the buffer
    tag.SetBatteryFault(true);
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kBatteryError | 2u);
    EXPECT_EQ(tag.Read(kMondat + 11), 0x00007C7Cu);
    tag.AdvanceBy(3600);
    EXPECT_EQ(TempCount(tag), 2u);
    Command(tag, kStop);
    EXPECT_TRUE(tag.Read(kStatus) & kStartMon);

    Command(tag, kStartContinuous);  // fault still there: stops at once
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kBatteryError);
    tag.SetBatteryFault(false);
    Command(tag, kStartContinuous);
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kActive);
}

TEST(SimTag, StopWithoutARunClearsStartmonLeftByCalibration) {
    Tag tag;
    Command(tag, kCalibrate);
    EXPECT_EQ(tag.Read(kStatus), kStartMon);
    Command(tag, kStop);
    EXPECT_EQ(tag.Read(kStatus), 0u);
}

TEST(SimTag, CompensationMovesTheReading180CountsPerEnabledStep) {
    Tag tag;
    struct Case {
        uint32_t cpn;
        int x, y;
    };
    const Case cases[] = {
        {0x00000000, 4095, 0},                          // uncalibrated: saturated both ways
        {0x40404040, 4095, 0},                          // enabled, zero steps
        {(1u << 14) | (20u << 8), 5748 - 20 * 180, 0},  // positive X lowers X
        {(1u << 14) | (21u << 8), 5748 - 21 * 180, 0},
        {(20u << 8), 4095, 0},                                  // steps without enable do nothing
        {(1u << 22) | (14u << 16), 4095, -552 + 14 * 180},      // negative Y raises Y
        {(1u << 30) | (63u << 24) | (1u << 6) | 63u, 4095, 0},  // wrong directions: still saturated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cpn);
        tag.HostWrite(kCpn, c.cpn);
        EXPECT_EQ(tag.Reading(Sensor::X), c.x);
        EXPECT_EQ(tag.Reading(Sensor::Y), c.y);
    }
    tag.HostWrite(kCpn, (1u << 22) | (14u << 16) | (1u << 14) | (20u << 8));
    Command(tag, kCalibrate);
    EXPECT_EQ(tag.Read(kCal), (1968u << 16) | 2148u);
}

class SimTouch : public ::testing::Test {
protected:
    void SetUp() override {
        tag.HostWrite(kCpn, (1u << 22) | (14u << 16) | (1u << 14) | (20u << 8));  // X 2148, Y 1968
        tag.HostWrite(kXLimit, (3648u << 16) | 0);
        tag.HostWrite(kYLimit, (4095u << 16) | 468);
        tag.HostWrite(kXNorm, 0x00010000);
        tag.HostWrite(kYNorm, 0x00010000);
        tag.HostWrite(kTimer, Timer(5, 10));
        tag.HostWrite(kArea, Area(2, 20, 0, 0xFA));
    }
    void StartWith(uint32_t ext) {
        tag.HostWrite(kExtSense, ext);
        Command(tag, kStartContinuous);
    }
    Tag tag;
};

TEST_F(SimTouch, TouchEventWordsCarryRawValuesMinuteAndIntervalIndex) {
    StartWith(kXOn | kYOn | kInterruptMode);
    tag.AdvanceTo(3 * 60);
    tag.SetTouch(Sensor::X, true);  // before monitoring begins: ignored
    tag.SetTouch(Sensor::X, false);
    EXPECT_EQ(TouchCount(tag), 0u);

    tag.AdvanceTo(27 * 60);         // 22 minutes into monitoring: interval 2, minute 2
    tag.SetTouch(Sensor::X, true);  // 2148 + 1800 = 3948 >= 3648
    EXPECT_EQ(tag.Read(kMondat + 0), 0x02027BF6u);  // X 3948>>4 = F6, Y 1968>>4 = 7B
    EXPECT_EQ(tag.Read(kStatus), kStartMon | kActive | kInterruptFlag | (1u << 16));
    tag.SetTouch(Sensor::X, true);  // still held: no new event
    tag.SetTouch(Sensor::X, false);
    EXPECT_EQ(TouchCount(tag), 1u);

    tag.AdvanceTo(40 * 60);         // minute 35: interval 3, minute 5
    tag.SetTouch(Sensor::Y, true);  // a finger lowers Y: 1968 - 1800 = 168 <= 468
    tag.SetTouch(Sensor::Y, false);
    EXPECT_EQ(tag.Read(kMondat + 1), 0x03050A86u);  // X 2148>>4 = 86, Y 168>>4 = 0A
    tag.SetTouch(Sensor::X, true);                  // area of two words is full: dropped
    EXPECT_EQ(TouchCount(tag), 2u);
    EXPECT_EQ(tag.Read(kMondat + 2), 0u);
}

TEST_F(SimTouch, NoEventWithoutInterruptModeOrInsideTheLimits) {
    StartWith(kXOn | kYOn | kTempOn);  // touch sensors not reporting
    tag.AdvanceTo(20 * 60);
    tag.SetTouch(Sensor::X, true);
    tag.SetTouch(Sensor::X, false);
    EXPECT_EQ(tag.Read(kStatus) & (kInterruptFlag | 0x00FF0000u), 0u);

    Command(tag, kStop);
    StartWith(kYOn | kInterruptMode);  // X off
    tag.AdvanceTo(tag.Now() + 20 * 60);
    tag.SetTouch(Sensor::X, true);
    tag.SetTouch(Sensor::X, false);
    tag.SetTouch(Sensor::Y, true, 500);  // only 0.5 pF: stays inside the band
    tag.SetTouch(Sensor::Y, false);
    EXPECT_EQ(TouchCount(tag), 0u);
    tag.SetTouch(Sensor::Y, true, 1800);
    EXPECT_EQ(TouchCount(tag), 1u);
    EXPECT_EQ(tag.Read(kMondat) & 0xFFFFu, 0x0A00u);  // X off: raw 0; Y 168 >> 4
}

TEST_F(SimTouch, NormalisationScalesTheStoredRawValue) {
    tag.HostWrite(kXNorm, (1u << 16) | 32);  // factor 1, offset 32
    tag.HostWrite(kYNorm, 0);                // factor 0 counts as 1
    StartWith(kXOn | kYOn | kInterruptMode);
    tag.AdvanceTo(5 * 60);
    tag.SetTouch(Sensor::X, true);
    EXPECT_EQ(tag.Read(kMondat) & 0xFFFFu, 0x7BF8u);  // (3948 + 32) >> 4 = 248
}

TEST(SimTagPreset, LoggedRunHoldsEightHoursOfDemoData) {
    Tag tag;
    uint32_t start = uint32_t(std::time(nullptr) / 60) - 480;
    tag.LoadLoggedRun(start);
    uint32_t status = tag.Read(kStatus);
    EXPECT_EQ(status & (kStartMon | kActive), 0u);
    EXPECT_EQ(status & 0xFF, 60u);  // 240 samples at 2 minutes, four per word
    EXPECT_TRUE(status & kAlarm);
    EXPECT_EQ((status >> 16) & 0xFF, 2u);
    EXPECT_EQ(tag.Read(kStartDate), start);
    unsigned hottest = 0;
    for (unsigned i = 0; i < 60; ++i) {
        uint32_t w = tag.Read(kMondat + 10 + i);
        for (int b = 0; b < 4; ++b) hottest = std::max(hottest, (w >> (8 * b)) & 0xFFu);
    }
    EXPECT_GT(hottest, unsigned(tag.RawOf(35.0)));  // the spike is in the data
}

}  // namespace
