#include "sim/Tag.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace kest::sim {

using namespace tagmap;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Longest averaging window (2^15 one-second measurements); temperature set
// points older than this are no longer needed.
constexpr int64_t kLongestAverage = 1 << 15;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Tag::Tag() {
    // UID bank: revision 0x0102 and version 0x21, DSFID 0x01 and AFI 0x00,
    // UID E03E0A5C7B3D9F21 (manufacturer code 0x3E in bits 16-23 of block 2),
    // slope 0.50 °C per step and offset 40 °C in block 0x0E.
    m_mem[0x00] = 0x00210102;
    m_mem[0x01] = 0x00210100;
    m_mem[0x02] = 0xE03E0A5C;
    m_mem[0x03] = 0x7B3D9F21;
    m_mem[0x0E] = (50u << 8) | 40u;
    // Monitor registers of a tag fresh from the factory: stopped, U = 0xFA,
    // A = 10, alarm count 20, interval 1 minute, normalisation factor 1.
    m_mem[kArea] = (10u << 24) | (20u << 16) | 0xFA;
    m_mem[kTimer] = 1;
    m_mem[kXNorm] = 0x00010000;
    m_mem[kYNorm] = 0x00010000;
    m_setpoints.push_back({0, 22.0});
}

bool Tag::HostWrite(unsigned block, uint32_t word) {
    block &= 0xFF;
    if (block < kStatus) return false;  // UID bank is factory-locked
    if (block == kStatus && !(word & kStartMon)) {
        // Clearing STARTMON ends a run at once; a half-filled word is lost.
        m_running = false;
        m_partial = 0;
        m_partialFill = 0;
        m_hardStopped = false;
    }
    m_mem[block] = word;
    return true;
}

bool Tag::IcMfg(unsigned code, unsigned argument, uint8_t* result) {
    if (code != 0xA0 || (argument >> 8) != kMfgCode) return false;
    switch (argument & 0xFF) {
        case 0x04:
            Start(false);
            break;
        case 0x06:
            Start(true);
            break;
        case 0x05:
            Calibrate();
            break;
        case 0x08:
        case 0x0A:
            Stop();
            break;
        default:
            return false;
    }
    AdvanceTo(m_now);  // events due at this very instant (startup time 0)
    if (result) *result = static_cast<uint8_t>((m_mem[kStatus] >> 8) & 0xFF);
    return true;
}

void Tag::AdvanceTo(int64_t target) {
    for (;;) {
        int64_t next = NextEventTime();
        if (next > target) break;
        if (next > m_now) m_now = next;
        RunEventsAt(m_now);
    }
    if (target > m_now) m_now = target;
}

int64_t Tag::NextSampleTime() const {
    // Continuous mode: sample k (from 0) at startup + k x interval, the first one as
    // monitoring begins. Outband mode: the tag measures at the end of each interval,
    // sample n (from 1) at startup + n x interval, and stores n mod 256 as the interval
    // index, so that an index of 0 marks a new block of 256 intervals.
    const int64_t n = static_cast<int64_t>(m_samplesTaken) + (m_outband ? 1 : 0);
    return m_startAt + (static_cast<int64_t>(m_startup) + n * m_interval) * 60;
}

int64_t Tag::NextEventTime() const {
    if (!m_running) return INT64_MAX;
    int64_t next = INT64_MAX;
    if (!(m_mem[kStatus] & kActive))
        next = std::min(next, m_startAt + static_cast<int64_t>(m_startup) * 60);
    if (m_tempOn) next = std::min(next, NextSampleTime());
    if (m_scheduleNext < m_schedule.size()) next = std::min(next, m_schedule[m_scheduleNext].at);
    return next;
}

void Tag::RunEventsAt(int64_t t) {
    if (m_running && !(m_mem[kStatus] & kActive) &&
        t >= m_startAt + static_cast<int64_t>(m_startup) * 60)
        SetStatus(kActive, true);
    while (m_running && m_scheduleNext < m_schedule.size() && m_schedule[m_scheduleNext].at <= t) {
        const Scheduled& s = m_schedule[m_scheduleNext++];
        SetTouch(s.sensor, s.press);
    }
    if (m_running && m_tempOn && NextSampleTime() <= t) TakeSample(t);
}

void Tag::SetStatus(uint32_t mask, bool on) {
    if (on)
        m_mem[kStatus] |= mask;
    else
        m_mem[kStatus] &= ~mask;
}

double Tag::RawOf(double celsius) const {
    unsigned slopeByte = (m_mem[0x0E] >> 8) & 0xFF;
    unsigned offsetByte = m_mem[0x0E] & 0xFF;
    double slope = slopeByte ? slopeByte / 100.0 : 1.0;
    return (celsius + offsetByte) / slope;
}

