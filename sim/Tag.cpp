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
    mem_[0x00] = 0x00210102;
    mem_[0x01] = 0x00210100;
    mem_[0x02] = 0xE03E0A5C;
    mem_[0x03] = 0x7B3D9F21;
    mem_[0x0E] = (50u << 8) | 40u;
    // Monitor registers of a tag fresh from the factory: stopped, U = 0xFA,
    // A = 10, alarm count 20, interval 1 minute, normalisation factor 1.
    mem_[kArea] = (10u << 24) | (20u << 16) | 0xFA;
    mem_[kTimer] = 1;
    mem_[kXNorm] = 0x00010000;
    mem_[kYNorm] = 0x00010000;
    setpoints_.push_back({0, 22.0});
}

bool Tag::HostWrite(unsigned block, uint32_t word) {
    block &= 0xFF;
    if (block < kStatus) return false;  // UID bank is factory-locked
    if (block == kStatus && !(word & kStartMon)) {
        // Clearing STARTMON ends a run at once; a half-filled word is lost.
        running_ = false;
        partial_ = 0;
        partialFill_ = 0;
        hardStopped_ = false;
    }
    mem_[block] = word;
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
    AdvanceTo(now_);  // events due at this very instant (startup time 0)
    if (result) *result = uint8_t((mem_[kStatus] >> 8) & 0xFF);
    return true;
}

void Tag::AdvanceTo(int64_t target) {
    for (;;) {
        int64_t next = NextEventTime();
        if (next > target) break;
        if (next > now_) now_ = next;
        RunEventsAt(now_);
    }
    if (target > now_) now_ = target;
}

int64_t Tag::NextSampleTime() const {
    // Continuous mode: sample k (from 0) at startup + k x interval, the first one as
    // monitoring begins. Outband mode: the tag measures at the end of each interval,
    // sample n (from 1) at startup + n x interval, and stores n mod 256 as the interval
    // index, so that an index of 0 marks a new block of 256 intervals.
    const int64_t n = int64_t(samplesTaken_) + (outband_ ? 1 : 0);
    return startAt_ + (int64_t(startup_) + n * interval_) * 60;
}

int64_t Tag::NextEventTime() const {
    if (!running_) return INT64_MAX;
    int64_t next = INT64_MAX;
    if (!(mem_[kStatus] & kActive)) next = std::min(next, startAt_ + int64_t(startup_) * 60);
    if (tempOn_) next = std::min(next, NextSampleTime());
    if (scheduleNext_ < schedule_.size()) next = std::min(next, schedule_[scheduleNext_].at);
    return next;
}

void Tag::RunEventsAt(int64_t t) {
    if (running_ && !(mem_[kStatus] & kActive) && t >= startAt_ + int64_t(startup_) * 60)
        SetStatus(kActive, true);
    while (running_ && scheduleNext_ < schedule_.size() && schedule_[scheduleNext_].at <= t) {
        const Scheduled& s = schedule_[scheduleNext_++];
        SetTouch(s.sensor, s.press);
    }
    if (running_ && tempOn_ && NextSampleTime() <= t) TakeSample(t);
}

void Tag::SetStatus(uint32_t mask, bool on) {
    if (on)
        mem_[kStatus] |= mask;
    else
        mem_[kStatus] &= ~mask;
}

double Tag::RawOf(double celsius) const {
    unsigned slopeByte = (mem_[0x0E] >> 8) & 0xFF;
    unsigned offsetByte = mem_[0x0E] & 0xFF;
    double slope = slopeByte ? slopeByte / 100.0 : 1.0;
    return (celsius + offsetByte) / slope;
}

double Tag::TemperatureAt(int64_t t) const {
    if (demo_) {
        // Slow warming (0.6 °C an hour for the first ten hours) with a
        // ripple, and a spike well above the usual limits from minute 95 to
        // 125 of the run.
        double m = double(t - profileOrigin_) / 60.0;
        double c =
            21.0 + 0.01 * std::min(std::max(m, 0.0), 600.0) + 0.4 * std::sin(2 * kPi * m / 45.0);
        if (m >= 95.0 && m <= 125.0) c += 17.0 * std::sin(kPi * (m - 95.0) / 30.0);
        return c;
    }
    double c = setpoints_.front().second;
    for (const auto& p : setpoints_) {
        if (p.first > t) break;
        c = p.second;
    }
    return c;
}

