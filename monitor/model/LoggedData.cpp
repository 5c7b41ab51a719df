/*
 * Decodes the MONDAT words of the memory image into dated temperature samples and touch events. It
 * uses the state's timer, area start A, scale, normalisations and calibrations. Temperature words
 * start at A and touch events at word 0. All minutes count from the start date, and
 * FormatSampleDate shows them in local time, or as dashes when there is no start date.
 * EvaluateTouches scans the decoded events for the strongest usable X and Y values and compares
 * them with the thresholds.
 */
#include "monitor/model/LoggedData.h"

#include <algorithm>

#include "monitor/model/Conversions.h"
#include "monitor/model/TextFormat.h"

namespace kest::monitor {

std::int64_t SampleTimestamp(std::uint32_t startDate, std::int64_t minutes) {
    return EpochSecondsFromMinutes(startDate, minutes);
}

std::optional<std::uint32_t> LoggedStartDate(const TagMemoryImage& image,
                                             const MonitorState& state) {
    return image.StartDate(state.userSize);
}

std::string FormatSampleDate(const std::optional<std::uint32_t>& startDate, std::int64_t minutes,
                             const char* format) {
    if (!startDate) return DashedDate(format);
    return FormatLocalTime(SampleTimestamp(*startDate, minutes), format);
}

std::uint32_t TemperatureWord(const TagMemoryImage& image, const MonitorState& state, int i) {
    return image.MondatWord(state.area.a + i);
}

std::vector<TemperatureSample> TemperatureSamples(const TagMemoryImage& image,
                                                  const MonitorState& state, int wordCount) {
    std::vector<TemperatureSample> samples;
    const std::int64_t startup = state.timer.startupTime;
    const std::int64_t interval = state.timer.interval;
    auto add = [&](int word, int part, std::int64_t minute, int raw) {
        TemperatureSample s;
        s.word = word;
        s.part = part;
        s.minute = minute;
        s.raw = raw;
        s.celsius = TemperatureRawToCelsius(raw, state.temperature);
        samples.push_back(s);
    };
    // Only the tag's own last word can be partly written.
    const bool lastWordListed = wordCount > 0 && wordCount == state.status.tempAdrCount;
    if (!state.status.outband) {
        for (int i = 0; i < wordCount; ++i) {
            const std::uint32_t word = TemperatureWord(image, state, i);
            int lastWritten = 0;
            // k starts at 1 because byte 0 of a counted word is always written. E.g. word
            // 0x00001A20 gives lastWritten = 1, so bytes 2 and 3 are marked.
            for (int k = 1; k < 4; ++k)
                if ((word >> (8 * k)) & 0xFF) lastWritten = k;
            for (int k = 0; k < 4; ++k) {
                // E.g. startup 5 and interval 10: word 2, byte 3 is sample 11, at minute 5 + 11 x
                // 10 = 115.
                add(i, k, startup + (4 * std::int64_t(i) + k) * interval,
                    static_cast<int>((word >> (8 * k)) & 0xFF));
                samples.back().maybeUnwritten =
                    lastWordListed && i == wordCount - 1 && k > lastWritten;
            }
        }
        return samples;
    }
    // wraps is raised before the half is added, so a half with index 0 already uses the new count.
    // E.g. startup 0, interval 10 and indexes 0, 1, 2, 0 give minutes 256, 266, 276, 512.
    std::int64_t wraps = 0;
    for (int i = 0; i < wordCount; ++i) {
        const std::uint32_t word = TemperatureWord(image, state, i);
        for (int half = 0; half < 2; ++half) {
            const std::uint32_t bits = (word >> (16 * half)) & 0xFFFF;
            const std::int64_t index = bits >> 8;
            if (index == 0) ++wraps;
            add(i, half, startup + 256 * wraps + interval * index, static_cast<int>(bits & 0xFF));
            samples.back().maybeUnwritten =
                lastWordListed && i == wordCount - 1 && half == 1 && bits == 0;
        }
    }
    return samples;
}

namespace {

int Normalised(int raw, const Normalisation& n) {
    const int factor = n.factor == 0 ? 1 : n.factor;
    // E.g. raw 20, offset 64, factor 4 gives (320 - 64) / 4 = 64, with integer division truncating
    // toward zero. A factor of 0 is read as 1.
    return (raw * 16 - n.offset) / factor;
}

}  // namespace

TouchEvent DecodeTouchEvent(std::uint32_t word, const MonitorState& state) {
    TouchEvent e;
    e.xRaw = static_cast<int>(word & 0xFF);
    e.yRaw = static_cast<int>((word >> 8) & 0xFF);
    const int minuteInInterval = static_cast<int>((word >> 16) & 0xFF);
    const int index = static_cast<int>(word >> 24);
    // The 64-bit operands keep interval x index from overflowing int.
    e.minute = std::int64_t(state.timer.startupTime) + std::int64_t(state.timer.interval) * index +
               minuteInInterval;
    e.xNormalised = Normalised(e.xRaw, state.xNormalisation);
    e.yNormalised = Normalised(e.yRaw, state.yNormalisation);
    // E.g. normalised 3100 with CalX 1500 gives 1.6 pF.
    e.xPf = (e.xNormalised - state.calX) * 0.001;
    e.yPf = (e.yNormalised - state.calY) * 0.001;
    return e;
}

std::vector<TouchEvent> TouchEvents(const TagMemoryImage& image, const MonitorState& state) {
    std::vector<TouchEvent> events;
    for (int j = 0; j < state.status.touchCount; ++j)
        events.push_back(DecodeTouchEvent(image.MondatWord(j), state));
    return events;
}

int LoggedTemperatureWords(const MonitorState& state) {
    // E.g. TempAdrCount 300 with a MONDAT size of 255 lists 255 words.
    return std::min(state.status.tempAdrCount, state.mondatSize);
}

bool PassesXThreshold(const TouchEvent& e) { return e.xNormalised > 0 && e.xPf > kXTouchedAbovePf; }

bool PassesYThreshold(const TouchEvent& e, const MonitorState& state) {
    return state.extSense.yOn && e.yNormalised > 0 && e.yPf < kYTouchedBelowPf;
}

TouchVerdict EvaluateTouches(const TagMemoryImage& image, const MonitorState& state) {
    TouchVerdict verdict;
    // X looks for the highest pF, so it starts low; Y looks for the lowest, so it starts high.
    // Strict comparisons keep the earlier of two equal events.
    verdict.x.extremePf = -1024.0;
    verdict.y.extremePf = 1024.0;
    const std::vector<TouchEvent> events = TouchEvents(image, state);
    for (int j = 0; j < static_cast<int>(events.size()); ++j) {
        const TouchEvent& e = events[j];
        if (e.xNormalised > 0 && e.xPf > verdict.x.extremePf) {
            verdict.x.extremePf = e.xPf;
            verdict.x.event = j;
        }
        // Y events are considered only when Y is on, so with Y off y.event stays empty.
        if (state.extSense.yOn && e.yNormalised > 0 && e.yPf < verdict.y.extremePf) {
            verdict.y.extremePf = e.yPf;
            verdict.y.event = j;
        }
    }
    // With no usable event, extremePf keeps its start value, which fails the threshold, so touched
    // is false.
    verdict.x.touched = verdict.x.extremePf > kXTouchedAbovePf;
    verdict.y.touched = verdict.y.extremePf < kYTouchedBelowPf;
    return verdict;
}

}  // namespace kest::monitor