double Tag::TemperatureAt(int64_t t) const {
    if (m_demo) {
        // Slow warming (0.6 °C an hour for the first ten hours) with a
        // ripple, and a spike well above the usual limits from minute 95 to
        // 125 of the run.
        double m = static_cast<double>(t - m_profileOrigin) / 60.0;
        double c =
            21.0 + 0.01 * std::min(std::max(m, 0.0), 600.0) + 0.4 * std::sin(2 * kPi * m / 45.0);
        if (m >= 95.0 && m <= 125.0) c += 17.0 * std::sin(kPi * (m - 95.0) / 30.0);
        return c;
    }
    double c = m_setpoints.front().second;
    for (const auto& p : m_setpoints) {
        if (p.first > t) break;
        c = p.second;
    }
    return c;
}

void Tag::SetConstantTemperature(double celsius) {
    m_demo = false;
    // Keep what the averaging window may still look back on.
    while (m_setpoints.size() > 1 && m_setpoints[1].first <= m_now - kLongestAverage)
        m_setpoints.erase(m_setpoints.begin());
    while (!m_setpoints.empty() && m_setpoints.back().first == m_now) m_setpoints.pop_back();
    m_setpoints.push_back({m_now, celsius});
}

void Tag::SetDemo(bool demo) { m_demo = demo; }

int Tag::Reading(Sensor s) const {
    uint32_t cpn = m_mem[kCpn];
    unsigned shift = s == Sensor::X ? 0 : 16;
    unsigned neg = (cpn >> shift) & 0x3F;
    bool negOn = (cpn >> (shift + 6)) & 1;
    unsigned pos = (cpn >> (shift + 8)) & 0x3F;
    bool posOn = (cpn >> (shift + 14)) & 1;
    int v = s == Sensor::X ? kBaseX : kBaseY;
    if (posOn) v -= static_cast<int>(pos) * kCountsPerStep;
    if (negOn) v += static_cast<int>(neg) * kCountsPerStep;
    // A finger raises the X reading and lowers the Y reading.
    if (m_touched[static_cast<int>(s)]) v += s == Sensor::X ? m_touchCounts[0] : -m_touchCounts[1];
    return Clamp(v, 0, 4095);
}

uint8_t Tag::NormalisedRaw(Sensor s, int reading) const {
    uint32_t norm = m_mem[s == Sensor::X ? kXNorm : kYNorm];
    int offset = static_cast<int>(norm & 0xFFF);
    int factor = static_cast<int>((norm >> 16) & 0xFFF);
    if (factor == 0) factor = 1;
    return static_cast<uint8_t>(Clamp((factor * reading + offset) >> 4, 0, 255));
}

void Tag::SetTouch(Sensor s, bool touched, int counts) {
    if (counts > 0) m_touchCounts[static_cast<int>(s)] = counts;
    bool was = m_touched[static_cast<int>(s)];
    m_touched[static_cast<int>(s)] = touched;
    if (touched && !was) TouchEdge(s, m_now);
}

void Tag::TouchEdge(Sensor s, int64_t t) {
    if (!m_running || !m_touchOn || !(m_mem[kStatus] & kActive)) return;
    uint32_t onBit = s == Sensor::X ? kXOn : kYOn;
    if (!(m_xyOn & onBit)) return;
    uint32_t limits = m_mem[s == Sensor::X ? kXLimit : kYLimit];
    int low = static_cast<int>(limits & 0xFFF), high = static_cast<int>((limits >> 16) & 0xFFF);
    int r = Reading(s);
    if (r < high && r > low) return;  // still inside the band: no event

    uint32_t x = (m_xyOn & kXOn) ? NormalisedRaw(Sensor::X, Reading(Sensor::X)) : 0;
    uint32_t y = (m_xyOn & kYOn) ? NormalisedRaw(Sensor::Y, Reading(Sensor::Y)) : 0;
    int64_t minutes = (t - m_startAt) / 60 - m_startup;
    uint32_t index = static_cast<uint32_t>(minutes / m_interval) & 0xFF;
    uint32_t offset = static_cast<uint32_t>(minutes % m_interval) & 0xFF;
    SetStatus(kInterruptFlag, true);
    unsigned count = TouchCount();
    if (count >= m_area || count >= m_mondatSize || count >= 255) return;  // area full: dropped
    m_mem[kMondat + count] = x | (y << 8) | (offset << 16) | (index << 24);
    m_mem[kStatus] = (m_mem[kStatus] & ~0x00FF0000u) | (static_cast<uint32_t>(count + 1) << 16);
}

