// The curves of the temperature graph: the logged samples against minutes since the
// start command and, in outband mode, the two temperature limits as flat lines.
#pragma once

#include <vector>

#include "monitor/MonitorState.h"
#include "monitor/TagMemory.h"
#include "monitor/TagReading.h"

namespace kest::monitor {

enum class CurveColour { Red, Cyan, Magenta };

struct CurvePoint {
    double x = 0.0;  // minutes since the start command (the startup time included)
    double y = 0.0;  // degrees C
};

struct GraphCurve {
    std::vector<CurvePoint> points;
    CurveColour colour = CurveColour::Red;
    int penWidth = 1;  // solid pen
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

}  // namespace kest::monitor