void Tag::SetConstantTemperature(double celsius) {
    demo_ = false;
    // Keep what the averaging window may still look back on.
    while (setpoints_.size() > 1 && setpoints_[1].first <= now_ - kLongestAverage)
        setpoints_.erase(setpoints_.begin());
    while (!setpoints_.empty() && setpoints_.back().first == now_) setpoints_.pop_back();
    setpoints_.push_back({now_, celsius});
}

void Tag::SetDemo(bool demo) { demo_ = demo; }

int Tag::Reading(Sensor s) const {
    uint32_t cpn = mem_[kCpn];
    unsigned shift = s == Sensor::X ? 0 : 16;
    unsigned neg = (cpn >> shift) & 0x3F;
    bool negOn = (cpn >> (shift + 6)) & 1;
    unsigned pos = (cpn >> (shift + 8)) & 0x3F;
    bool posOn = (cpn >> (shift + 14)) & 1;
    int v = s == Sensor::X ? kBaseX : kBaseY;
    if (posOn) v -= int(pos) * kCountsPerStep;
    if (negOn) v += int(neg) * kCountsPerStep;
    // A finger raises the X reading and lowers the Y reading.
    if (touched_[int(s)]) v += s == Sensor::X ? touchCounts_[0] : -touchCounts_[1];
    return Clamp(v, 0, 4095);
}

uint8_t Tag::NormalisedRaw(Sensor s, int reading) const {
    uint32_t norm = mem_[s == Sensor::X ? kXNorm : kYNorm];
    int offset = int(norm & 0xFFF);
    int factor = int((norm >> 16) & 0xFFF);
    if (factor == 0) factor = 1;
    return uint8_t(Clamp((factor * reading + offset) >> 4, 0, 255));
}

void Tag::SetTouch(Sensor s, bool touched, int counts) {
    if (counts > 0) touchCounts_[int(s)] = counts;
    bool was = touched_[int(s)];
    touched_[int(s)] = touched;
    if (touched && !was) TouchEdge(s, now_);
}

void Tag::TouchEdge(Sensor s, int64_t t) {
    if (!running_ || !touchOn_ || !(mem_[kStatus] & kActive)) return;
    uint32_t onBit = s == Sensor::X ? kXOn : kYOn;
    if (!(xyOn_ & onBit)) return;
    uint32_t limits = mem_[s == Sensor::X ? kXLimit : kYLimit];
    int low = int(limits & 0xFFF), high = int((limits >> 16) & 0xFFF);
    int r = Reading(s);
    if (r < high && r > low) return;  // still inside the band: no event

    uint32_t x = (xyOn_ & kXOn) ? NormalisedRaw(Sensor::X, Reading(Sensor::X)) : 0;
    uint32_t y = (xyOn_ & kYOn) ? NormalisedRaw(Sensor::Y, Reading(Sensor::Y)) : 0;
    int64_t minutes = (t - startAt_) / 60 - startup_;
    uint32_t index = uint32_t(minutes / interval_) & 0xFF;
    uint32_t offset = uint32_t(minutes % interval_) & 0xFF;
    SetStatus(kInterruptFlag, true);
    unsigned count = TouchCount();
    if (count >= area_ || count >= mondatSize_ || count >= 255) return;  // area full: dropped
    mem_[kMondat + count] = x | (y << 8) | (offset << 16) | (index << 24);
    mem_[kStatus] = (mem_[kStatus] & ~0x00FF0000u) | (uint32_t(count + 1) << 16);
}

