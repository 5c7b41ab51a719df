// Bit fields of the MONREG registers: a decoded form of each register and the
// word encoders the configuration operations write with. Whenever a word is
// built, bits that carry no field are 0 unless the register preserves them.
#pragma once

#include <cstdint>
#include <optional>

#include "monitor/model/Conversions.h"
#include "monitor/model/TagMemory.h"

namespace kest::monitor {

// ---- status register (0x10) -------------------------------------------------
namespace StatusBit {
constexpr std::uint32_t kInterruptFlag = 1u << 8;
constexpr std::uint32_t kOutband = 1u << 9;
constexpr std::uint32_t kAlarm = 1u << 10;
constexpr std::uint32_t kBatteryError = 1u << 11;
constexpr std::uint32_t kMemoryOverflow = 1u << 13;
constexpr std::uint32_t kActive = 1u << 14;
constexpr std::uint32_t kStartMon = 1u << 15;
}  // namespace StatusBit

struct StatusFields {
    int tempAdrCount = 0;  // bits 0-7
    bool interruptFlag = false;
    bool outband = false;
    bool alarm = false;
    bool batteryError = false;
    bool memoryOverflow = false;
    bool active = false;
    bool started = false;  // STARTMON, bit 15
    int touchCount = 0;    // bits 16-23
};

StatusFields DecodeStatusWord(std::uint32_t word);

// The hard reset of start monitor clears STARTMON, active and bits 24-31 and
// keeps everything else.
constexpr std::uint32_t kHardResetStatusMask = 0x00FF3FFFu;
constexpr std::uint32_t HardResetStatusWord(std::uint32_t statusWord) {
    return statusWord & kHardResetStatusMask;
}

// ---- ExtSense flags register (0x11) -----------------------------------------
struct ExtSenseFields {
    bool temperatureOn = false;  // bit 0
    bool xOn = false;            // bit 1
    bool yOn = false;            // bit 2
    bool interruptMode = false;  // bit 3
    int interruptAverage = 0;    // bits 4-5
    bool xDifferential = false;  // bit 8
    bool yDifferential = false;  // bit 9
    int interruptTimer = 0;      // bits 16-23
    bool touchOnly = false;      // bit 31
};

// The interrupt timer every start, calibration, preset load and read writes or assumes.
constexpr int kInterruptTimer = 10;

// Bits 24-27 are not the program's: they are rewritten as last read.
constexpr std::uint32_t kExtSensePreservedMask = 0x0F000000u;

ExtSenseFields DecodeExtSenseFlagsWord(std::uint32_t word);
// previousWord is the register as last read; only its bits 24-27 are kept.
// The interrupt average and the interrupt timer are cut to their field widths.
std::uint32_t EncodeExtSenseFlagsWord(const ExtSenseFields& fields, std::uint32_t previousWord);

// ---- temperature limit register (0x12) --------------------------------------
constexpr std::uint32_t kTemperatureLimitPreservedMask = 0x0000FFFFu;

struct TemperatureLimits {
    int highRaw = 0;  // bits 24-31
    int lowRaw = 0;   // bits 16-23
    double highCelsius = 0.0;
    double lowCelsius = 0.0;
};

TemperatureLimits DecodeTemperatureLimitWord(std::uint32_t word, const TemperatureScale& scale);
// Bits 0-15 come from previousWord. Nothing when a raw value is outside 0-255:
// the register's byte would hold another limit than the one asked for.
std::optional<std::uint32_t> EncodeTemperatureLimitWord(int highRaw, int lowRaw,
                                                        std::uint32_t previousWord);

// ---- area register (0x14) ---------------------------------------------------
struct AreaFields {
    int u = 0;           // bits 0-7: MONDAT end / USER start pointer
    int av = 0;          // bits 8-11: averaging exponent
    int alarmCount = 0;  // bits 16-23
    int a = 0;           // bits 24-31: interrupt area (MONDAT words for touch events)
};

AreaFields DecodeAreaWord(std::uint32_t word);
// Each value is cut to its field width.
std::uint32_t EncodeAreaWord(int a, int alarmCount, int av, int u);

// Start monitor limits the alarm count to 225 (a value above 224 becomes 225)
// and always writes an interrupt area of 10.
constexpr int kStartInterruptArea = 10;
int StartAlarmCount(int pageValue);

// ---- timer register (0x15) --------------------------------------------------
struct TimerFields {
    int interval = 0;     // bits 0-7, minutes
    int startupTime = 0;  // bits 16-31, minutes
};

TimerFields DecodeTimerWord(std::uint32_t word);
// Bits 8-15 are written as 0. The startup time is not range-checked (the page
// keeps it within 0-60000); only its low 16 bits fit the word.
std::uint32_t EncodeTimerWord(int startupTime, int interval);

// ---- X and Y limit registers (0x16, 0x17) -----------------------------------
struct CapacitanceLimit {
    int raw = 0;      // 12 bits
    double pf = 0.0;  // relative to the sensor's calibration constant
};

struct SensorLimits {
    CapacitanceLimit high;  // bits 16-27
    CapacitanceLimit low;   // bits 0-11
};

SensorLimits DecodeCapacitanceLimitWord(std::uint32_t word, int cal);
std::uint32_t EncodeCapacitanceLimitWord(int highRaw, int lowRaw);

// ---- X and Y normalisation registers (0x18, 0x19) ---------------------------
struct Normalisation {
    int factor = 1;  // bits 16-27; 0 is read as 1
    int offset = 0;  // bits 0-11, unsigned
};

Normalisation DecodeNormalisationWord(std::uint32_t word);
std::uint32_t EncodeNormalisationWord(int factor, int offset);
// The only word the program writes to both registers: factor 1, offset 0.
constexpr std::uint32_t kDefaultNormalisationWord = 0x00010000u;

// ---- CPN register (0x1A) ----------------------------------------------------
struct Compensation {
    double pf = 0.0;  // accumulated compensation; decoding sets step * 0.18
    int step = 0;     // 6 bits in the register
    bool enable = false;
};

struct CpnFields {
    Compensation negativeX;  // bits 0-5, enable bit 6
    Compensation positiveX;  // bits 8-13, enable bit 14
    Compensation negativeY;  // bits 16-21, enable bit 22
    Compensation positiveY;  // bits 24-29, enable bit 30
};

CpnFields DecodeCpnWord(std::uint32_t word);
// Uses the steps and enables; steps are cut to 6 bits.
std::uint32_t EncodeCpnWord(const CpnFields& cpn);
// All steps 0, all enables set: what calibration writes before its first run.
constexpr std::uint32_t kCpnResetWord = 0x40404040u;

// ---- calibration constant register (0x1B) -----------------------------------
struct CalibrationConstants {
    int calX = 0;  // bits 0-11
    int calY = 0;  // bits 16-27
};

CalibrationConstants DecodeCalibrationWord(std::uint32_t word);

// ---- ICMfg commands ---------------------------------------------------------
// Command code and 16-bit argument of the tag's custom command: the argument's
// high byte is the tag's manufacturer code, its low byte the parameter.
namespace IcMfg {
constexpr int kCommandCode = 0xA0;
constexpr int kCalibrate = 0x01;
constexpr int kOutband = 0x02;
constexpr int kStart = 0x04;
constexpr int kStop = 0x08;

constexpr int Argument(int parameter) { return (kTagManufacturerCode << 8) | (parameter & 0xFF); }
// 0x3E04, or 0x3E06 for outband.
constexpr int StartArgument(bool outband) { return Argument(kStart | (outband ? kOutband : 0)); }
// 0x3E08, or 0x3E0A for outband.
constexpr int StopArgument(bool outband) { return Argument(kStop | (outband ? kOutband : 0)); }
// 0x3E05.
constexpr int kCalibrateArgument = Argument(kStart | kCalibrate);
}  // namespace IcMfg

}  // namespace kest::monitor