double Tag::AverageRaw(int64_t first, int64_t last) const {
    int64_t n = last - first + 1;
    double sum = 0;
    if (!m_demo) {
        // Piecewise constant: add each set point's share of the window.
        for (size_t i = 0; i < m_setpoints.size(); ++i) {
            int64_t from = i == 0 ? INT64_MIN : m_setpoints[i].first;
            int64_t to = i + 1 < m_setpoints.size() ? m_setpoints[i + 1].first - 1 : INT64_MAX;
            int64_t lo = std::max(from, first), hi = std::min(to, last);
            if (lo <= hi) sum += static_cast<double>(hi - lo + 1) * RawOf(m_setpoints[i].second);
        }
        return sum / static_cast<double>(n);
    }
    // Short windows: every measurement. Longer ones (AV 9 and up, up to nine
    // hours) take the profile's mean over the window in closed form, so that
    // a long advance costs the same per sample whatever the averaging; the
    // raw value is linear in the temperature, so the mean carries over.
    if (n <= 256) {
        for (int64_t s = first; s <= last; ++s) sum += RawOf(TemperatureAt(s));
        return sum / static_cast<double>(n);
    }
    return RawOf(DemoMeanOver(static_cast<double>(first) - 0.5, static_cast<double>(last) + 0.5));
}

double Tag::DemoMeanOver(double fromSecond, double toSecond) const {
    // Minutes of the profile; the window is never empty (at least 257 s).
    const double a = (fromSecond - static_cast<double>(m_profileOrigin)) / 60.0;
    const double b = (toSecond - static_cast<double>(m_profileOrigin)) / 60.0;
    // Antiderivative of the warming ramp 0.01 x clamp(m, 0, 600).
    auto ramp = [](double m) {
        if (m <= 0) return 0.0;
        if (m <= 600) return 0.01 * m * m / 2;
        return 0.01 * (180000.0 + 600.0 * (m - 600.0));
    };
    const double ripplePeriod = 45.0;
    auto ripple = [&](double m) {
        return -0.4 * ripplePeriod / (2 * kPi) * std::cos(2 * kPi * m / ripplePeriod);
    };
    double integral = 21.0 * (b - a) + ramp(b) - ramp(a) + ripple(b) - ripple(a);
    const double spikeFrom = std::max(a, 95.0), spikeTo = std::min(b, 125.0);
    if (spikeFrom < spikeTo) {
        auto spike = [](double m) {
            return -17.0 * 30.0 / kPi * std::cos(kPi * (m - 95.0) / 30.0);
        };
        integral += spike(spikeTo) - spike(spikeFrom);
    }
    return integral / (b - a);
}

void Tag::TakeSample(int64_t t) {
    // 2^AV measurements one second apart, the last at the sample instant.
    int64_t n = int64_t{1} << m_av;
    double mean = AverageRaw(t - (n - 1), t);
    unsigned raw = static_cast<unsigned>(Clamp(static_cast<int>(std::floor(mean + 0.5)), 0, 255));
    const unsigned number = ++m_samplesTaken;  // outband: the interval index, from 1
    if (!m_outband) {
        m_partial |= static_cast<uint32_t>(raw) << (8 * m_partialFill);
        if (++m_partialFill == 4) CommitWord(false);
    } else if (raw > m_highLimit || raw < m_lowLimit) {
        uint32_t half = raw | ((number & 0xFF) << 8);
        m_partial |= half << (16 * m_partialFill);
        if (++m_partialFill == 2) CommitWord(false);
    }
}

void Tag::CommitWord(bool fromStop) {
    unsigned capacity = m_mondatSize > m_area ? m_mondatSize - m_area : 0;
    unsigned count = TempCount();
    uint32_t word = m_partial;
    m_partial = 0;
    m_partialFill = 0;
    if (count >= capacity || kMondat + m_area + count > 0xFF) {
        if (!fromStop) HardStop(kOverflow);
        return;
    }
    m_mem[kMondat + m_area + count] = word;
    ++count;
    m_mem[kStatus] = (m_mem[kStatus] & ~0xFFu) | count;
    if (count > m_alarmCount) SetStatus(kAlarm, true);
    if (count == capacity && !fromStop) HardStop(kOverflow);
}

void Tag::HardStop(uint32_t reasonBit) {
    // The tag ends the run by itself: STARTMON stays set so the host can
    // tell this from a normal stop.
    if (m_running && m_partialFill > 0 && reasonBit != kOverflow) CommitWord(true);
    m_running = false;
    m_hardStopped = true;
    SetStatus(reasonBit, true);
    SetStatus(kActive, false);
}

