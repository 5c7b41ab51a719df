/*
 * Checks the bit layouts of the monitor's 32-bit register words in both directions. Table-driven
 * cases pair field values with the exact word, and where a field is narrower than its input they
 * show the value cut to its width. Decoders get words with the unused bits set, to show those bits
 * are ignored. Encoders get a previous word, to show which bits they copy through. The temperature
 * and capacitance cases also trace raw values into degrees and picofarads through a scale, and the
 * last test pins the command code and arguments of the manufacturer command.
 */
#include "monitor/model/Registers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kest::monitor;

namespace {

// The cases give this layout: tempAdrCount in bits 0-7, interruptFlag 8, outband 9, alarm 10,
// batteryError 11, memoryOverflow 13, active 14, started 15 and touchCount 16-23. For example,
// 0xFF051003 yields counts 3 and 5, with bit 12 and the top byte dropped.
TEST(StatusRegister, DecodesEveryField) {
    struct Case {
        std::uint32_t word;
        StatusFields f;
    } cases[] = {
        {0x00000000u, {}},
        // TempAdrCount, TouchCount and each flag on its own bit; bits 12 and 24-31 mean nothing
        {0xFF051003u, {3, false, false, false, false, false, false, false, 5}},
        {0x000001FFu, {255, true, false, false, false, false, false, false, 0}},
        {0x00000200u, {0, false, true, false, false, false, false, false, 0}},
        {0x00000400u, {0, false, false, true, false, false, false, false, 0}},
        {0x00000800u, {0, false, false, false, true, false, false, false, 0}},
        {0x00002000u, {0, false, false, false, false, true, false, false, 0}},
        {0x00004000u, {0, false, false, false, false, false, true, false, 0}},
        {0x00008000u, {0, false, false, false, false, false, false, true, 0}},
        {0x00FF0000u, {0, false, false, false, false, false, false, false, 255}},
    };
    // Every case checks all nine fields, so a bit that lands in a neighbouring field fails that
    // field too, not only the one expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word=0x" << c.word);
        const StatusFields f = DecodeStatusWord(c.word);
        EXPECT_EQ(f.tempAdrCount, c.f.tempAdrCount);
        EXPECT_EQ(f.interruptFlag, c.f.interruptFlag);
        EXPECT_EQ(f.outband, c.f.outband);
        EXPECT_EQ(f.alarm, c.f.alarm);
        EXPECT_EQ(f.batteryError, c.f.batteryError);
        EXPECT_EQ(f.memoryOverflow, c.f.memoryOverflow);
        EXPECT_EQ(f.active, c.f.active);
        EXPECT_EQ(f.started, c.f.started);
        EXPECT_EQ(f.touchCount, c.f.touchCount);
    }
    // Ties the named StatusBit constants to the bits the decoder reads.
    EXPECT_TRUE(DecodeStatusWord(StatusBit::kStartMon).started);
    EXPECT_TRUE(DecodeStatusWord(StatusBit::kMemoryOverflow).memoryOverflow);
}

TEST(StatusRegister, HardResetClearsStartActiveAndTopByte) {
    // 0xFFFFFFFF keeps everything except bits 14, 15 and 24-31, giving 0x00FF3FFF. In the second
    // case memoryOverflow (bit 13, inside 0xE2) survives while bits 14 and 15 go, so 0xE20A
    // becomes 0x220A.
    EXPECT_EQ(HardResetStatusWord(0xFFFFFFFFu), 0x00FF3FFFu);
    // started and active with counts and an overflow: only bits 14, 15 and 24-31 go
    EXPECT_EQ(HardResetStatusWord(0xAB05E20Au), 0x0005220Au);
    EXPECT_FALSE(DecodeStatusWord(HardResetStatusWord(0xFFFFFFFFu)).started);
    EXPECT_FALSE(DecodeStatusWord(HardResetStatusWord(0xFFFFFFFFu)).active);
}

// Builds ExtSenseFields from positional arguments so each case row fits on one line; the order of
// the nine parameters must match the rows below.
ExtSenseFields Flags(bool temp, bool x, bool y, bool mode, int average, bool xd, bool yd, int timer,
                     bool touchOnly) {
    ExtSenseFields f;
    f.temperatureOn = temp;
    f.xOn = x;
    f.yOn = y;
    f.interruptMode = mode;
    f.interruptAverage = average;
    f.xDifferential = xd;
    f.yDifferential = yd;
    f.interruptTimer = timer;
    f.touchOnly = touchOnly;
    return f;
}

