// The simulated TMX7450 tag: 256 blocks of 32 bits, the monitor registers,
// logging driven by a simulated clock, two capacitive touch sensors with
// compensation, calibration and an injectable battery fault.
//
// Pure state machine: no I/O, no threads, no real time. The clock moves only
// through AdvanceTo/AdvanceBy, and every event on the way (start of
// monitoring, samples, scheduled touches) runs at its own simulated instant.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::sim {

namespace tagmap {
constexpr unsigned kStatus = 0x10;
constexpr unsigned kExtSense = 0x11;
constexpr unsigned kTempLimit = 0x12;
constexpr unsigned kArea = 0x14;
constexpr unsigned kTimer = 0x15;
constexpr unsigned kXLimit = 0x16;
constexpr unsigned kYLimit = 0x17;
constexpr unsigned kXNorm = 0x18;
constexpr unsigned kYNorm = 0x19;
constexpr unsigned kCpn = 0x1A;
constexpr unsigned kCal = 0x1B;
constexpr unsigned kMondat = 0x1C;
constexpr unsigned kStartDate = 0xFF;

// Status register bits.
constexpr uint32_t kInterruptFlag = 1u << 8;
constexpr uint32_t kOutband = 1u << 9;
constexpr uint32_t kAlarm = 1u << 10;
constexpr uint32_t kBatteryError = 1u << 11;
constexpr uint32_t kOverflow = 1u << 13;
constexpr uint32_t kActive = 1u << 14;
constexpr uint32_t kStartMon = 1u << 15;

// ExtSense flag bits.
constexpr uint32_t kTempOn = 1u << 0;
constexpr uint32_t kXOn = 1u << 1;
constexpr uint32_t kYOn = 1u << 2;
constexpr uint32_t kInterruptMode = 1u << 3;

constexpr uint8_t kMfgCode = 0x3E;
// The two bytes every UID of this tag family begins with: the allocation class 0xE0 and the
// manufacturer code. The other six bytes tell one tag from another.
constexpr uint64_t kUidPrefix = (uint64_t{0xE0} << 56) | (uint64_t{kMfgCode} << 48);
constexpr uint64_t kUidPrefixMask = uint64_t{0xFFFF} << 48;
}  // namespace tagmap

enum class Sensor { X = 0, Y = 1 };

class Tag {
public:
    // Counts one compensation step moves a reading; a positive step lowers
    // the reading, a negative step raises it.
    static constexpr int kCountsPerStep = 180;
    // Readings of the uncompensated sensors: both saturate until calibrated
    // (X above the converter's range, Y below it).
    static constexpr int kBaseX = 5748;
    static constexpr int kBaseY = -552;
    // Default capacitance change of a finger, in counts (1 count = 1 fF): it raises the
    // X reading and lowers the Y reading. Both leave a calibrated sensor's band (X above
    // CalX + 1.5 pF, Y below CalY - 1.5 pF) without reaching the end of the range, so the
    // stored event keeps a usable value.
    static constexpr int kTouchX = 1800;
    static constexpr int kTouchY = 1800;

    Tag();

    // ---- memory as seen over the air ----
    uint32_t Read(unsigned block) const { return m_mem[block & 0xFF]; }
    // A write from the reader. False when the block is read-only (the UID bank).
    bool HostWrite(unsigned block, uint32_t word);
    // Direct write, no rules (tests, presets).
    void Poke(unsigned block, uint32_t word) { m_mem[block & 0xFF] = word; }
    const std::array<uint32_t, 256>& Memory() const { return m_mem; }
    // The UID as blocks 0x02 (high half) and 0x03 (low half) hold it.
    uint64_t Uid() const { return (uint64_t{m_mem[0x02]} << 32) | m_mem[0x03]; }
    void SetUid(uint64_t uid) {
        m_mem[0x02] = static_cast<uint32_t>(uid >> 32);
        m_mem[0x03] = static_cast<uint32_t>(uid);
    }

