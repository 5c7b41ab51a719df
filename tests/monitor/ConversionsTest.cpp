#include "monitor/model/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

using namespace kest::monitor;

namespace {

TEST(TruncateTowardZero, TruncatesAndAbsorbsBinaryError) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int expected;
    } cases[] = {
        {2.5, 2},
        {-2.5, -2},  // toward zero, not down
        {0.999, 0},
        {-0.999, 0},
        {2.9999999999999996, 3},  // 0.3 / 0.1 in binary floating point
        {-2.9999999999999996, -3},
        {14.999999999999998, 15},  // 2.7 / 0.18
        {nan, 0},
        {1e30, std::numeric_limits<int>::max()},
        {-1e30, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value=" << c.value);
        EXPECT_EQ(TruncateTowardZero(c.value), c.expected);
    }
}

TEST(Temperature, ScaleFromUidWord) {
    struct Case {
        std::uint32_t word;
        double slope, offset;
    } cases[] = {
        {0x00000000u, 1.0, 0.0},  // slope byte 0 reads as 1.0
        {0x00000037u, 1.0, 55.0},   {0x00000A05u, 0.10, 5.0}, {0x00003228u, 0.50, 40.0},
        {0xFFFFFFFFu, 2.55, 255.0},  // bits 16-31 are not part of the scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word=0x" << c.word);
        const TemperatureScale scale = TemperatureScaleFromUidWord(c.word);
        EXPECT_DOUBLE_EQ(scale.slope, c.slope);
        EXPECT_DOUBLE_EQ(scale.offset, c.offset);
    }
}

TEST(Temperature, CelsiusAndRawBothWays) {
    const TemperatureScale unit{1.0, 0.0};
    const TemperatureScale tenth{0.1, 5.0};
    const TemperatureScale half{0.5, 40.0};
    struct Case {
        double celsius;
        TemperatureScale scale;
        int raw;
    } toRaw[] = {
        {5.0, unit, 5},
        {-5.0, unit, -5},  // not wrapped here; the limit word keeps the low
                           // byte
        {5.9, unit, 5},
        {-5.5, unit, -5},      // truncated toward zero
        {0.3, {0.1, 0.0}, 3},  // exact decimal quotient, not 2
        {-4.7, tenth, 3},      // (-4.7 + 5) / 0.1
        {20.0, half, 120},
        {-50.0, half, -20},
        {80.0, half, 240},
        {85.0, half, 250},
        {0.0, {0.0, 0.0}, 0},  // a hand-filled zero slope must not divide by
                               // zero
    };
    for (const Case& c : toRaw) {
        SCOPED_TRACE(testing::Message() << c.celsius << " C, slope " << c.scale.slope << ", offset "
                                        << c.scale.offset);
        EXPECT_EQ(TemperatureCelsiusToRaw(c.celsius, c.scale), c.raw);
    }

    EXPECT_DOUBLE_EQ(TemperatureRawToCelsius(20, unit), 20.0);
    EXPECT_DOUBLE_EQ(TemperatureRawToCelsius(120, half), 20.0);
    EXPECT_DOUBLE_EQ(TemperatureRawToCelsius(0, half), -40.0);
    EXPECT_DOUBLE_EQ(TemperatureRawToCelsius(255, tenth), 20.5);
}

// A limit byte holds raw 0-255; anything else, NaN and the infinities are no limit.
TEST(Temperature, LimitRawOnlyWhatTheByteHolds) {
    const TemperatureScale usual{0.5, 40.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double celsius;
        std::optional<int> raw;
    } cases[] = {
        {-40.0, 0},
        {87.5, 255},
        {87.9, 255},
        {-40.4, 0},  // truncated toward zero
        {-40.5, std::nullopt},
        {88.0, std::nullopt},
        {-45.0, std::nullopt},
        {nan, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.celsius);
        EXPECT_EQ(TemperatureLimitRaw(c.celsius, usual), c.raw);
    }
    const TemperatureSpan span = HoldableTemperatures({0.2, 20.0});
    EXPECT_DOUBLE_EQ(span.lowest, -20.0);
    EXPECT_DOUBLE_EQ(span.highest, 31.0);
}

