// Several reads on one graph: the temperature samples of each as its own curve, one colour
// each, with a legend naming the tag and its start date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/model/TemperatureGraph.h"
#include "monitor/model/TagReading.h"
#include "render/PlotRenderer.h"

namespace kest::render {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct LabelledCurve {
    std::string legend;  // "E03E0A5C7B3D9F21  14.07.2009 10:00" (start date in local time)
    Rgb colour;          // a palette colour; the palette repeats after its last one
    std::vector<monitor::CurvePoint> points;  // minutes since the start command, degrees C
    std::vector<std::size_t> breaks;          // as in monitor::GraphCurve
};

// One curve per reading, in the order given: the samples curve of the reading's own graph,
// its pieces and what it leaves out included (no limit lines, which differ from run to run).
std::vector<LabelledCurve> CompareCurves(const std::vector<monitor::TagReading>& readings);

// The window's "Graph Temp" page with the compared runs: the CompareCurves with pens of width
// 2 named by their legends, its axis labels, no title, the key where it hides fewest points.
Plot ComparePlot(const std::vector<monitor::TagReading>& readings);

}  // namespace kest::render