// The cases give this layout: temperatureOn bit 0, xOn 1, yOn 2, interruptMode 3, interruptAverage
// 4-5, xDifferential 8, yDifferential 9, interruptTimer 16-23, touchOnly 31. Bits 24-27 are copied
// from previous but 28-30 are not, as the full-word case shows with 0xFFFFFFFF giving 0x0F000000.
TEST(ExtSenseFlags, EncodesFieldsAndKeepsOnlyBits24To27) {
    struct Case {
        const char* what;
        ExtSenseFields f;
        std::uint32_t previous;
        std::uint32_t word;
    } cases[] = {
        {"start, temperature and touch", Flags(true, true, true, true, 0, true, true, 10, false), 0,
         0x000A030Fu},
        {"start, touch only", Flags(false, true, true, true, 0, true, true, 10, true), 0,
         0x800A030Eu},
        {"start, temperature only", Flags(true, true, true, false, 0, true, true, 10, false), 0,
         0x000A0307u},
        {"calibration", Flags(false, true, true, false, 0, true, true, 10, false), 0, 0x000A0306u},
        {"preserved bits from a full word",
         Flags(false, false, false, false, 0, false, false, 0, false), 0xFFFFFFFFu, 0x0F000000u},
        {"preserved bits beside fields", Flags(true, true, true, true, 0, true, true, 10, false),
         0x05000000u, 0x050A030Fu},
        {"average 3 fills bits 4-5", Flags(false, false, false, false, 3, false, false, 0, false),
         0, 0x00000030u},
        {"average 4 does not reach bit 6",
         Flags(false, false, false, false, 4, false, false, 0, false), 0, 0u},
        {"timer cut to 8 bits", Flags(false, false, false, false, 0, false, false, 0x1FF, false), 0,
         0x00FF0000u},
        {"single ended sensors", Flags(false, true, true, false, 0, false, false, 50, false), 0,
         0x00320006u},
    };
    // The round trip passes the encoded word as previous, because the decoder drops bits 24-27 and
    // only the previous word can put them back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t word = EncodeExtSenseFlagsWord(c.f, c.previous);
        EXPECT_EQ(word, c.word) << std::hex << "got 0x" << word;
        // Rewriting with the same values keeps bits 24-27 of the register.
        EXPECT_EQ(EncodeExtSenseFlagsWord(DecodeExtSenseFlagsWord(word), word), word);
    }
}

TEST(ExtSenseFlags, DecodesEveryField) {
    // With every bit set, the average reads 3, the most its two bits hold, and the timer reads
    // 255.
    const ExtSenseFields all = DecodeExtSenseFlagsWord(0xFFFFFFFFu);
    EXPECT_TRUE(all.temperatureOn && all.xOn && all.yOn && all.interruptMode);
    EXPECT_TRUE(all.xDifferential && all.yDifferential && all.touchOnly);
    EXPECT_EQ(all.interruptAverage, 3);
    EXPECT_EQ(all.interruptTimer, 255);

    // Bits 6, 7, 10-15 and 24-30 carry no field.
    const ExtSenseFields none = DecodeExtSenseFlagsWord(0x7F00FCC0u);
    EXPECT_FALSE(none.temperatureOn || none.xOn || none.yOn || none.interruptMode);
    EXPECT_FALSE(none.xDifferential || none.yDifferential || none.touchOnly);
    EXPECT_EQ(none.interruptAverage, 0);
    EXPECT_EQ(none.interruptTimer, 0);

    // 0x800A0125 worked through: 0x25 sets bits 0, 2 and 5 (temperature, Y, average 2), 0x100 sets
    // xDifferential, 0x0A is the timer and bit 31 is touchOnly.
    const ExtSenseFields some = DecodeExtSenseFlagsWord(0x800A0125u);
    EXPECT_TRUE(some.temperatureOn);
    EXPECT_FALSE(some.xOn);
    EXPECT_TRUE(some.yOn);
    EXPECT_FALSE(some.interruptMode);
    EXPECT_EQ(some.interruptAverage, 2);
    EXPECT_TRUE(some.xDifferential);
    EXPECT_FALSE(some.yDifferential);
    EXPECT_EQ(some.interruptTimer, 10);
    EXPECT_TRUE(some.touchOnly);
}

