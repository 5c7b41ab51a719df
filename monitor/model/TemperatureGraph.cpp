#include "monitor/model/TemperatureGraph.h"

#include "monitor/model/LoggedData.h"

namespace kest::monitor {

std::vector<GraphCurve> BuildTemperatureGraph(const TagMemoryImage& image,
                                              const MonitorState& state) {
    const bool outband = state.status.outband;
    GraphCurve samples;
    samples.colour = CurveColour::Red;
    samples.penWidth = 2;
    std::int64_t previous = 0;
    // The words the report lists: a count beyond the memory names no memory at all.
    for (const TemperatureSample& s :
         TemperatureSamples(image, state, LoggedTemperatureWords(state))) {
        if (s.maybeUnwritten) continue;
        // Consecutive excursions lie one interval apart; anything else (a stretch inside
        // the limits, or the wrap's dating stepping back) is time the tag did not log.
        const std::int64_t step = s.minute - previous;
        if (outband && !samples.points.empty() && (step <= 0 || step > state.timer.interval))
            samples.breaks.push_back(samples.points.size());
        samples.points.push_back({static_cast<double>(s.minute), s.celsius});
        previous = s.minute;
    }

    std::vector<GraphCurve> curves;
    const double lastX = samples.points.empty() ? 0.0 : samples.points.back().x;
    curves.push_back(std::move(samples));
    if (outband) {
        auto limitLine = [&](double celsius, CurveColour colour) {
            GraphCurve line;
            line.colour = colour;
            line.penWidth = 1;
            line.points = {{0.0, celsius}, {lastX, celsius}};
            return line;
        };
        curves.push_back(limitLine(state.temperatureLowLimit, CurveColour::Cyan));
        curves.push_back(limitLine(state.temperatureHighLimit, CurveColour::Magenta));
    }
    return curves;
}

std::vector<GraphCurve> BuildTemperatureGraph(const TagReading& reading) {
    return BuildTemperatureGraph(reading.image, reading.state);
}

}  // namespace kest::monitor
