// The curves of the temperature graph: the logged samples against minutes since the
// start command and, in outband mode, the two temperature limits as flat lines.
#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorState.h"
#include "monitor/TagMemory.h"
#include "monitor/TagReading.h"

namespace kest::monitor {

// Red, cyan and magenta draw one run; several runs on one graph take the run colours in turn.
enum class CurveColour { Red, Cyan, Magenta, Blue, Green, Orange, Violet, Brown, Black };

struct CurvePoint {
    double x = 0.0;  // minutes since the start command (the startup time included)
    double y = 0.0;  // degrees C
};

struct GraphCurve {
    std::vector<CurvePoint> points;
    CurveColour colour = CurveColour::Red;
    int penWidth = 1;  // solid pen
    std::string name;  // for the legend; empty for the curves of one run
};

// In the order they are added to the plot: the samples (red, width 2), then in outband
// mode the lower limit (cyan) and the upper limit (magenta), each from x = 0 to the x
// of the last sample, width 1.
//
// The graph takes TempAdrCount words as the tag counts them, not limited to the MONDAT
// size; words past those read count as 0. In outband mode the halves plotted follow
// the sensor set-up: with interrupt mode clear and X on, only the low half of each word
// (the high half moves neither the points nor the wrap counter); otherwise both.
std::vector<GraphCurve> BuildTemperatureGraph(const TagMemoryImage& image,
                                              const MonitorState& state);
std::vector<GraphCurve> BuildTemperatureGraph(const TagReading& reading);

// Several runs on one graph, to compare them: each run's samples against minutes since its
// own start (no limit lines), width 2, in the run colours in turn (red, blue, green, orange,
// violet, brown, black, then red again), named "<UID> <start date>" for the legend.
std::vector<GraphCurve> BuildRunsGraph(const std::vector<TagReading>& readings);

}  // namespace kest::monitor
