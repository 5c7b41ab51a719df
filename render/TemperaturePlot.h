// The temperature graph of a reading as a plot: the curves of the "Graph Temp" page with
// its axis labels, and the start date as the title, for the picture files and the report.
#pragma once

#include "monitor/model/TagReading.h"
#include "monitor/model/TemperatureGraph.h"
#include "render/PlotRenderer.h"

namespace kest::render {

Colour ColourOf(monitor::CurveColour colour);

// The axis labels of the graph, UTF-8.
inline constexpr const char* kGraphXLabel = "Intervall in min";
inline constexpr const char* kGraphYLabel = "Temperature in \u00b0C";

// The curves of BuildTemperatureGraph with their pens, the axis labels, and the title
// "UID: <uid>    Start Date: <date>" (the page shows the date beside the plot); tmxctl --plot
// and the window's "Save Graph..." both draw it.
Plot TemperaturePlot(const monitor::TagReading& reading);

}  // namespace kest::render