TEST(Capacitance, PfToRawClampsToTwelveBits) {
    struct Case {
        double pf;
        int cal;
        int raw;
    } cases[] = {
        // the default limits around a calibration constant in the middle
        {kDefaultXHighLimitPf, 2000, 3500},
        {kDefaultXLowLimitPf, 2000, 0},      // -1000 clamps to 0
        {kDefaultYHighLimitPf, 2000, 4095},  // 5000 clamps to 4095
        {kDefaultYLowLimitPf, 2000, 500},
        {kDefaultXHighLimitPf, 4000, 4095},  // calibration near the top
        {kDefaultXLowLimitPf, 3000, 0},      // exactly 0 stays 0
        {kDefaultXLowLimitPf, 3001, 1},
        {0.0, 4095, 4095},
        {0.001, 4095, 4095},  // 4096
        {1.001, 0, 1001},     // 1.001 * 1000 is a hair below 1001 in binary
        {0.0015, 100, 101},   // truncated, not rounded
        {-0.0015, 100, 98},   // toward zero: 98.5 -> 98
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pf << " pF from cal " << c.cal);
        EXPECT_EQ(CapacitancePfToRaw(c.pf, c.cal), c.raw);
    }
}

TEST(Capacitance, RawToPfIsRelativeToCalibration) {
    EXPECT_DOUBLE_EQ(CapacitanceRawToPf(3500, 2000), 1.5);
    EXPECT_DOUBLE_EQ(CapacitanceRawToPf(0, 2000), -2.0);
    EXPECT_DOUBLE_EQ(CapacitanceRawToPf(512, 400), 0.112);
}

TEST(Compensation, StepsAndPicofarads) {
    struct Case {
        double pf;
        int step;
    } toStep[] = {
        {2.0, 11},                            // 11.1 truncated: calibration's coarse increment
        {4.0, 22},   {6.0, 33},  {0.452, 2},  // a 2500 reading in the fine phase
        {0.17, 0},   {0.54, 3},               // exactly three steps
        {2.7, 15},                            // exactly fifteen steps
        {11.34, 63}, {-0.2, -1},
    };
    for (const Case& c : toStep) {
        SCOPED_TRACE(testing::Message() << c.pf << " pF");
        EXPECT_EQ(CpnPfToStep(c.pf), c.step);
    }
    // Every step survives the way to pF and back.
    for (int step = 0; step <= kCpnStepMax; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        EXPECT_EQ(CpnPfToStep(CpnStepToPf(step)), step);
    }
    EXPECT_DOUBLE_EQ(CpnStepToPf(63), 11.34);
}

TEST(StartDate, WholeMinutesSince1970) {
    struct Case {
        std::int64_t seconds;
        std::uint32_t minutes;
    } cases[] = {
        {0, 0},
        {59, 0},
        {60, 1},
        {1700000000, 28333333},  // 2023-11-14 22:13:20 UTC
        {4294967295LL * 60 + 59, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        EXPECT_EQ(StartDateFromEpochSeconds(c.seconds), c.minutes);
    }

    EXPECT_EQ(EpochSecondsFromMinutes(28333333u, 0), 1699999980);
    EXPECT_EQ(EpochSecondsFromMinutes(28333333u, 30), 1699999980 + 30 * 60);
    // Offsets past the 32-bit minute range do not wrap.
    EXPECT_EQ(EpochSecondsFromMinutes(4294967295u, 1), 4294967296LL * 60);

    const std::int64_t before = std::time(nullptr) / 60;
    const std::uint32_t now = CurrentStartDate();
    const std::int64_t after = std::time(nullptr) / 60;
    EXPECT_GE(now, static_cast<std::uint32_t>(before));
    EXPECT_LE(now, static_cast<std::uint32_t>(after));
}

}  // namespace
