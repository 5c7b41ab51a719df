// Geometry of the plot, shared by the window's control and the picture files: data
// ranges, tick marks, the mapping between data and pixels, zoom rectangles and the
// zoom history. No toolkit and no drawing library.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kest::render {

struct Range {
    double min = 0.0;
    double max = 1.0;
    double Span() const { return max - min; }
    bool operator==(const Range& o) const { return min == o.min && max == o.max; }
};

struct DataRect {
    Range x;
    Range y;
    bool operator==(const DataRect& o) const { return x == o.x && y == o.y; }
};

// A rectangle of device pixels; y grows downwards.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Smallest and largest x and y over the points added; non-finite points are ignored.
class Bounds {
public:
    void Add(double x, double y);
    bool IsEmpty() const { return m_empty; }
    Range X() const { return m_x; }
    Range Y() const { return m_y; }

private:
    bool m_empty = true;
    Range m_x{0.0, 0.0};
    Range m_y{0.0, 0.0};
};

// The range to show for data from lo to hi: widened by marginFraction of the
// span on both sides, and opened up around a single value so that a flat
// curve (a limit line) still gets a usable axis.
Range PaddedRange(double lo, double hi, double marginFraction = 0.05);

// What to show when there are no curves, or the view for the curves' bounds.
DataRect FitView(const Bounds& bounds);

struct Ticks {
    double step = 0.0;           // distance between ticks, 1, 2 or 5 times a power of ten
    int decimals = 0;            // digits after the point needed to tell ticks apart
    std::vector<double> values;  // ascending, all inside the range
};

// Tick marks for a range at a "nice" step, at most maxTicks of them (at least 2
// are asked for). An empty or non-finite range gives no ticks.
Ticks ComputeTicks(Range range, int maxTicks);

// A tick value as text with that many decimals; never "-0".
std::string FormatTick(double value, int decimals);

// Maps data coordinates into a pixel rectangle and back; y is flipped so
// that larger values are drawn higher up.
class ViewTransform {
public:
    ViewTransform(const DataRect& view, const PixelRect& area);
    double ToPixelX(double x) const;
    double ToPixelY(double y) const;
    double ToDataX(double px) const;
    double ToDataY(double py) const;
    const DataRect& View() const { return m_view; }
    const PixelRect& Area() const { return m_area; }

private:
    DataRect m_view;
    PixelRect m_area;
};

// The data rectangle covered by a mouse drag from (x0, y0) to (x1, y1), in
// either direction and limited to the plot area; nothing when the drag is
// shorter than minPixels in either direction (a click, not a zoom) or would
// zoom below the precision of a double.
std::optional<DataRect> ZoomRectFromDrag(const ViewTransform& transform, int x0, int y0, int x1,
                                         int y1, int minPixels = 4);

// Clips the segment (x0, y0)-(x1, y1) to the rectangle in place; false when
// nothing of it is inside. Keeps zoomed-in curves from producing pixel
// coordinates far outside what a device context can take.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, const DataRect& rect);

// The fitted view and the stack of zoomed views above it.
class ZoomHistory {
public:
    // A new fitted view; forgets every zoom step.
    void SetFit(const DataRect& fit);
    const DataRect& Current() const;
    const DataRect& Fit() const { return m_fit; }
    bool IsZoomed() const { return !m_steps.empty(); }
    void ZoomIn(const DataRect& view);
    // One step back; false when already at the fitted view.
    bool ZoomOut();
    void Reset() { m_steps.clear(); }

private:
    DataRect m_fit;
    std::vector<DataRect> m_steps;
};

}  // namespace kest::render
