/*
 * Turns the tag image and state into plot curves. The first is a red curve of the samples from
 * TemperatureSamples over TempAdrCount words. In outband mode it is followed by cyan and magenta
 * flat lines at the state's low and high limits. The limit lines run from minute 0 to the minute
 * of the last sample, so they span the data.
 */
#include "monitor/TemperatureGraph.h"

#include "monitor/LoggedData.h"

namespace kest::monitor {

std::vector<GraphCurve> BuildTemperatureGraph(const TagMemoryImage& image,
                                              const MonitorState& state) {
    const bool outband = state.status.outband;
    const OutbandHalves halves = outband && !state.extSense.interruptMode && state.extSense.xOn
                                     ? OutbandHalves::LowOnly
                                     : OutbandHalves::Both;
    GraphCurve samples;
    samples.colour = CurveColour::Red;
    samples.penWidth = 2;
    for (const TemperatureSample& s :
         TemperatureSamples(image, state, state.status.tempAdrCount, halves))
        samples.points.push_back({static_cast<double>(s.minute), s.celsius});

    std::vector<GraphCurve> curves;
    // lastX is taken before samples is moved into curves; with no samples both limit lines
    // collapse to the single point x = 0.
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
