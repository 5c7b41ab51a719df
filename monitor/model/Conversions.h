// Conversions between raw register values and the engineering values the
// program shows: degrees Celsius, picofarads, compensation steps, dates.
#pragma once

#include <cstdint>
#include <optional>

namespace kest::monitor {

// Truncates toward zero, treating a value within a hair (1e-9 relative) of an
// integer as that integer. Decimal inputs such as 0.3 / 0.1 or 0.54 / 0.18 come
// out a hair below the exact quotient in binary floating point, and a plain
// truncation would lose a whole step. NaN gives 0; values beyond the int range
// saturate.
int TruncateTowardZero(double value);

// Temperature scale of the tag, from UID block 0x0E.
struct TemperatureScale {
    double slope = 1.0;   // degrees C per raw step: S/100, 1.0 when S = 0
    double offset = 0.0;  // degrees C: O
};

// Slope byte S is bits 8-15 and offset byte O bits 0-7 of the UID word 0x0E.
TemperatureScale TemperatureScaleFromUidWord(std::uint32_t word0E);

// Raw step to degrees C: raw * slope - offset.
double TemperatureRawToCelsius(int raw, const TemperatureScale& scale);

// Degrees C to raw: (celsius + offset) / slope, truncated toward zero. The
// result is not wrapped and may lie outside what a register holds.
int TemperatureCelsiusToRaw(double celsius, const TemperatureScale& scale);

// The raw values a temperature limit register byte holds.
constexpr int kTemperatureRawMin = 0;
constexpr int kTemperatureRawMax = 255;

// The raw limit for `celsius` when the register can hold it (0-255); nothing for
// NaN, an infinity or a value outside: its low byte would be another, plainly
// wrong limit (-45 C on the usual scale would come back as +83 C).
std::optional<int> TemperatureLimitRaw(double celsius, const TemperatureScale& scale);

// What a limit can be on a tag of this scale: the temperatures of raw 0 and 255.
struct TemperatureSpan {
    double lowest = 0.0;
    double highest = 0.0;
};
TemperatureSpan HoldableTemperatures(const TemperatureScale& scale);

// Capacitance: one raw step is 1 fF; limits are offsets in pF from the
// sensor's calibration constant.
constexpr int kCapacitanceRawMax = 4095;

// (raw - cal) / 1000.
double CapacitanceRawToPf(int raw, int cal);

// cal + pf * 1000 truncated toward zero, then above 4095 -> 4095 and at or
// below 0 -> 0.
int CapacitancePfToRaw(double pf, int cal);

// Default touch limit offsets in pF.
constexpr double kDefaultXHighLimitPf = 1.5;
constexpr double kDefaultXLowLimitPf = -3.0;
constexpr double kDefaultYHighLimitPf = 3.0;
constexpr double kDefaultYLowLimitPf = -1.5;

// Capacitance compensation: one adjust step is 0.18 pF.
constexpr double kCpnStepPf = 0.18;
constexpr int kCpnStepMax = 63;  // the register holds 6 bits

double CpnStepToPf(int step);
// pf / 0.18 truncated toward zero (not limited to 6 bits; the word masks it).
int CpnPfToStep(double pf);

// Start date: whole minutes since 1970-01-01 00:00 UTC, as written to USER
// block 0xFF. Integer division of the seconds by 60.
std::uint32_t StartDateFromEpochSeconds(std::int64_t secondsSinceEpoch);
// The start date for the current system time.
std::uint32_t CurrentStartDate();
// Seconds since 1970-01-01 00:00 UTC of the minute startDate + minutes.
std::int64_t EpochSecondsFromMinutes(std::uint32_t startDate, std::int64_t minutes);

}  // namespace kest::monitor
