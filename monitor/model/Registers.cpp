/*
 * Decoders and encoders for the MONREG register words, all built from four local helpers that read
 * or write a bit range or a single bit of a 32-bit word. Each decoder splits a word into fields
 * and, where a physical unit exists, converts raw values with the functions from Conversions. Each
 * encoder ORs placed fields together, so bits that are not listed are 0 unless a preserved mask
 * copies them from the previous word. The decoder and encoder of a register use the same shifts
 * and widths, so a decoded field written back lands in its own place.
 */
#include "monitor/model/Registers.h"

namespace kest::monitor {

namespace {

// Bits [shift, shift+width) of word as a non-negative int.
int Field(std::uint32_t word, int shift, int width) {
    // The mask (1u << width) - 1 gives 0xFF for width 8. Example: Field(0x00AB1234, 16, 8) shifts
    // to 0x00AB and masks to 0xAB = 171. Width must stay below 32, and every caller here uses at
    // most 16.
    return static_cast<int>((word >> shift) & ((1u << width) - 1u));
}

bool Bit(std::uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

// value cut to width bits and moved to shift; negative values wrap in two's
// complement, as the register keeps only the low bits.
std::uint32_t Place(int value, int shift, int width) {
    // Example: Place(-1, 4, 2) casts to 0xFFFFFFFF, masks to 3 and yields 0x30. Place(300, 16, 8)
    // keeps 300 & 0xFF = 44, so an out-of-range value lands as its low bits.
    return (static_cast<std::uint32_t>(value) & ((1u << width) - 1u)) << shift;
}

std::uint32_t Flag(bool on, int bit) { return on ? (1u << bit) : 0u; }

}  // namespace

StatusFields DecodeStatusWord(std::uint32_t word) {
    StatusFields f;
    // Bit 12 and bits 24-31 are not decoded.
    f.tempAdrCount = Field(word, 0, 8);
    f.interruptFlag = Bit(word, 8);
    f.outband = Bit(word, 9);
    f.alarm = Bit(word, 10);
    f.batteryError = Bit(word, 11);
    f.memoryOverflow = Bit(word, 13);
    f.active = Bit(word, 14);
    f.started = Bit(word, 15);
    f.touchCount = Field(word, 16, 8);
    return f;
}

ExtSenseFields DecodeExtSenseFlagsWord(std::uint32_t word) {
    ExtSenseFields f;
    f.temperatureOn = Bit(word, 0);
    f.xOn = Bit(word, 1);
    f.yOn = Bit(word, 2);
    f.interruptMode = Bit(word, 3);
    f.interruptAverage = Field(word, 4, 2);
    f.xDifferential = Bit(word, 8);
    f.yDifferential = Bit(word, 9);
    f.interruptTimer = Field(word, 16, 8);
    f.touchOnly = Bit(word, 31);
    return f;
}

std::uint32_t EncodeExtSenseFlagsWord(const ExtSenseFields& f, std::uint32_t previousWord) {
    // Bits 24-27 come from previousWord. Bits 6-7, 10-15 and 28-30 are 0 in the new word.
    return Flag(f.touchOnly, 31) | (previousWord & kExtSensePreservedMask) |
           Place(f.interruptTimer, 16, 8) | Flag(f.yDifferential, 9) | Flag(f.xDifferential, 8) |
           Place(f.interruptAverage, 4, 2) | Flag(f.interruptMode, 3) | Flag(f.yOn, 2) |
           Flag(f.xOn, 1) | Flag(f.temperatureOn, 0);
}

TemperatureLimits DecodeTemperatureLimitWord(std::uint32_t word, const TemperatureScale& scale) {
    TemperatureLimits limits;
    // The high limit is the top byte and the low limit the byte below it. Bits 0-15 belong to
    // other register contents, which the encoder copies back.
    limits.highRaw = Field(word, 24, 8);
    limits.lowRaw = Field(word, 16, 8);
    limits.highCelsius = TemperatureRawToCelsius(limits.highRaw, scale);
    limits.lowCelsius = TemperatureRawToCelsius(limits.lowRaw, scale);
    return limits;
}

std::optional<std::uint32_t> EncodeTemperatureLimitWord(int highRaw, int lowRaw,
                                                        std::uint32_t previousWord) {
    // Both raw values are checked before any bit is placed, so a single value out of range yields
    // nullopt. Without this check, Place would keep only that value's low byte.
    for (const int raw : {highRaw, lowRaw})
        if (raw < kTemperatureRawMin || raw > kTemperatureRawMax) return std::nullopt;
    return Place(highRaw, 24, 8) | Place(lowRaw, 16, 8) |
           (previousWord & kTemperatureLimitPreservedMask);
}

AreaFields DecodeAreaWord(std::uint32_t word) {
    AreaFields f;
    f.u = Field(word, 0, 8);
    // Bits 12-15 are skipped.
    f.av = Field(word, 8, 4);
    f.alarmCount = Field(word, 16, 8);
    f.a = Field(word, 24, 8);
    return f;
}

std::uint32_t EncodeAreaWord(int a, int alarmCount, int av, int u) {
    return Place(a, 24, 8) | Place(alarmCount, 16, 8) | Place(av, 8, 4) | Place(u, 0, 8);
}

// Values up to 224 pass unchanged, including negative values. Both 225 and 230 become 225.
int StartAlarmCount(int pageValue) { return pageValue > 224 ? 225 : pageValue; }

TimerFields DecodeTimerWord(std::uint32_t word) {
    TimerFields f;
    f.interval = Field(word, 0, 8);
    // The field is 16 bits wide, so a decoded startupTime lies in 0-65535.
    f.startupTime = Field(word, 16, 16);
    return f;
}

std::uint32_t EncodeTimerWord(int startupTime, int interval) {
    return Place(startupTime, 16, 16) | Place(interval, 0, 8);
}

SensorLimits DecodeCapacitanceLimitWord(std::uint32_t word, int cal) {
    SensorLimits limits;
    // Both 12-bit limits are converted to pF against the constant passed in, which
    // DecodeMonitorState supplies as calX for 0x16 and calY for 0x17.
    limits.low.raw = Field(word, 0, 12);
    limits.high.raw = Field(word, 16, 12);
    limits.low.pf = CapacitanceRawToPf(limits.low.raw, cal);
    limits.high.pf = CapacitanceRawToPf(limits.high.raw, cal);
    return limits;
}

std::uint32_t EncodeCapacitanceLimitWord(int highRaw, int lowRaw) {
    return Place(highRaw, 16, 12) | Place(lowRaw, 0, 12);
}

Normalisation DecodeNormalisationWord(std::uint32_t word) {
    Normalisation n;
    n.offset = Field(word, 0, 12);
    n.factor = Field(word, 16, 12);
    if (n.factor == 0) n.factor = 1;  // keeps every later division defined
    return n;
}

std::uint32_t EncodeNormalisationWord(int factor, int offset) {
    return Place(factor, 16, 12) | Place(offset, 0, 12);
}

namespace {

// Each compensation is a 6-bit step at shift, with its enable flag directly above at shift + 6.
// The four compensations sit one byte apart, so bit 7 of each byte is unused. Example: 0x40404040
// decodes to step 0 with enable set in all four.
Compensation DecodeCompensation(std::uint32_t word, int shift) {
    Compensation c;
    c.step = Field(word, shift, 6);
    c.enable = Bit(word, shift + 6);
    c.pf = CpnStepToPf(c.step);
    return c;
}

std::uint32_t EncodeCompensation(const Compensation& c, int shift) {
    // pf is not encoded; only step and enable are written, so a pf changed without changing its
    // step is not stored.
    return Flag(c.enable, shift + 6) | Place(c.step, shift, 6);
}

}  // namespace

CpnFields DecodeCpnWord(std::uint32_t word) {
    CpnFields cpn;
    cpn.negativeX = DecodeCompensation(word, 0);
    cpn.positiveX = DecodeCompensation(word, 8);
    cpn.negativeY = DecodeCompensation(word, 16);
    cpn.positiveY = DecodeCompensation(word, 24);
    return cpn;
}

std::uint32_t EncodeCpnWord(const CpnFields& cpn) {
    return EncodeCompensation(cpn.positiveY, 24) | EncodeCompensation(cpn.negativeY, 16) |
           EncodeCompensation(cpn.positiveX, 8) | EncodeCompensation(cpn.negativeX, 0);
}

CalibrationConstants DecodeCalibrationWord(std::uint32_t word) {
    CalibrationConstants c;
    c.calX = Field(word, 0, 12);
    // Bits 12-15 and 28-31 are ignored.
    c.calY = Field(word, 16, 12);
    return c;
}

}  // namespace kest::monitor
