// The figures of a logging run that matter, computed from a reading: how many samples, the
// first and last, the extremes, how many lie beyond the tag's limits, and the touch verdicts.
// Samples that may be unwritten memory are counted apart and left out of every figure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "monitor/model/LoggedData.h"
#include "monitor/model/TagReading.h"

namespace kest::monitor {

struct RunSummary {
    std::optional<std::uint32_t> startDate;  // none when the USER bank has no block
    int samples = 0;                         // listed, the doubtful ones included
    int maybeUnwritten = 0;                  // left out of everything below
    std::optional<TemperatureSample> first, last, minimum, maximum;
    std::optional<double> meanCelsius;  // of the samples counted; see MeanOf
    // The limits the tag holds apply only to an outband log; a continuous log has none.
    struct Limits {
        double high = 0.0;
        double low = 0.0;
        int above = 0;  // samples above the high limit
        int below = 0;  // samples below the low limit
    };
    std::optional<Limits> limits;
    std::vector<TouchEvent> touchEvents;
    TouchVerdict touched;

    int Counted() const { return samples - maybeUnwritten; }
};

RunSummary SummariseRun(const TagReading& reading);

// What the mean is taken over. An outband log keeps only the samples beyond the limits, so
// its mean is theirs, not the run's: "logged (out-of-limit) samples"; else "all samples".
const char* MeanOf(const RunSummary& summary);

}  // namespace kest::monitor
