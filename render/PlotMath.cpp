#include "render/PlotMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kest::render {
namespace {

bool Finite(double v) { return std::isfinite(v); }

// The smallest span we let a view have around value v: well above the
// spacing of doubles there, so ticks and the pixel mapping stay exact enough.
double MinSpanAt(double v) { return std::max(1.0, std::fabs(v)) * 1e-9; }

}  // namespace

void Bounds::Add(double x, double y) {
    if (!Finite(x) || !Finite(y)) return;
    if (m_empty) {
        m_x = {x, x};
        m_y = {y, y};
        m_empty = false;
        return;
    }
    m_x.min = std::min(m_x.min, x);
    m_x.max = std::max(m_x.max, x);
    m_y.min = std::min(m_y.min, y);
    m_y.max = std::max(m_y.max, y);
}

Range PaddedRange(double lo, double hi, double marginFraction) {
    if (!Finite(lo) || !Finite(hi)) return {0.0, 1.0};
    if (lo > hi) std::swap(lo, hi);
    const double span = hi - lo;
    if (span < MinSpanAt(std::max(std::fabs(lo), std::fabs(hi)))) {
        // A single value: centre it in a range of 10 % of its size, at least +-1.
        const double half = std::max(1.0, std::fabs(lo) * 0.1);
        return {lo - half, lo + half};
    }
    const double margin = span * std::max(0.0, marginFraction);
    return {lo - margin, hi + margin};
}

DataRect FitView(const Bounds& bounds) {
    if (bounds.IsEmpty()) return {{0.0, 1.0}, {0.0, 1.0}};
    // A thin margin keeps the first and last points off the frame.
    Range x = PaddedRange(bounds.X().min, bounds.X().max, 0.02);
    Range y = PaddedRange(bounds.Y().min, bounds.Y().max, 0.05);
    return {x, y};
}

Ticks ComputeTicks(Range range, int maxTicks) {
    Ticks ticks;
    if (!Finite(range.min) || !Finite(range.max)) return ticks;
    if (range.min > range.max) std::swap(range.min, range.max);
    const double span = range.max - range.min;
    if (!(span > 0.0) || !Finite(span)) return ticks;
    maxTicks = std::max(2, maxTicks);

    // The smallest step of 1, 2 or 5 times a power of ten that needs no more than maxTicks ticks.
    const double rough = span / (maxTicks - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Multiples of the step inside the range, as integer indices; the small
    // tolerance keeps a range that ends on a tick from losing it to rounding.
    auto firstIndex = [&](double step) { return std::ceil(range.min / step - 1e-9); };
    auto lastIndex = [&](double step) { return std::floor(range.max / step + 1e-9); };
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (lastIndex(step) - firstIndex(step) + 1 <= maxTicks) break;
    }
    ticks.step = step;
    ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));

    // Each value from its index, so no error adds up along the axis.
    const double first = firstIndex(step);
    const double last = lastIndex(step);
    for (double k = first; k <= last && ticks.values.size() < static_cast<std::size_t>(maxTicks);
         k += 1.0) {
        double v = k * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        ticks.values.push_back(v);
    }
    return ticks;
}

std::string FormatTick(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 15);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Rounding can leave "-0" or "-0.00": print it without the sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

ViewTransform::ViewTransform(const DataRect& view, const PixelRect& area)
    : m_view(view), m_area(area) {}

double ViewTransform::ToPixelX(double x) const {
    return m_area.left + (x - m_view.x.min) / m_view.x.Span() * m_area.width;
}

double ViewTransform::ToPixelY(double y) const {
    return m_area.top + (m_view.y.max - y) / m_view.y.Span() * m_area.height;
}

double ViewTransform::ToDataX(double px) const {
    return m_view.x.min + (px - m_area.left) / m_area.width * m_view.x.Span();
}

double ViewTransform::ToDataY(double py) const {
    return m_view.y.max - (py - m_area.top) / m_area.height * m_view.y.Span();
}

std::optional<DataRect> ZoomRectFromDrag(const ViewTransform& t, int x0, int y0, int x1, int y1,
                                         int minPixels) {
    const PixelRect& a = t.Area();
    if (a.width <= 0 || a.height <= 0) return std::nullopt;
    auto clampX = [&](int x) { return std::clamp(x, a.left, a.left + a.width); };
    auto clampY = [&](int y) { return std::clamp(y, a.top, a.top + a.height); };
    x0 = clampX(x0);
    x1 = clampX(x1);
    y0 = clampY(y0);
    y1 = clampY(y1);
    if (std::abs(x1 - x0) < minPixels || std::abs(y1 - y0) < minPixels) return std::nullopt;

    DataRect r;
    r.x = {t.ToDataX(std::min(x0, x1)), t.ToDataX(std::max(x0, x1))};
    // Pixel y grows downwards: the lower pixel edge is the smaller value.
    r.y = {t.ToDataY(std::max(y0, y1)), t.ToDataY(std::min(y0, y1))};
    if (r.x.Span() < MinSpanAt((r.x.min + r.x.max) / 2) ||
        r.y.Span() < MinSpanAt((r.y.min + r.y.max) / 2)) {
        return std::nullopt;
    }
    return r;
}

bool ClipSegment(double& x0, double& y0, double& x1, double& y1, const DataRect& rect) {
    if (!Finite(x0) || !Finite(y0) || !Finite(x1) || !Finite(y1)) return false;
    // Liang-Barsky: the part of the segment's parameter range [0, 1] inside
    // all four edges. Long double keeps the differences of far-apart points
    // from overflowing.
    using real = long double;
    const real dx = real(x1) - x0;
    const real dy = real(y1) - y0;
    const real p[4] = {-dx, dx, -dy, dy};
    const real q[4] = {real(x0) - rect.x.min, real(rect.x.max) - x0, real(y0) - rect.y.min,
                       real(rect.y.max) - y0};
    real t0 = 0.0;
    real t1 = 1.0;
    int edge0 = -1;  // which edge cut each end, to put that end exactly on it
    int edge1 = -1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;  // parallel to this edge and outside it
            continue;
        }
        const real t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            if (t > t0) t0 = t, edge0 = i;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t, edge1 = i;
        }
    }
    const double edges[4] = {rect.x.min, rect.x.max, rect.y.min, rect.y.max};
    // Interpolating between huge coordinates loses the small ones; the
    // coordinate across the cutting edge is known exactly.
    auto cut = [&](real t, int edge, double& x, double& y) {
        x = double(x0 + t * dx);
        y = double(y0 + t * dy);
        if (edge < 2)
            x = edges[edge];
        else
            y = edges[edge];
    };
    double nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
    if (edge1 >= 0) cut(t1, edge1, nx1, ny1);
    if (edge0 >= 0) cut(t0, edge0, nx0, ny0);
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

void ZoomHistory::SetFit(const DataRect& fit) {
    m_fit = fit;
    m_steps.clear();
}

const DataRect& ZoomHistory::Current() const { return m_steps.empty() ? m_fit : m_steps.back(); }

void ZoomHistory::ZoomIn(const DataRect& view) { m_steps.push_back(view); }

bool ZoomHistory::ZoomOut() {
    if (m_steps.empty()) return false;
    m_steps.pop_back();
    return true;
}

}  // namespace kest::render