double Tag::AverageRaw(int64_t first, int64_t last) const {
    int64_t n = last - first + 1;
    double sum = 0;
    if (!demo_) {
        // Piecewise constant: add each set point's share of the window.
        for (size_t i = 0; i < setpoints_.size(); ++i) {
            int64_t from = i == 0 ? INT64_MIN : setpoints_[i].first;
            int64_t to = i + 1 < setpoints_.size() ? setpoints_[i + 1].first - 1 : INT64_MAX;
            int64_t lo = std::max(from, first), hi = std::min(to, last);
            if (lo <= hi) sum += double(hi - lo + 1) * RawOf(setpoints_[i].second);
        }
        return sum / double(n);
    }
    // Short windows: every measurement. Longer ones (AV 9 and up, up to nine
    // hours) take the profile's mean over the window in closed form, so that
    // a long advance costs the same per sample whatever the averaging; the
    // raw value is linear in the temperature, so the mean carries over.
    if (n <= 256) {
        for (int64_t s = first; s <= last; ++s) sum += RawOf(TemperatureAt(s));
        return sum / double(n);
    }
    return RawOf(DemoMeanOver(double(first) - 0.5, double(last) + 0.5));
}

double Tag::DemoMeanOver(double fromSecond, double toSecond) const {
    // Minutes of the profile; the window is never empty (at least 257 s).
    const double a = (fromSecond - double(profileOrigin_)) / 60.0;
    const double b = (toSecond - double(profileOrigin_)) / 60.0;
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
    int64_t n = int64_t(1) << av_;
    double mean = AverageRaw(t - (n - 1), t);
    unsigned raw = unsigned(Clamp(int(std::floor(mean + 0.5)), 0, 255));
    const unsigned number = ++samplesTaken_;  // outband: the interval index, from 1
    if (!outband_) {
        partial_ |= uint32_t(raw) << (8 * partialFill_);
        if (++partialFill_ == 4) CommitWord(false);
    } else if (raw > highLimit_ || raw < lowLimit_) {
        uint32_t half = raw | ((number & 0xFF) << 8);
        partial_ |= half << (16 * partialFill_);
        if (++partialFill_ == 2) CommitWord(false);
    }
}

void Tag::CommitWord(bool fromStop) {
    unsigned capacity = mondatSize_ > area_ ? mondatSize_ - area_ : 0;
    unsigned count = TempCount();
    uint32_t word = partial_;
    partial_ = 0;
    partialFill_ = 0;
    if (count >= capacity || kMondat + area_ + count > 0xFF) {
        if (!fromStop) HardStop(kOverflow);
        return;
    }
    mem_[kMondat + area_ + count] = word;
    ++count;
    mem_[kStatus] = (mem_[kStatus] & ~0xFFu) | count;
    if (count > alarmCount_) SetStatus(kAlarm, true);
    if (count == capacity && !fromStop) HardStop(kOverflow);
}

void Tag::HardStop(uint32_t reasonBit) {
    // The tag ends the run by itself: STARTMON stays set so the host can
    // tell this from a normal stop.
    if (running_ && partialFill_ > 0 && reasonBit != kOverflow) CommitWord(true);
    running_ = false;
    hardStopped_ = true;
    SetStatus(reasonBit, true);
    SetStatus(kActive, false);
}

void Tag::Start(bool outband) {
    uint32_t timer = mem_[kTimer], area = mem_[kArea], ext = mem_[kExtSense],
             lim = mem_[kTempLimit];
    startup_ = timer >> 16;
    interval_ = timer & 0xFF;
    if (interval_ == 0) interval_ = 1;  // the tag cannot log faster than once a minute
    unsigned u = area & 0xFF;
    av_ = (area >> 8) & 0x0F;
    alarmCount_ = (area >> 16) & 0xFF;
    area_ = area >> 24;
    mondatSize_ = u >= 27 ? u - 26 : 1;
    mondatSize_ = std::min(mondatSize_, 256u - kMondat);
    lowLimit_ = (lim >> 16) & 0xFF;
    highLimit_ = lim >> 24;
    tempOn_ = ext & kTempOn;
    touchOn_ = (ext & kInterruptMode) || (ext & 0x80000000u);
    xyOn_ = ext & (kXOn | kYOn);
    outband_ = outband;

    for (unsigned b = 0; b < mondatSize_; ++b) mem_[kMondat + b] = 0;
    mem_[kStatus] = (mem_[kStatus] & 0xFF001000u) | kStartMon | (outband ? kOutband : 0);
    running_ = true;
    hardStopped_ = false;
    startAt_ = now_;
    samplesTaken_ = 0;
    partial_ = 0;
    partialFill_ = 0;

    schedule_.clear();
    scheduleNext_ = 0;
    int64_t begin = startAt_ + int64_t(startup_) * 60;
    if (demo_) {
        profileOrigin_ = begin;
        schedule_ = {{begin + 12 * 60, Sensor::X, true},
                     {begin + 14 * 60, Sensor::X, false},
                     {begin + 40 * 60, Sensor::Y, true},
                     {begin + 41 * 60, Sensor::Y, false}};
    }
    if (batteryFault_) HardStop(kBatteryError);
}