void Tag::Start(bool outband) {
    uint32_t timer = m_mem[kTimer], area = m_mem[kArea], ext = m_mem[kExtSense],
             lim = m_mem[kTempLimit];
    m_startup = timer >> 16;
    m_interval = timer & 0xFF;
    if (m_interval == 0) m_interval = 1;  // the tag cannot log faster than once a minute
    unsigned u = area & 0xFF;
    m_av = (area >> 8) & 0x0F;
    m_alarmCount = (area >> 16) & 0xFF;
    m_area = area >> 24;
    m_mondatSize = u >= 27 ? u - 26 : 1;
    m_mondatSize = std::min(m_mondatSize, 256u - kMondat);
    m_lowLimit = (lim >> 16) & 0xFF;
    m_highLimit = lim >> 24;
    m_tempOn = ext & kTempOn;
    m_touchOn = (ext & kInterruptMode) || (ext & 0x80000000u);
    m_xyOn = ext & (kXOn | kYOn);
    m_outband = outband;

    for (unsigned b = 0; b < m_mondatSize; ++b) m_mem[kMondat + b] = 0;
    m_mem[kStatus] = (m_mem[kStatus] & 0xFF001000u) | kStartMon | (outband ? kOutband : 0);
    m_running = true;
    m_hardStopped = false;
    m_startAt = m_now;
    m_samplesTaken = 0;
    m_partial = 0;
    m_partialFill = 0;

    m_schedule.clear();
    m_scheduleNext = 0;
    int64_t begin = m_startAt + static_cast<int64_t>(m_startup) * 60;
    if (m_demo) {
        m_profileOrigin = begin;
        m_schedule = {{begin + 12 * 60, Sensor::X, true},
                      {begin + 14 * 60, Sensor::X, false},
                      {begin + 40 * 60, Sensor::Y, true},
                      {begin + 41 * 60, Sensor::Y, false}};
    }
    if (m_batteryFault) HardStop(kBatteryError);
}

void Tag::Stop() {
    if (m_running && m_partialFill > 0) CommitWord(true);  // last data goes to memory
    m_running = false;
    SetStatus(kActive, false);
    if (!m_hardStopped) SetStatus(kStartMon, false);
}

void Tag::Calibrate() {
    uint32_t x = static_cast<uint32_t>(Reading(Sensor::X)),
             y = static_cast<uint32_t>(Reading(Sensor::Y));
    m_mem[kCal] = x | (y << 16);
    SetStatus(kStartMon, true);
}

void Tag::SetBatteryFault(bool fault) {
    m_batteryFault = fault;
    if (!fault) return;
    if (m_running)
        HardStop(kBatteryError);
    else
        SetStatus(kBatteryError, true);
}

std::string Tag::Describe() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "time %lld s, %s, status %08X, TempAdrCount %u, TouchCount %u, %.2f C, X %d, Y "
                  "%d, battery %s",
                  static_cast<long long>(m_now), m_running ? "logging" : "not logging",
                  m_mem[kStatus], TempCount(), TouchCount(), TemperatureAt(m_now),
                  Reading(Sensor::X), Reading(Sensor::Y), m_batteryFault ? "fault" : "ok");
    return line;
}

void Tag::LoadLoggedRun(uint32_t startMinutes) {
    bool wasDemo = m_demo;
    m_demo = true;
    // Calibrated: 20 positive X steps and 14 negative Y steps bring both
    // readings near the middle of the range (X 2148, Y 1968).
    m_mem[kCpn] = (1u << 30) | (1u << 22) | (14u << 16) | (1u << 14) | (20u << 8) | (1u << 6);
    uint32_t calX = static_cast<uint32_t>(Reading(Sensor::X)),
             calY = static_cast<uint32_t>(Reading(Sensor::Y));
    m_mem[kCal] = calX | (calY << 16);
    auto limit = [](int high, int low) {
        return (static_cast<uint32_t>(Clamp(high, 0, 4095)) << 16) |
               static_cast<uint32_t>(Clamp(low, 0, 4095));
    };
    m_mem[kXLimit] = limit(static_cast<int>(calX) + 1500, static_cast<int>(calX) - 3000);
    m_mem[kYLimit] = limit(static_cast<int>(calY) + 3000, static_cast<int>(calY) - 1500);
    m_mem[kXNorm] = 0x00010000;
    m_mem[kYNorm] = 0x00010000;
    m_mem[kExtSense] = (10u << 16) | (1u << 9) | (1u << 8) | kInterruptMode | kYOn | kXOn | kTempOn;
    m_mem[kArea] = (10u << 24) | (20u << 16) | (2u << 8) | 0xFA;  // AV 2: four measurements
    m_mem[kTimer] = 2;                                            // startup 0, every 2 minutes
    uint32_t high = static_cast<uint32_t>(RawOf(30.0)), low = static_cast<uint32_t>(RawOf(10.0));
    m_mem[kTempLimit] = (high << 24) | (low << 16);
    m_mem[kStartDate] = startMinutes;
    IcMfg(0xA0, 0x3E04, nullptr);
    AdvanceBy(8 * 3600 - 1);  // 240 samples: 60 full words
    IcMfg(0xA0, 0x3E08, nullptr);
    m_demo = wasDemo;
}

}  // namespace kest::sim
