/*
 * Converts raw register values to engineering units and back. Every conversion from a double to an
 * int goes through TruncateTowardZero, which clamps NaN and out-of-range values and then applies a
 * relative 1e-9 nudge before truncating. Temperature uses the slope and offset decoded from UID
 * word 0x0E. Capacitance is an offset in femtofarads from a calibration constant, and dates are
 * whole minutes since the epoch.
 */
#include "monitor/model/Conversions.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace kest::monitor {

int TruncateTowardZero(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    // The range is checked before any cast, because converting a double outside int range to int
    // is undefined behaviour.
    if (value >= kMax) return std::numeric_limits<int>::max();
    if (value <= kMin) return std::numeric_limits<int>::min();
    const double tolerance = 1e-9 * std::fmax(1.0, std::fabs(value));
    // E.g. 0.54 / 0.18 is 2.9999999999999996; a tolerance of about 3e-9 lifts it just past 3, so
    // trunc gives 3. Negative values are pushed away from zero.
    const double nudged = value + (value < 0 ? -tolerance : tolerance);
    const double truncated = std::trunc(nudged);
    // The nudge can carry a value just under the int limit past it, so the bounds are checked
    // again.
    if (truncated >= kMax) return std::numeric_limits<int>::max();
    if (truncated <= kMin) return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

TemperatureScale TemperatureScaleFromUidWord(std::uint32_t word0E) {
    TemperatureScale scale;
    const unsigned slopeByte = (word0E >> 8) & 0xFF;
    // E.g. word 0x3228: slope byte 0x32 = 50 gives 0.5, offset byte 0x28 gives 40, so raw 100
    // reads as 0.5 x 100 - 40 = 10 degrees C.
    scale.slope = slopeByte == 0 ? 1.0 : slopeByte / 100.0;
    scale.offset = static_cast<double>(word0E & 0xFF);
    return scale;
}

double TemperatureRawToCelsius(int raw, const TemperatureScale& scale) {
    return raw * scale.slope - scale.offset;
}

int TemperatureCelsiusToRaw(double celsius, const TemperatureScale& scale) {
    // A zero slope cannot come from the UID word, but a caller may fill the
    // scale by hand; it is read as 1.0 like a zero slope byte.
    const double slope = scale.slope == 0.0 ? 1.0 : scale.slope;
    return TruncateTowardZero((celsius + scale.offset) / slope);
}

std::optional<int> TemperatureLimitRaw(double celsius, const TemperatureScale& scale) {
    if (!std::isfinite(celsius)) return std::nullopt;
    const int raw = TemperatureCelsiusToRaw(celsius, scale);
    // An out-of-range result is rejected rather than masked to a byte.
    if (raw < kTemperatureRawMin || raw > kTemperatureRawMax) return std::nullopt;
    return raw;
}

TemperatureSpan HoldableTemperatures(const TemperatureScale& scale) {
    return {TemperatureRawToCelsius(kTemperatureRawMin, scale),
            TemperatureRawToCelsius(kTemperatureRawMax, scale)};
}

double CapacitanceRawToPf(int raw, int cal) { return (raw - cal) / 1000.0; }

int CapacitancePfToRaw(double pf, int cal) {
    const int raw = TruncateTowardZero(cal + pf * 1000.0);
    if (raw > kCapacitanceRawMax) return kCapacitanceRawMax;
    // Thanks to this order, anything at or below 0 becomes 0 and anything from 4096 up becomes
    // 4095.
    if (raw <= 0) return 0;
    return raw;
}

double CpnStepToPf(int step) { return step * kCpnStepPf; }

int CpnPfToStep(double pf) { return TruncateTowardZero(pf / kCpnStepPf); }

std::uint32_t StartDateFromEpochSeconds(std::int64_t secondsSinceEpoch) {
    // E.g. 125 s gives minute 2; the cast keeps the low 32 bits of the quotient.
    return static_cast<std::uint32_t>(secondsSinceEpoch / 60);
}

std::uint32_t CurrentStartDate() {
    return StartDateFromEpochSeconds(static_cast<std::int64_t>(std::time(nullptr)));
}

std::int64_t EpochSecondsFromMinutes(std::uint32_t startDate, std::int64_t minutes) {
    return (static_cast<std::int64_t>(startDate) + minutes) * 60;
}

}  // namespace kest::monitor