    // The custom command: code 0xA0, argument 0x3E00 | parameter. False when
    // the tag does not know the command. *result = status bits 8-15 afterwards.
    bool IcMfg(unsigned code, unsigned argument, uint8_t* result);

    // ---- clock ----
    int64_t Now() const { return m_now; }
    void AdvanceTo(int64_t seconds);
    void AdvanceBy(int64_t seconds) { AdvanceTo(m_now + seconds); }

    // ---- environment ----
    void SetTouch(Sensor s, bool touched, int counts = 0);  // counts 0: the default
    bool Touched(Sensor s) const { return m_touched[static_cast<int>(s)]; }
    void SetBatteryFault(bool fault);
    bool BatteryFault() const { return m_batteryFault; }
    void SetConstantTemperature(double celsius);
    void SetDemo(bool demo);
    bool Demo() const { return m_demo; }

    // Temperature in °C at simulated second t (t may lie in the past).
    double TemperatureAt(int64_t t) const;
    // 12-bit sensor reading now (compensation and touch applied).
    int Reading(Sensor s) const;
    // Raw temperature byte of one measurement of `celsius`, as the tag's
    // slope and offset bytes define it.
    double RawOf(double celsius) const;

    bool Logging() const { return m_running; }
    std::string Describe() const;  // one-line state summary

    // Fills the tag with a finished run (logged preset): calibrated sensors,
    // eight hours of continuous logging with the demo profile at a 2 minute
    // interval, two touches, stopped. `startMinutes` is the start date to
    // store (minutes since 1970).
    void LoadLoggedRun(uint32_t startMinutes);

private:
    struct Scheduled {
        int64_t at;
        Sensor sensor;
        bool press;
    };

    void RunEventsAt(int64_t t);
    int64_t NextEventTime() const;
    int64_t NextSampleTime() const;
    void TakeSample(int64_t t);
    // Mean raw value of one measurement per second over [first, last].
    double AverageRaw(int64_t first, int64_t last) const;
    // Mean demo temperature over a stretch of simulated seconds.
    double DemoMeanOver(double fromSecond, double toSecond) const;
    void PushHalfOrByte(uint32_t value, unsigned bits);
    void CommitWord(bool fromStop);
    void HardStop(uint32_t reasonBit);
    void Start(bool outband);
    void Stop();
    void Calibrate();
    void TouchEdge(Sensor s, int64_t t);
    uint8_t NormalisedRaw(Sensor s, int reading) const;
    void SetStatus(uint32_t mask, bool on);
    unsigned TempCount() const { return m_mem[tagmap::kStatus] & 0xFF; }
    unsigned TouchCount() const { return (m_mem[tagmap::kStatus] >> 16) & 0xFF; }

    std::array<uint32_t, 256> m_mem{};
    int64_t m_now = 0;

    // Environment.
    bool m_touched[2] = {false, false};
    int m_touchCounts[2] = {kTouchX, kTouchY};
    bool m_batteryFault = false;
    bool m_demo = false;
    std::vector<std::pair<int64_t, double>> m_setpoints;  // constant temperature changes
    int64_t m_profileOrigin = 0;                          // demo profile counts from here

    // Running monitor, configuration latched at the start command.
    bool m_running = false;
    bool m_hardStopped = false;  // ended by overflow or battery fault: STARTMON stays
    int64_t m_startAt = 0;
    unsigned m_startup = 0, m_interval = 1, m_av = 0, m_area = 10, m_alarmCount = 20;
    unsigned m_mondatSize = 224;
    unsigned m_lowLimit = 0, m_highLimit = 255;
    bool m_outband = false, m_tempOn = false, m_touchOn = false;
    uint32_t m_xyOn = 0;
    unsigned m_samplesTaken = 0;
    uint32_t m_partial = 0;
    unsigned m_partialFill = 0;  // bytes (continuous) or halves (outband) in m_partial
    std::vector<Scheduled> m_schedule;
    size_t m_scheduleNext = 0;
};

}  // namespace kest::sim
