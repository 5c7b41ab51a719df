#include "render/PlotRenderer.h"

#include <pango/pangocairo.h>

#include "render/TextSetter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace kest::render {

namespace {

constexpr int kPad = 8;  // space around everything
constexpr int kTickLength = 4;
constexpr int kGap = 3;  // between a tick and its number, a number and the label

const Colour kInk{40 / 255.0, 40 / 255.0, 40 / 255.0};
const Colour kGrid{225 / 255.0, 225 / 255.0, 225 / 255.0};
const Colour kKeyBorder{160 / 255.0, 160 / 255.0, 160 / 255.0};

// The title's font: the labels' a size up.
std::string TitleFont(const std::string& labelFont) {
    Font font(pango_font_description_from_string(labelFont.c_str()));
    const int size = pango_font_description_get_size(font.get());
    pango_font_description_set_size(font.get(), size > 0 ? size * 6 / 5 : 11 * PANGO_SCALE);
    char* text = pango_font_description_to_string(font.get());
    std::string description = text;
    g_free(text);
    return description;
}

void SetColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A one-unit line on pixel centres, so that it covers whole pixels on an image.
double Crisp(double v) { return std::floor(v) + 0.5; }

std::string KeyText(const PlotLine& curve, std::size_t index) {
    return curve.name.empty() ? "Curve " + std::to_string(index + 1) : curve.name;
}

bool IsVectorSurface(cairo_t* cr) {
    switch (cairo_surface_get_type(cairo_get_target(cr))) {
        case CAIRO_SURFACE_TYPE_PDF:
        case CAIRO_SURFACE_TYPE_SVG:
        case CAIRO_SURFACE_TYPE_PS:
            return true;
        default:
            return false;
    }
}

bool Inside(const PlotPoint& p, const DataRect& view) {
    return p.x >= view.x.min && p.x <= view.x.max && p.y >= view.y.min && p.y <= view.y.max;
}

void DrawCurve(cairo_t* cr, const PlotLine& curve, const ViewTransform& t) {
    const DataRect& view = t.View();
    const auto& pts = curve.points;
    SetColour(cr, curve.colour);
    cairo_set_line_width(cr, curve.width);
    // Segments are clipped in data space as well, so a deep zoom gives no coordinates far
    // outside what the surface takes; a stretch clipped away splits the line.
    //
    // cairo merges collinear segments of one sub-path, so a flat stretch of samples would
    // leave a vector file with only its two ends. There each segment is a sub-path of its
    // own with round caps, which draws like one line with round joins and keeps every
    // sample's point. Rasters get the one line: the window's surface draws the overlapping
    // caps of separate segments as beads.
    const bool everyPoint = IsVectorSurface(cr);
    cairo_new_path(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    std::vector<PlotPoint> dots;  // the pieces of one point
    auto nextBreak = curve.breaks.begin();
    std::size_t pieceStart = 0;
    bool open = false;
    double lastX = 0, lastY = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (nextBreak != curve.breaks.end() && *nextBreak < i) ++nextBreak;
        const bool breaksHere = i == 0 || (nextBreak != curve.breaks.end() && *nextBreak == i);
        if (breaksHere) {
            if (i > 0 && i - pieceStart == 1) dots.push_back(pts[pieceStart]);
            pieceStart = i;
            open = false;
            continue;
        }
        double x0 = pts[i - 1].x, y0 = pts[i - 1].y, x1 = pts[i].x, y1 = pts[i].y;
        if (!ClipSegment(x0, y0, x1, y1, view)) {
            open = false;
            continue;
        }
        const double ax = t.ToPixelX(x0), ay = t.ToPixelY(y0);
        if (everyPoint || !open || ax != lastX || ay != lastY) cairo_move_to(cr, ax, ay);
        lastX = t.ToPixelX(x1);
        lastY = t.ToPixelY(y1);
        cairo_line_to(cr, lastX, lastY);
        open = true;
    }
    if (pts.size() - pieceStart == 1) dots.push_back(pts[pieceStart]);
    cairo_stroke(cr);
    if (dots.empty()) return;
    // A sub-path that ends where it starts is stroked as a round cap: a dot that a vector
    // file keeps as its point.
    cairo_set_line_width(cr, std::max(5.0, 3 * curve.width));
    for (const PlotPoint& p : dots) {
        if (!Inside(p, view)) continue;
        cairo_move_to(cr, t.ToPixelX(p.x), t.ToPixelY(p.y));
        cairo_line_to(cr, t.ToPixelX(p.x), t.ToPixelY(p.y));
    }
    cairo_stroke(cr);
}

// Curve points that a box at (x, y) would hide.
int PointsUnder(const Plot& plot, const ViewTransform& t, int x, int y, int w, int h) {
    int hidden = 0;
    for (const PlotLine& curve : plot.curves)
        for (const PlotPoint& p : curve.points) {
            const double px = t.ToPixelX(p.x), py = t.ToPixelY(p.y);
            if (px >= x && px <= x + w && py >= y && py <= y + h) ++hidden;
        }
    return hidden;
}

void DrawKey(cairo_t* cr, const Plot& plot, const PixelRect& area, const ViewTransform& t) {
    TextSetter text(cr, plot.style.axisFont);
    const int lineHeight = text.Size("Ag").second + 2;
    const int sample = 20;
    int textWidth = 0;
    for (std::size_t i = 0; i < plot.curves.size(); ++i)
        textWidth = std::max(textWidth, text.Size(KeyText(plot.curves[i], i)).first);
    const int boxW = kPad + sample + kGap * 2 + textWidth + kPad;
    const int boxH = kGap * 2 + int(plot.curves.size()) * lineHeight;
    const int inset = 4;  // keeps the key's border off the frame
    const int roomX = area.width - 2 * inset - boxW;
    const int roomY = area.height - 2 * inset - boxH;
    if (roomX < 0 || roomY < 0) return;
    const int px = std::clamp(plot.style.keyPercentX, 0, 100);
    const int py = std::clamp(plot.style.keyPercentY, 0, 100);
    int x = area.left + inset + roomX * px / 100;
    int y = area.top + inset + roomY * py / 100;
    if (plot.style.keyAvoidsCurves) {
        int fewest = PointsUnder(plot, t, x, y, boxW, boxH);
        for (const auto& [cx, cy] : {std::pair{100, 0}, {0, 0}, {100, 100}, {0, 100}}) {
            const int kx = area.left + inset + roomX * cx / 100;
            const int ky = area.top + inset + roomY * cy / 100;
            const int hidden = PointsUnder(plot, t, kx, ky, boxW, boxH);
            if (hidden < fewest) fewest = hidden, x = kx, y = ky;
        }
    }
    cairo_rectangle(cr, Crisp(x), Crisp(y), boxW, boxH);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    SetColour(cr, kKeyBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (std::size_t i = 0; i < plot.curves.size(); ++i) {
        const PlotLine& curve = plot.curves[i];
        const int top = y + kGap + int(i) * lineHeight;
        SetColour(cr, curve.colour);
        cairo_set_line_width(cr, curve.width);
        cairo_move_to(cr, x + kPad, top + lineHeight / 2.0);
        cairo_line_to(cr, x + kPad + sample, top + lineHeight / 2.0);
        cairo_stroke(cr);
        SetColour(cr, kInk);
        text.Draw(KeyText(curve, i), x + kPad + sample + kGap * 2, top);
    }
}

}  // namespace

DataRect FitPlot(const Plot& plot) {
    Bounds bounds;
    for (const PlotLine& curve : plot.curves)
        for (const PlotPoint& p : curve.points) bounds.Add(p.x, p.y);
    return FitView(bounds);
}

PlotLayout LayoutPlot(cairo_t* cr, const Plot& plot, const DataRect& view, int width, int height) {
    const PlotStyle& style = plot.style;
    TextSetter numbers(cr, style.axisFont);
    TextSetter labels(cr, style.labelFont);
    PlotLayout layout;
    const int numberHeight = numbers.Size("0").second;
    const int labelHeight = labels.Size("Ag").second;

    int top = kPad;
    if (style.showTitle && !style.title.empty()) {
        layout.titleHeight = TextSetter(cr, TitleFont(style.labelFont)).Size(style.title).second;
        top += layout.titleHeight + kPad;
    } else if (style.showYAxis) {
        top += numberHeight / 2;  // room for the top tick number, centred on its tick
    }
    int bottom = kPad;
    if (style.showXAxis) bottom += kTickLength + kGap + numberHeight;
    if (style.showXLabel && !style.xLabel.empty()) bottom += kGap + labelHeight;

    const int areaHeight = std::max(0, height - top - bottom);
    layout.yTicks = ComputeTicks(view.y, std::max(2, areaHeight / (3 * std::max(1, numberHeight))));

    int left = kPad;
    if (style.showYLabel && !style.yLabel.empty()) left += labelHeight + kGap;
    if (style.showYAxis) {
        int widest = 0;
        for (double v : layout.yTicks.values)
            widest = std::max(widest, numbers.Size(FormatTick(v, layout.yTicks.decimals)).first);
        left += widest + kGap + kTickLength;
    }
    // Half of the last x number may stick out to the right of the frame.
    const int right = kPad + (style.showXAxis ? numbers.Size("00000").first / 2 : 0);
    const int areaWidth = std::max(0, width - left - right);

    // As many x ticks as fit with their numbers a little apart.
    int maxXTicks = std::max(2, areaWidth / 60);
    for (;;) {
        layout.xTicks = ComputeTicks(view.x, maxXTicks);
        int widest = 0;
        for (double v : layout.xTicks.values)
            widest = std::max(widest, numbers.Size(FormatTick(v, layout.xTicks.decimals)).first);
        const std::size_t n = layout.xTicks.values.size();
        if (maxXTicks <= 2 || n < 2 || int(n) * (widest + 2 * kGap + 4) <= areaWidth) break;
        --maxXTicks;
    }
    layout.area = {left, top, areaWidth, areaHeight};
    return layout;
}

PlotLayout DrawPlot(cairo_t* cr, const Plot& plot, const DataRect& view, int width, int height) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);

    const PlotStyle& style = plot.style;
    const PlotLayout layout = LayoutPlot(cr, plot, view, width, height);
    const PixelRect& area = layout.area;
    if (area.width < 8 || area.height < 8) {
        cairo_restore(cr);
        return layout;
    }
    const ViewTransform t(view, area);
    const int areaRight = area.left + area.width - 1;
    const int areaBottom = area.top + area.height - 1;

    TextSetter numbers(cr, style.axisFont);
    TextSetter labels(cr, style.labelFont);

    if (layout.titleHeight > 0) {
        TextSetter title(cr, TitleFont(style.labelFont));
        const int w = title.Size(style.title).first;
        SetColour(cr, kInk);
        title.Draw(style.title, area.left + (area.width - w) / 2.0, kPad);
    }

    // Grid at every tick, then the frame over it.
    cairo_set_line_width(cr, 1);
    SetColour(cr, kGrid);
    for (double v : layout.xTicks.values) {
        const double x = Crisp(std::lround(t.ToPixelX(v)));
        cairo_move_to(cr, x, area.top);
        cairo_line_to(cr, x, areaBottom + 1);
    }
    for (double v : layout.yTicks.values) {
        const double y = Crisp(std::lround(t.ToPixelY(v)));
        cairo_move_to(cr, area.left, y);
        cairo_line_to(cr, areaRight + 1, y);
    }
    cairo_stroke(cr);

    SetColour(cr, kInk);
    if (style.showXAxis) {
        for (double v : layout.xTicks.values) {
            const double x = Crisp(std::lround(t.ToPixelX(v)));
            cairo_move_to(cr, x, areaBottom + 1);
            cairo_line_to(cr, x, areaBottom + 1 + kTickLength);
            cairo_stroke(cr);
            const std::string text = FormatTick(v, layout.xTicks.decimals);
            const int w = numbers.Size(text).first;
            numbers.Draw(text, std::floor(x) - w / 2, areaBottom + kTickLength + kGap);
        }
    }
    if (style.showYAxis) {
        for (double v : layout.yTicks.values) {
            const double y = Crisp(std::lround(t.ToPixelY(v)));
            cairo_move_to(cr, area.left - kTickLength, y);
            cairo_line_to(cr, area.left, y);
            cairo_stroke(cr);
            const std::string text = FormatTick(v, layout.yTicks.decimals);
            const auto [w, h] = numbers.Size(text);
            numbers.Draw(text, area.left - kTickLength - kGap - w, std::floor(y) - h / 2);
        }
    }
    if (style.showXLabel && !style.xLabel.empty()) {
        const auto [w, h] = labels.Size(style.xLabel);
        labels.Draw(style.xLabel, area.left + (area.width - w) / 2, height - kPad - h);
    }
    if (style.showYLabel && !style.yLabel.empty()) {
        const int w = labels.Size(style.yLabel).first;
        labels.DrawUpwards(style.yLabel, kPad, area.top + (area.height + w) / 2);
    }

    // Curves, clipped to the area so no pen overhangs the frame.
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    for (const PlotLine& curve : plot.curves) DrawCurve(cr, curve, t);
    cairo_restore(cr);

    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, Crisp(area.left), Crisp(area.top), area.width - 1, area.height - 1);
    cairo_stroke(cr);

    if (style.showKey && !plot.curves.empty()) DrawKey(cr, plot, area, t);
    cairo_restore(cr);
    return layout;
}

}  // namespace kest::render
