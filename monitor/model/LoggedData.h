// What the tag logged, as the result views read it from the program's copy of the
// memory: the start date, dated temperature samples in both log modes, touch events,
// and the touch verdict of each sensor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/model/MonitorState.h"
#include "monitor/model/TagMemory.h"

namespace kest::monitor {

// Seconds since 1970-01-01 00:00 UTC of the instant (startDate + minutes) x 60 s.
std::int64_t SampleTimestamp(std::uint32_t startDate, std::int64_t minutes);

// The start date word, USER block 0xFF. Empty when the USER bank has no block
// (U of 254 or 255): the views then show dashes wherever a date would be.
std::optional<std::uint32_t> LoggedStartDate(const TagMemoryImage& image,
                                             const MonitorState& state);

// startDate + minutes formatted with strftime in local time, or the dashed form of the
// format when there is no start date.
std::string FormatSampleDate(const std::optional<std::uint32_t>& startDate, std::int64_t minutes,
                             const char* format);

// Temperature word i is MONDAT word A + i. Words past the 255-word MONDAT array read
// as 0, like every word that was not read.
std::uint32_t TemperatureWord(const TagMemoryImage& image, const MonitorState& state, int i);

// How many temperature words the tables and exports list: TempAdrCount, but never past
// the MONDAT size.
int LoggedTemperatureWords(const MonitorState& state);

struct TemperatureSample {
    int word = 0;  // temperature word i
    int part = 0;  // byte k (continuous, 0 = bits 0-7) or half (outband, 0 = low)
    std::int64_t minute = 0;
    int raw = 0;
    double celsius = 0.0;
    // The tag counts a word as soon as its first sample is written, so the zero rest of its
    // last word may never have been written: the zero high half of the last outband word, the
    // zero bytes after the last non-zero byte of the last continuous word (its first byte is
    // written). Memory cannot tell them from a -40 degrees C reading, so they are kept and
    // marked.
    bool maybeUnwritten = false;
};

// The samples of the first wordCount temperature words, in order, dated by the log
// mode of the status register:
// - continuous: four per word, byte k of word i is sample 4i + k at minute
//   startup + (4i + k) x interval;
// - outband: two per word, low half first; each half is raw | interval index t << 8.
//   A wrap counter w starts at 0; a half with t = 0 first adds 1 to it; the minute is
//   startup + 256 x w + interval x t (256 minutes per wrap, whatever the interval).
std::vector<TemperatureSample> TemperatureSamples(const TagMemoryImage& image,
                                                  const MonitorState& state, int wordCount);

struct TouchEvent {
    std::int64_t minute = 0;  // startup + interval x index + minute within the interval
    int xRaw = 0;             // the sensor bytes as the tag logged them
    int yRaw = 0;
    int xNormalised = 0;  // (raw x 16 - offset) / factor, truncated toward zero
    int yNormalised = 0;
    double xPf = 0.0;  // (normalised - CalX) x 0.001
    double yPf = 0.0;
};

// Bits 0-7 X raw, 8-15 Y raw, 16-23 minute within the interval, 24-31 interval index.
// A normalised value of 0 or below means the sensor gave no usable value.
TouchEvent DecodeTouchEvent(std::uint32_t word, const MonitorState& state);

// Touch events 0 .. TouchCount - 1 (MONDAT words 0 ..).
std::vector<TouchEvent> TouchEvents(const TagMemoryImage& image, const MonitorState& state);

// A sensor counts as touched when its strongest usable event passes the threshold: X
// above +1.5 pF (highest X), Y below -1.5 pF (lowest Y, only with Y on). Ties keep the
// earlier event.
constexpr double kXTouchedAbovePf = 1.5;
constexpr double kYTouchedBelowPf = -1.5;

// Whether one event passes a sensor's threshold: a usable value (normalised above 0; Y only
// with Y on) beyond the threshold.
bool PassesXThreshold(const TouchEvent& event);
bool PassesYThreshold(const TouchEvent& event, const MonitorState& state);

struct SensorVerdict {
    bool touched = false;
    std::optional<int> event;  // index of the strongest usable event, if any
    double extremePf = 0.0;    // its capacitance (the scan's start value without one)
};

struct TouchVerdict {
    SensorVerdict x;
    SensorVerdict y;
};

TouchVerdict EvaluateTouches(const TagMemoryImage& image, const MonitorState& state);

}  // namespace kest::monitor
