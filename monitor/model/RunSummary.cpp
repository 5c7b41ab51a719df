/*
 * Builds a run's summary from one reading in a single pass over the listed temperature samples,
 * leaving out those that may be unwritten memory, then adds the touch events and the touch
 * verdict.
 */
#include "monitor/model/RunSummary.h"

namespace kest::monitor {

RunSummary SummariseRun(const TagReading& reading) {
    const MonitorState& state = reading.state;
    RunSummary summary;
    summary.startDate = LoggedStartDate(reading.image, state);
    // Limits are filled in only for an outband log, high first and low second, matching the member
    // order of Limits.
    if (state.status.outband)
        summary.limits = RunSummary::Limits{state.temperatureHighLimit, state.temperatureLowLimit};
    const std::vector<TemperatureSample> samples =
        TemperatureSamples(reading.image, state, LoggedTemperatureWords(state));
    summary.samples = static_cast<int>(samples.size());
    double sum = 0.0;
    for (const TemperatureSample& s : samples) {
        if (s.maybeUnwritten) {
            ++summary.maybeUnwritten;
            continue;
        }
        if (!summary.first) summary.first = s;
        summary.last = s;
        sum += s.celsius;
        // Ties keep the earliest sample.
        if (!summary.minimum || s.celsius < summary.minimum->celsius) summary.minimum = s;
        if (!summary.maximum || s.celsius > summary.maximum->celsius) summary.maximum = s;
        if (summary.limits) {
            if (s.celsius > summary.limits->high) ++summary.limits->above;
            if (s.celsius < summary.limits->low) ++summary.limits->below;
        }
    }
    // The sum holds only the counted samples, so it is divided by that same number: 10 listed with
    // 3 doubtful gives sum / 7; with none counted the mean stays empty.
    if (summary.Counted() > 0) summary.meanCelsius = sum / summary.Counted();
    summary.touchEvents = TouchEvents(reading.image, state);
    summary.touched = EvaluateTouches(reading.image, state);
    return summary;
}

const char* MeanOf(const RunSummary& summary) {
    return summary.limits ? "logged (out-of-limit) samples" : "all samples";
}

}  // namespace kest::monitor