// A raw value the byte cannot hold is refused, never wrapped into another limit.
TEST(TemperatureLimit, RefusesRawValuesOutsideTheByteAndKeepsLowHalf) {
    // The high raw value goes to bits 24-31 and the low to 16-23, while bits 0-15 come from
    // previous. A std::nullopt row expects no word at all when either side is outside 0..255.
    struct Case {
        const char* what;
        int high, low;
        std::uint32_t previous;
        std::optional<std::uint32_t> word;
    } cases[] = {
        {"plain values", 0x50, 0x14, 0, 0x50140000u},
        {"bits 0-15 kept, 16-31 replaced", 0x50, 0x14, 0xABCD1234u, 0x50141234u},
        {"both ends of the byte", 255, 0, 0xFFFFu, 0xFF00FFFFu},
        {"256 + 5 would wrap to 5", 261, 5, 0, std::nullopt},
        {"256 would wrap to 0", 256, 5, 0, std::nullopt},
        {"-1 would wrap to 255", 0, -1, 0, std::nullopt},
        {"-5 would wrap to 251", -5, -300, 0xFFFFu, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeTemperatureLimitWord(c.high, c.low, c.previous), c.word);
    }
}

TEST(TemperatureLimit, DecodesToCelsius) {
    // With this scale a raw byte maps to raw times 0.5 minus 40: 0x78 (120) gives 20.0 and 0x50
    // (80) gives 0.0. Bits 0-15 of the word play no part.
    const TemperatureLimits limits =
        DecodeTemperatureLimitWord(0x78501234u, TemperatureScale{0.5, 40.0});
    EXPECT_EQ(limits.highRaw, 0x78);
    EXPECT_EQ(limits.lowRaw, 0x50);
    EXPECT_DOUBLE_EQ(limits.highCelsius, 20.0);
    EXPECT_DOUBLE_EQ(limits.lowCelsius, 0.0);

    // A slope byte of 0: the page's limits go through a slope of 1.0 and come back.
    const TemperatureScale scale = TemperatureScaleFromUidWord(0x0000000Au);
    // At slope 1.0 the conversion puts 5 C on raw 15 and -5 C on raw 5, so the top half is 0x0F05.
    // Decoding with the same scale must return the degrees exactly.
    const std::uint32_t word = EncodeTemperatureLimitWord(TemperatureCelsiusToRaw(5.0, scale),
                                                          TemperatureCelsiusToRaw(-5.0, scale), 0)
                                   .value();
    EXPECT_EQ(word, 0x0F050000u);
    const TemperatureLimits back = DecodeTemperatureLimitWord(word, scale);
    EXPECT_DOUBLE_EQ(back.highCelsius, 5.0);
    EXPECT_DOUBLE_EQ(back.lowCelsius, -5.0);
}

// The layout is A in bits 24-31, alarm count 16-23, AV 8-11 and U 0-7. Each input is masked to its
// width, so 300 becomes 0x2C and an AV of 16 becomes 0.
TEST(AreaRegister, EncodesAndDecodesFields) {
    struct Case {
        const char* what;
        int a, alarm, av, u;
        std::uint32_t word;
    } cases[] = {
        {"start monitor defaults", 10, 20, 0, 0xFA, 0x0A1400FAu},
        {"largest alarm count start writes", 10, 225, 15, 0xFA, 0x0AE10FFAu},
        {"dump example", 10, 20, 1, 0xF0, 0x0A1401F0u},
        {"AV cut to 4 bits", 0, 0, 16, 0, 0x00000000u},
        {"alarm count cut to 8 bits", 0, 300, 0, 0, 0x002C0000u},
        {"U cut to 8 bits", 0, 0, 0, 0x1FA, 0x000000FAu},
        {"A cut to 8 bits", 0x1FF, 0, 0, 0, 0xFF000000u},
    };
    // The decode check compares against the masked input, since the cut cases cannot come back as
    // the values passed in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeAreaWord(c.a, c.alarm, c.av, c.u), c.word);
        const AreaFields f = DecodeAreaWord(c.word);
        EXPECT_EQ(f.a, c.a & 0xFF);
        EXPECT_EQ(f.alarmCount, c.alarm & 0xFF);
        EXPECT_EQ(f.av, c.av & 0x0F);
        EXPECT_EQ(f.u, c.u & 0xFF);
    }
    // Bits 12-15 carry no field.
    EXPECT_EQ(DecodeAreaWord(0x0000F000u).av, 0);
}

