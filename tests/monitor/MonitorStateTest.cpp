/*
 * Checks that DecodeMonitorState and its per-register helpers turn the UID and monitor-register
 * words of a TagMemoryImage into the fields of MonitorState. It also checks that the Encode
 * helpers used by a start produce words that decode back to the values they were given.
 * SampleImage supplies one image with a distinct value in every interpreted word, and the tests
 * change single words of it and compare the decoded state. BankSizes decides whether the two bank
 * sizes are recomputed from the U byte of the area word or left as the state already held them.
 * The defaults of a fresh MonitorState are pinned too, because the partial-decoder test reads its
 * untouched fields against them.
 */
#include "monitor/model/MonitorState.h"

#include <gtest/gtest.h>

using namespace kest::monitor;

namespace {

// A tag image with every interpreted field at a distinct value.
TagMemoryImage SampleImage() {
    TagMemoryImage image;
    image.uid[0x0E] = 0xFFFF3228u;  // slope 0.50 C/step, offset 40 C
    image.monreg[0x0] =
        0xFF03E60Cu;  // 12 words, started, active, overflow, alarm, outband; 3 touches
    image.monreg[0x1] =
        0x0F0A031Bu;  // temp, X, interrupt mode, average 1, both differential, timer 10
    // With the scale above, each limit byte reads as raw × slope − offset: 0x78 is 120, and 120 ×
    // 0.5 − 40 = 20.0; 0x50 is 80, and 80 × 0.5 − 40 = 0.0.
    image.monreg[0x2] = 0x78501234u;  // limits 20.0 C and 0.0 C
    image.monreg[0x3] = 0xDEADBEEFu;  // block 0x13, not interpreted
    image.monreg[0x4] = 0x0A1403F0u;  // A 10, alarm count 20, AV 3, U 0xF0
    image.monreg[0x5] = 0x003C0005u;  // startup 60 min, interval 5 min
    image.monreg[0x6] = 0x0DAC0000u;  // X high 3500, low 0
    image.monreg[0x7] = 0x0FA001F4u;  // Y high 4000, low 500
    image.monreg[0x8] = 0x00000010u;  // X factor 0 (read as 1), offset 16
    image.monreg[0x9] = 0x00030005u;  // Y factor 3, offset 5
    image.monreg[0xA] = 0x0B4A453Fu;  // CPN
    // CalX sits in the low half and CalY in the high half; the capacitance limits below read as
    // (raw − Cal) / 1000 pF against them.
    image.monreg[0xB] = 0x03E807D0u;  // CalX 2000, CalY 1000
    return image;
}

TEST(DecodeMonitorState, FillsEveryValueFromTheImage) {
    MonitorState state;
    DecodeMonitorState(SampleImage(), BankSizes::FromU, state);

    EXPECT_DOUBLE_EQ(state.temperature.slope, 0.5);
    EXPECT_DOUBLE_EQ(state.temperature.offset, 40.0);

    EXPECT_EQ(state.status.tempAdrCount, 12);
    EXPECT_EQ(state.status.touchCount, 3);
    EXPECT_TRUE(state.status.started);
    EXPECT_TRUE(state.status.active);
    EXPECT_TRUE(state.status.memoryOverflow);
    EXPECT_TRUE(state.status.alarm);
    EXPECT_TRUE(state.status.outband);
    EXPECT_FALSE(state.status.batteryError);
    EXPECT_FALSE(state.status.interruptFlag);

    EXPECT_EQ(state.timer.startupTime, 60);
    EXPECT_EQ(state.timer.interval, 5);

    EXPECT_DOUBLE_EQ(state.temperatureHighLimit, 20.0);
    EXPECT_DOUBLE_EQ(state.temperatureLowLimit, 0.0);

    EXPECT_EQ(state.area.u, 0xF0);
    EXPECT_EQ(state.area.av, 3);
    EXPECT_EQ(state.area.alarmCount, 20);
    EXPECT_EQ(state.area.a, 10);
    // With the sizes taken from U, the sample's U of 0xF0 splits the banks into 214 and 14.
    EXPECT_EQ(state.mondatSize, 214);
    EXPECT_EQ(state.userSize, 14);

    EXPECT_TRUE(state.extSense.temperatureOn);
    EXPECT_TRUE(state.extSense.xOn);
    EXPECT_FALSE(state.extSense.yOn);
    EXPECT_TRUE(state.extSense.interruptMode);
    EXPECT_EQ(state.extSense.interruptAverage, 1);
    EXPECT_TRUE(state.extSense.xDifferential);
    EXPECT_TRUE(state.extSense.yDifferential);
    EXPECT_EQ(state.extSense.interruptTimer, 10);
    EXPECT_FALSE(state.extSense.touchOnly);

    EXPECT_EQ(state.calX, 2000);
    EXPECT_EQ(state.calY, 1000);
    // (3500 − 2000) / 1000 gives +1.5 pF for the high limit, and (0 − 2000) / 1000 gives −2.0 pF
    // for the low one.
    EXPECT_EQ(state.xLimits.high.raw, 3500);
    EXPECT_EQ(state.xLimits.low.raw, 0);
    EXPECT_DOUBLE_EQ(state.xLimits.high.pf, 1.5);
    EXPECT_DOUBLE_EQ(state.xLimits.low.pf, -2.0);
    EXPECT_EQ(state.yLimits.high.raw, 4000);
    EXPECT_EQ(state.yLimits.low.raw, 500);
    EXPECT_DOUBLE_EQ(state.yLimits.high.pf, 3.0);  // relative to CalY, not CalX
    EXPECT_DOUBLE_EQ(state.yLimits.low.pf, -0.5);

    // The low byte 0x3F reads as step 63 with the enable bit clear, and the next byte 0x45 reads
    // as step 5 with it set.
    EXPECT_EQ(state.cpn.negativeX.step, 63);
    EXPECT_FALSE(state.cpn.negativeX.enable);
    EXPECT_EQ(state.cpn.positiveX.step, 5);
    EXPECT_TRUE(state.cpn.positiveX.enable);
    EXPECT_EQ(state.cpn.negativeY.step, 10);
    EXPECT_TRUE(state.cpn.negativeY.enable);
    EXPECT_EQ(state.cpn.positiveY.step, 11);
    EXPECT_FALSE(state.cpn.positiveY.enable);
    EXPECT_DOUBLE_EQ(state.cpn.positiveX.pf, 0.9);

    // The stored X factor of 0 is reported as 1, while Y's 3 passes through unchanged.
    EXPECT_EQ(state.xNormalisation.factor, 1);
    EXPECT_EQ(state.xNormalisation.offset, 16);
    EXPECT_EQ(state.yNormalisation.factor, 3);
    EXPECT_EQ(state.yNormalisation.offset, 5);
}

TEST(DecodeMonitorState, BankSizesFollowUOnlyWhenAsked) {
    struct Case {
        BankSizes sizes;
        int u;
        int mondatSize, userSize;
    } cases[] = {
        {BankSizes::FromU, 0xFA, 224, 4},
        {BankSizes::FromU, 0x1A, 1, 228},
        {BankSizes::FromU, 0xFF, 229, 0},
        {BankSizes::Keep, 0xFA, 111, 7},  // sizes of the previous decode stay
        {BankSizes::Keep, 0x1A, 111, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "sizes from U " << (c.sizes == BankSizes::FromU) << ", U=" << c.u);
        TagMemoryImage image = SampleImage();
        // Only the low byte of the area word is replaced, so A, the alarm count and AV stay as in
        // the sample.
        image.monreg[0x4] = (image.monreg[0x4] & 0xFFFFFF00u) | static_cast<std::uint32_t>(c.u);
        MonitorState state;
        // Sizes that differ from every expected recomputed pair make a Keep decode visible,
        // because a recompute would overwrite them.
        state.mondatSize = 111;
        state.userSize = 7;
        DecodeMonitorState(image, c.sizes, state);
        EXPECT_EQ(state.area.u, c.u);  // U itself is always taken
        EXPECT_EQ(state.mondatSize, c.mondatSize);
        EXPECT_EQ(state.userSize, c.userSize);
        EXPECT_EQ(state.timer.interval, 5);  // the rest decodes either way
    }
}

TEST(DecodeMonitorState, SlopeByteZeroReadsAsOne) {
    TagMemoryImage image = SampleImage();
    // Because a slope byte of 0 is taken as 1, the limits come out as raw − 10: 0x78 gives 110 and
    // 0x50 gives 70.
    image.uid[0x0E] = 0x0000000Au;  // S = 0, O = 10
    MonitorState state;
    DecodeMonitorState(image, BankSizes::FromU, state);
    EXPECT_DOUBLE_EQ(state.temperature.slope, 1.0);
    EXPECT_DOUBLE_EQ(state.temperatureHighLimit, 0x78 - 10.0);
    EXPECT_DOUBLE_EQ(state.temperatureLowLimit, 0x50 - 10.0);
}

TEST(DecodeMonitorState, PartialDecodersTouchOnlyTheirRegister) {
    const TagMemoryImage image = SampleImage();
    MonitorState state;
    DecodeStatusRegister(image, state);
    EXPECT_TRUE(state.status.started);
    EXPECT_EQ(state.status.tempAdrCount, 12);
    // The interval still holds MonitorState's default of 1 and calX its 0, so the status decoder
    // left the timer and calibration words alone.
    EXPECT_EQ(state.timer.interval, 1);
    EXPECT_EQ(state.calX, 0);

    DecodeCalibrationConstants(image, state);
    EXPECT_EQ(state.calX, 2000);
    EXPECT_EQ(state.calY, 1000);
    // U keeps its default because the calibration decoder does not read the area word.
    EXPECT_EQ(state.area.u, TagBlock::kStandardU);
}

TEST(MonitorState, StartsWithTheProgramDefaults) {
    const MonitorState state;
    EXPECT_EQ(state.timer.startupTime, 0);
    EXPECT_EQ(state.timer.interval, 1);
    EXPECT_EQ(state.area.alarmCount, 20);
    EXPECT_EQ(state.area.a, 200);
    EXPECT_EQ(state.area.u, 0xFA);
    EXPECT_EQ(state.extSense.interruptTimer, 50);
    EXPECT_EQ(state.extSense.interruptAverage, 0);
    EXPECT_EQ(state.mondatSize, 224);
    EXPECT_EQ(state.userSize, 4);
    EXPECT_EQ(state.xNormalisation.factor, 1);
    EXPECT_DOUBLE_EQ(state.temperature.slope, 1.0);
}

// The words a start writes decode back to the values it was given.
TEST(DecodeMonitorState, StartWordsComeBackAsWritten) {
    TagMemoryImage image = SampleImage();
    // 0x19 is 25 in the slope byte, read as 0.25, and 0x05 is the offset of 5.
    image.uid[0x0E] = 0x00001905u;  // slope 0.25, offset 5
    const TemperatureScale scale = TemperatureScaleFromUidWord(image.uid[0x0E]);
    const int calX = 3000, calY = 1000;
    // This is the same half-word layout the decoder reads back: CalY high, CalX low.
    image.monreg[0xB] = (static_cast<std::uint32_t>(calY) << 16) | calX;

    // The old word is kept so that the check below can confirm the limit encoding carries over its
    // low 16 bits.
    const std::uint32_t oldLimitWord = image.monreg[0x2];
    image.monreg[0x2] =
        EncodeTemperatureLimitWord(TemperatureCelsiusToRaw(22.5, scale),
                                   TemperatureCelsiusToRaw(-4.75, scale), oldLimitWord)
            .value();
    // An alarm count of 300 is asked for, and StartAlarmCount turns it into the 225 that decodes
    // back.
    image.monreg[0x4] =
        EncodeAreaWord(kStartInterruptArea, StartAlarmCount(300), 4, TagBlock::kStandardU);
    image.monreg[0x5] = EncodeTimerWord(60000, 255);
    image.monreg[0x6] = EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultXHighLimitPf, calX),
                                                   CapacitancePfToRaw(kDefaultXLowLimitPf, calX));
    image.monreg[0x7] = EncodeCapacitanceLimitWord(CapacitancePfToRaw(kDefaultYHighLimitPf, calY),
                                                   CapacitancePfToRaw(kDefaultYLowLimitPf, calY));
    image.monreg[0x8] = kDefaultNormalisationWord;
    image.monreg[0x9] = kDefaultNormalisationWord;

    MonitorState state;
    DecodeMonitorState(image, BankSizes::FromU, state);
    EXPECT_DOUBLE_EQ(state.temperatureHighLimit, 22.5);
    EXPECT_DOUBLE_EQ(state.temperatureLowLimit, -4.75);
    EXPECT_EQ(image.monreg[0x2] & 0xFFFFu, oldLimitWord & 0xFFFFu);
    EXPECT_EQ(state.area.a, 10);
    EXPECT_EQ(state.area.alarmCount, 225);
    EXPECT_EQ(state.area.av, 4);
    EXPECT_EQ(state.mondatSize, 224);
    EXPECT_EQ(state.userSize, 4);
    EXPECT_EQ(state.timer.startupTime, 60000);
    EXPECT_EQ(state.timer.interval, 255);
    // With CalX at 3000, +1.5 pF would need raw 4500, but the field stops at 4095, so the limit
    // reads back as 1.095 pF; −3.0 pF lands exactly on raw 0.
    EXPECT_DOUBLE_EQ(state.xLimits.high.pf, 1.095);  // 4095 clamps the +1.5 pF
    EXPECT_DOUBLE_EQ(state.xLimits.low.pf, -3.0);
    EXPECT_DOUBLE_EQ(state.yLimits.high.pf, 3.0);
    // With CalY at 1000, −1.5 pF would be raw −500, which is clamped to 0 and so reads back as (0
    // − 1000) / 1000 = −1.0 pF.
    EXPECT_DOUBLE_EQ(state.yLimits.low.pf, -1.0);  // 0 clamps the -1.5 pF
    EXPECT_EQ(state.xNormalisation.factor, 1);
    EXPECT_EQ(state.xNormalisation.offset, 0);
}

}  // namespace
