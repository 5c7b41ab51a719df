// The curves of the temperature graph: the logged samples against minutes since the
// start command and, in outband mode, the two temperature limits as flat lines.
#pragma once

#include <cstddef>
#include <vector>

#include "monitor/model/MonitorState.h"
#include "monitor/model/TagMemory.h"
#include "monitor/model/TagReading.h"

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
    // The points that begin a new piece, ascending: no line joins point i - 1 to point i.
    // A piece of one point is drawn as a dot.
    std::vector<std::size_t> breaks;
};

// In the order they are added to the plot: the samples (red, width 2), then in outband
// mode the lower limit (cyan) and the upper limit (magenta), each from x = 0 to the x
// of the last sample drawn, width 1.
//
// Every sample the report lists is drawn, both halves of every outband word, and none
// that may be unwritten memory (a -40 C reading to the eye). An outband log holds only
// the excursions beyond the limits, so the sample curve breaks wherever one sample is not
// the interval after the one before it; a continuous curve never breaks.
//
// The graph takes the words the report lists: TempAdrCount, but no more than the MONDAT
// size (a count past the memory would draw memory that is not there as -40 C readings).
std::vector<GraphCurve> BuildTemperatureGraph(const TagMemoryImage& image,
                                              const MonitorState& state);
std::vector<GraphCurve> BuildTemperatureGraph(const TagReading& reading);

}  // namespace kest::monitor