void Tag::Stop() {
    if (running_ && partialFill_ > 0) CommitWord(true);  // last data goes to memory
    running_ = false;
    SetStatus(kActive, false);
    if (!hardStopped_) SetStatus(kStartMon, false);
}

void Tag::Calibrate() {
    uint32_t x = uint32_t(Reading(Sensor::X)), y = uint32_t(Reading(Sensor::Y));
    mem_[kCal] = x | (y << 16);
    SetStatus(kStartMon, true);
}

void Tag::SetBatteryFault(bool fault) {
    batteryFault_ = fault;
    if (!fault) return;
    if (running_)
        HardStop(kBatteryError);
    else
        SetStatus(kBatteryError, true);
}

std::string Tag::Describe() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "time %lld s, %s, status %08X, TempAdrCount %u, TouchCount %u, %.2f C, X %d, Y "
                  "%d, battery %s",
                  static_cast<long long>(now_), running_ ? "logging" : "not logging", mem_[kStatus],
                  TempCount(), TouchCount(), TemperatureAt(now_), Reading(Sensor::X),
                  Reading(Sensor::Y), batteryFault_ ? "fault" : "ok");
    return line;
}

void Tag::LoadLoggedRun(uint32_t startMinutes) {
    bool wasDemo = demo_;
    demo_ = true;
    // Calibrated: 20 positive X steps and 14 negative Y steps bring both
    // readings near the middle of the range (X 2148, Y 1968).
    mem_[kCpn] = (1u << 30) | (1u << 22) | (14u << 16) | (1u << 14) | (20u << 8) | (1u << 6);
    uint32_t calX = uint32_t(Reading(Sensor::X)), calY = uint32_t(Reading(Sensor::Y));
    mem_[kCal] = calX | (calY << 16);
    auto limit = [](int high, int low) {
        return (uint32_t(Clamp(high, 0, 4095)) << 16) | uint32_t(Clamp(low, 0, 4095));
    };
    mem_[kXLimit] = limit(int(calX) + 1500, int(calX) - 3000);
    mem_[kYLimit] = limit(int(calY) + 3000, int(calY) - 1500);
    mem_[kXNorm] = 0x00010000;
    mem_[kYNorm] = 0x00010000;
    mem_[kExtSense] = (10u << 16) | (1u << 9) | (1u << 8) | kInterruptMode | kYOn | kXOn | kTempOn;
    mem_[kArea] = (10u << 24) | (20u << 16) | (2u << 8) | 0xFA;  // AV 2: four measurements
    mem_[kTimer] = 2;                                            // startup 0, every 2 minutes
    uint32_t high = uint32_t(RawOf(30.0)), low = uint32_t(RawOf(10.0));
    mem_[kTempLimit] = (high << 24) | (low << 16);
    mem_[kStartDate] = startMinutes;
    IcMfg(0xA0, 0x3E04, nullptr);
    AdvanceBy(8 * 3600 - 1);  // 240 samples: 60 full words
    IcMfg(0xA0, 0x3E08, nullptr);
    demo_ = wasDemo;
}

}  // namespace kest::sim