TEST(AreaRegister, StartLimitsTheAlarmCount) {
    // StartAlarmCount passes values up to 225 through and clamps anything above to 225, so 300 and
    // 430 both give 225.
    const int cases[][2] = {{0, 0}, {20, 20}, {224, 224}, {225, 225}, {300, 225}, {430, 225}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c[0]);
        EXPECT_EQ(StartAlarmCount(c[0]), c[1]);
    }
}

// Startup time takes bits 16-31 and interval bits 0-7, with bits 8-15 left zero. 60000 is 0xEA60,
// and 0x10001 keeps only its low 16 bits.
TEST(TimerRegister, EncodesAndDecodesFields) {
    struct Case {
        int startup, interval;
        std::uint32_t word;
    } cases[] = {
        {5, 1, 0x00050001u},  // bytes 01 00 05 00 on the wire
        {60000, 255, 0xEA6000FFu},
        {0, 0x1FF, 0x000000FFu},    // interval cut to 8 bits, bits 8-15 stay 0
        {0x10001, 1, 0x00010001u},  // only 16 bits of startup time fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "startup " << c.startup << ", interval " << c.interval);
        EXPECT_EQ(EncodeTimerWord(c.startup, c.interval), c.word);
    }
    // Decoding ignores the 0xFF in bits 8-15 and reads interval 0x0A.
    const TimerFields f = DecodeTimerWord(0xEA60FF0Au);
    EXPECT_EQ(f.startupTime, 60000);
    EXPECT_EQ(f.interval, 10);  // bits 8-15 ignored
}

// The high limit sits in bits 16-27 and the low in 0-11, each cut to 12 bits, so 0x1234 and 0x5678
// become 0x234 and 0x678.
TEST(CapacitanceLimit, TwelveBitFields) {
    EXPECT_EQ(EncodeCapacitanceLimitWord(4095, 0), 0x0FFF0000u);
    EXPECT_EQ(EncodeCapacitanceLimitWord(3500, 500), 0x0DAC01F4u);
    EXPECT_EQ(EncodeCapacitanceLimitWord(0x1234, 0x5678), 0x02340678u);

    // Bits 12-15 and 28-31 are not part of the limits.
    const SensorLimits limits = DecodeCapacitanceLimitWord(0xFDACF1F4u, 2000);
    // Picofarads are the raw value less the centre passed in, divided by 1000: (3500 - 2000) /
    // 1000 = 1.5 and (500 - 2000) / 1000 = -1.5.
    EXPECT_EQ(limits.high.raw, 3500);
    EXPECT_EQ(limits.low.raw, 500);
    EXPECT_DOUBLE_EQ(limits.high.pf, 1.5);
    EXPECT_DOUBLE_EQ(limits.low.pf, -1.5);
}

