// The one drawing of a plot: curves with a pen each, a frame with grid, ticks and tick
// numbers, axis labels, an optional title and an optional key, on any cairo context. The
// window's plot control paints through it, and the picture files (PNG, SVG, PDF) are
// made by it, so the screen and the files differ only in size.
#pragma once

#include <cairo.h>

#include <cstddef>

#include <string>
#include <vector>

#include "render/PlotMath.h"

namespace kest::render {

struct Colour {
    double r = 0.0, g = 0.0, b = 0.0;  // 0 to 1
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlotLine {
    std::vector<PlotPoint> points;
    Colour colour;
    double width = 1.0;  // solid
    std::string name;    // in the key; empty shows "Curve <n>"
    // The points that begin a new piece, ascending: no line joins point i - 1 to point i.
    // A piece of one point is drawn as a dot.
    std::vector<std::size_t> breaks;
};

// Everything the drawing shows besides the curves. Texts are UTF-8; fonts are pango
// font descriptions ("Sans Bold 9").
struct PlotStyle {
    bool showXAxis = true;  // tick numbers
    bool showYAxis = true;
    bool showXLabel = true;
    bool showYLabel = true;
    std::string xLabel;
    std::string yLabel;
    std::string axisFont = "Sans 9";
    std::string labelFont = "Sans Bold 9";
    bool showTitle = false;
    std::string title;
    bool showKey = false;
    // In percent of the room the key has inside the plot area: (0, 0) top left,
    // (100, 100) bottom right.
    int keyPercentX = 100;
    int keyPercentY = 100;
    // The key goes into the corner of the plot area where it covers the fewest curve points
    // (the position above first when several tie), so that no curve's end hides under it.
    bool keyAvoidsCurves = false;
};

struct Plot {
    std::vector<PlotLine> curves;
    PlotStyle style;
};

// The view fitted to all curves' points.
DataRect FitPlot(const Plot& plot);

struct PlotLayout {
    PixelRect area;  // where the data are drawn, frame included
    Ticks xTicks;
    Ticks yTicks;
    int titleHeight = 0;
};

// Where everything goes on a width x height drawing of `view`; `cr` only measures text.
PlotLayout LayoutPlot(cairo_t* cr, const Plot& plot, const DataRect& view, int width, int height);

// Draws the plot of `view` onto a white width x height rectangle at the context's origin,
// and returns the layout used. Leaves the context's state as it found it.
PlotLayout DrawPlot(cairo_t* cr, const Plot& plot, const DataRect& view, int width, int height);

}  // namespace kest::render