// The factor sits in bits 16-27 and the offset in 0-11. A factor field of 0 decodes as 1, and the
// encoder masks both values to 12 bits, so 0x1005 and 0x1006 become 5 and 6.
TEST(Normalisation, FactorZeroReadsAsOne) {
    struct Case {
        std::uint32_t word;
        int factor, offset;
    } cases[] = {
        {kDefaultNormalisationWord, 1, 0},
        {0x00000123u, 1, 0x123},  // factor 0
        {0xF000F000u, 1, 0},      // only bits outside the fields
        {0xF005F006u, 5, 6},
        {0x0FFF0FFFu, 4095, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word=0x" << c.word);
        const Normalisation n = DecodeNormalisationWord(c.word);
        EXPECT_EQ(n.factor, c.factor);
        EXPECT_EQ(n.offset, c.offset);
    }
    EXPECT_EQ(EncodeNormalisationWord(1, 0), kDefaultNormalisationWord);
    EXPECT_EQ(EncodeNormalisationWord(0x1005, 0x1006), 0x00050006u);
}

// Sets only step and enable, the two members the encoder cases below depend on.
Compensation Comp(int step, bool enable) {
    Compensation c;
    c.step = step;
    c.enable = enable;
    return c;
}

// Each byte holds one compensation: negative X in bits 0-7, positive X 8-15, negative Y 16-23 and
// positive Y 24-31. The step is the low six bits and enable is bit 6. Steps are masked, so 64
// gives 0, 65 gives 1, and both 127 and -1 give 0x3F without setting enable.
TEST(Cpn, EachFieldInItsPlace) {
    struct Case {
        const char* what;
        CpnFields cpn;
        std::uint32_t word;
    } cases[] = {
        {"reset: steps 0, all enabled",
         {Comp(0, true), Comp(0, true), Comp(0, true), Comp(0, true)},
         kCpnResetWord},
        {"negative X step", {Comp(1, false), {}, {}, {}}, 0x00000001u},
        {"negative X enable", {Comp(0, true), {}, {}, {}}, 0x00000040u},
        {"positive X step", {{}, Comp(63, false), {}, {}}, 0x00003F00u},
        {"positive X enable", {{}, Comp(0, true), {}, {}}, 0x00004000u},
        {"negative Y step", {{}, {}, Comp(5, false), {}}, 0x00050000u},
        {"negative Y enable", {{}, {}, Comp(0, true), {}}, 0x00400000u},
        {"positive Y step", {{}, {}, {}, Comp(42, false)}, 0x2A000000u},
        {"positive Y enable", {{}, {}, {}, Comp(0, true)}, 0x40000000u},
        {"all full", {Comp(63, true), Comp(63, true), Comp(63, true), Comp(63, true)}, 0x7F7F7F7Fu},
        {"steps cut to 6 bits",
         {Comp(64, false), Comp(65, false), Comp(127, false), Comp(-1, false)},
         0x3F3F0100u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeCpnWord(c.cpn), c.word);
    }
    EXPECT_EQ(kCpnResetWord, 0x40404040u);
}

TEST(Cpn, DecodesStepsEnablesAndPicofarads) {
    // 0x8B4AC5BF byte by byte: 0xBF gives step 0x3F with bit 6 clear, 0xC5 step 5 enabled, 0x4A
    // step 10 enabled, and 0x8B step 11 not enabled. Picofarads are the step times 0.18.
    const CpnFields cpn = DecodeCpnWord(0x8B4AC5BFu);
    // bits 7, 15, 23 and 31 carry nothing
    EXPECT_EQ(cpn.negativeX.step, 0x3F);
    EXPECT_FALSE(cpn.negativeX.enable);
    EXPECT_EQ(cpn.positiveX.step, 0x05);
    EXPECT_TRUE(cpn.positiveX.enable);
    EXPECT_EQ(cpn.negativeY.step, 0x0A);
    EXPECT_TRUE(cpn.negativeY.enable);
    EXPECT_EQ(cpn.positiveY.step, 0x0B);
    EXPECT_FALSE(cpn.positiveY.enable);
    EXPECT_DOUBLE_EQ(cpn.negativeX.pf, 63 * 0.18);
    EXPECT_DOUBLE_EQ(cpn.positiveX.pf, 5 * 0.18);
    EXPECT_DOUBLE_EQ(cpn.negativeY.pf, 10 * 0.18);
    EXPECT_DOUBLE_EQ(cpn.positiveY.pf, 11 * 0.18);
    // Re-encoding drops bit 7 of the bytes 0xBF, 0xC5 and 0x8B, which is why the word comes back
    // as 0x0B4A453F.
    EXPECT_EQ(EncodeCpnWord(cpn), 0x0B4A453Fu);
}

TEST(CalibrationConstants, TwelveBitsEach) {
    // calX is the low 12 bits and calY bits 16-27, so 0xF7FF gives 0x7FF and 0xF800 gives 0x800,
    // with the top nibble of each half dropped.
    const CalibrationConstants cal = DecodeCalibrationWord(0xF800F7FFu);
    EXPECT_EQ(cal.calX, 0x7FF);
    EXPECT_EQ(cal.calY, 0x800);
}

// Outband differs from inband by 2 in both the start and the stop argument, and every argument
// shares the high byte 0x3E.
TEST(IcMfg, ArgumentsCarryTheManufacturerCode) {
    EXPECT_EQ(IcMfg::kCommandCode, 0xA0);
    EXPECT_EQ(IcMfg::StartArgument(false), 0x3E04);
    EXPECT_EQ(IcMfg::StartArgument(true), 0x3E06);
    EXPECT_EQ(IcMfg::kCalibrateArgument, 0x3E05);
    EXPECT_EQ(IcMfg::StopArgument(false), 0x3E08);
    EXPECT_EQ(IcMfg::StopArgument(true), 0x3E0A);
}

}  // namespace
