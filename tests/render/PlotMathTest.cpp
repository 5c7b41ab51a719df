/*
 * Tests the plot math behind drawing and zooming a chart, mostly with case tables under
 * SCOPED_TRACE. Tick selection and tick labels are checked against fixed expectations and against
 * spacing and range properties. Fitting a view to data, including empty and flat data, is checked
 * next, then the data-to-pixel transform and the way a mouse drag becomes a zoom rectangle. The
 * tests finish with the history of zoom steps and with clipping line segments to the view.
 */
#include "render/PlotMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kest::render {
namespace {

// These values build ranges and points that no axis can use.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every expected step is 1, 2 or 5 times a power of ten, and first and last are the outermost
// multiples of the step inside the range.
TEST(PlotTicks, NiceStepsForTypicalRanges) {
    struct Case {
        const char* what;
        Range range;
        int maxTicks;
        double step;
        double first;
        double last;
        int decimals;
    };
    // Example for "offset range": a span of 15.9 over 8 ticks wants about 2 per tick, and the
    // multiples of 2 inside [-3.7, 12.2] are -2 through 12, eight ticks. For "minutes of a long
    // log", a step of 200 would give 15 multiples (0 to 2800), more than 12, so 500 is expected,
    // giving 0 to 2500.
    const Case cases[] = {
        {"whole numbers", {0, 10}, 6, 2, 0, 10, 0},
        {"unit range needs a half step", {0, 1}, 5, 0.5, 0, 1, 1},
        {"offset range starts at the first multiple inside", {-3.7, 12.2}, 8, 2, -2, 12, 0},
        {"small values keep their digits", {0.001, 0.0042}, 5, 0.001, 0.001, 0.004, 3},
        {"large values", {0, 1e6}, 6, 2e5, 0, 1e6, 0},
        {"temperatures around freezing", {-12.5, 31.0}, 10, 5, -10, 30, 0},
        {"reversed range is read the right way round", {10, 0}, 6, 2, 0, 10, 0},
        {"minutes of a long log", {-20, 2900}, 12, 500, 0, 2500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ticks t = ComputeTicks(c.range, c.maxTicks);
        // The ASSERT stops this case before front() and back() touch an empty vector.
        ASSERT_FALSE(t.values.empty());
        EXPECT_DOUBLE_EQ(t.step, c.step);
        EXPECT_DOUBLE_EQ(t.values.front(), c.first);
        EXPECT_DOUBLE_EQ(t.values.back(), c.last);
        // decimals is the number of digits the step needs: 0.5 needs 1 and 0.001 needs 3.
        EXPECT_EQ(t.decimals, c.decimals);
    }
}

// Property check over awkward ranges (tiny, narrow, offset by 1e12, all negative) and several tick
// limits.
TEST(PlotTicks, StayInsideRangeEvenlySpacedAndWithinTheLimit) {
    const Range ranges[] = {{0, 1},     {-1e-7, 3e-7}, {17.3, 17.31},      {-5000, 123456},
                            {0.1, 0.7}, {-1, 1},       {1e12, 1e12 + 5e9}, {-0.003, -0.001}};
    for (const Range& r : ranges) {
        for (int maxTicks : {2, 3, 5, 8, 13}) {
            SCOPED_TRACE(testing::Message()
                         << "[" << r.min << ", " << r.max << "] max " << maxTicks);
            const Ticks t = ComputeTicks(r, maxTicks);
            ASSERT_GE(t.values.size(), 1u);
            EXPECT_LE(t.values.size(), static_cast<std::size_t>(maxTicks));
            for (std::size_t i = 0; i < t.values.size(); ++i) {
                // A slack of a billionth of a step allows for rounding without letting a tick
                // drift out of the range.
                EXPECT_GE(t.values[i], r.min - t.step * 1e-9);
                EXPECT_LE(t.values[i], r.max + t.step * 1e-9);
                if (i > 0) {
                    EXPECT_NEAR(t.values[i] - t.values[i - 1], t.step, t.step * 1e-6);
                }
            }
            // Neighbouring ticks must print differently, or the axis shows repeated numbers.
            for (std::size_t i = 1; i < t.values.size(); ++i)
                EXPECT_NE(FormatTick(t.values[i - 1], t.decimals),
                          FormatTick(t.values[i], t.decimals));
        }
    }
}

TEST(PlotTicks, ZeroIsExactAndUnusableRangesGiveNoTicks) {
    // A step of 0.1 fits here. Adding 0.1 three times to -0.3 in doubles ends near 1.4e-17 rather
    // than 0, so the test requires a tick that is exactly 0.0 and labelled "0.0".
    const Ticks t = ComputeTicks({-0.3, 0.3}, 7);
    bool sawZero = false;
    for (double v : t.values) {
        if (v == 0.0) {
            sawZero = true;
            EXPECT_EQ(FormatTick(v, t.decimals), "0.0");
        }
    }
    EXPECT_TRUE(sawZero);

    // A zero span, a NaN end and infinite ends each give no ticks at all.
    for (Range r : {Range{5, 5}, Range{kNaN, 1}, Range{0, kInf}, Range{-kInf, kInf}}) {
        EXPECT_TRUE(ComputeTicks(r, 5).values.empty()) << r.min << " " << r.max;
    }
}

// Values that round to zero print without a minus sign, e.g. -0.4 at 0 decimals is "0", while true
// negatives such as -3 keep their sign.
TEST(PlotTicks, FormatNeverPrintsNegativeZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } const cases[] = {
        {-0.0, 0, "0"},        {-0.0001, 2, "0.00"}, {-0.4, 0, "0"},      {2.5, 1, "2.5"},
        {-12.75, 2, "-12.75"}, {1e6, 0, "1000000"},  {0.004, 3, "0.004"}, {-3, 0, "-3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTick(c.value, c.decimals), c.text) << c.value;
}

TEST(PlotFit, BoundsIgnoreNonFinitePointsAndFlatDataStillGetsAnAxis) {
    Bounds b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(FitView(b), (DataRect{{0, 1}, {0, 1}}));

    // Each of these points has one finite coordinate, yet b stays empty, so a point is dropped
    // whole if either coordinate is not finite.
    b.Add(kNaN, 3);
    b.Add(4, kInf);
    EXPECT_TRUE(b.IsEmpty());

    // A limit line: constant y over the whole x range.
    b.Add(0, 25);
    // A zero y span would give no ticks, so FitView has to widen y around 25.
    b.Add(100, 25);
    const DataRect fit = FitView(b);
    EXPECT_LT(fit.y.min, 25);
    EXPECT_GT(fit.y.max, 25);
    EXPECT_LE(fit.x.min, 0);
    EXPECT_GE(fit.x.max, 100);
    EXPECT_FALSE(ComputeTicks(fit.y, 5).values.empty());

    // A single point at zero and one far from zero both open up around the value.
    for (double v : {0.0, -40.0, 1e9}) {
        const Range r = PaddedRange(v, v);
        EXPECT_LT(r.min, v);
        EXPECT_GT(r.max, v);
        // The padding is symmetric: the midpoint stays at v for 0, -40 and 1e9 alike.
        EXPECT_DOUBLE_EQ((r.min + r.max) / 2, v);
    }
    // Ends given high first come back ordered, and 0.0 as the third argument adds no margin.
    EXPECT_EQ(PaddedRange(10, 0, 0.0), (Range{0, 10}));
}

TEST(PlotTransform, MapsCornersAndRoundTrips) {
    // The pixel rectangle reads as left 50, top 20, width 200, height 100. For example, x 12.5
    // maps to 50 + 0.125×200 = 75, and y is flipped.
    const ViewTransform t({{0, 100}, {-10, 40}}, {50, 20, 200, 100});
    EXPECT_DOUBLE_EQ(t.ToPixelX(0), 50);
    EXPECT_DOUBLE_EQ(t.ToPixelX(100), 250);
    EXPECT_DOUBLE_EQ(t.ToPixelY(40), 20);    // largest value at the top
    EXPECT_DOUBLE_EQ(t.ToPixelY(-10), 120);  // smallest at the bottom
    // -3.0 lies outside 0..100, so the mapping also holds beyond the plot area.
    for (double x : {-3.0, 12.5, 99.0}) EXPECT_NEAR(t.ToDataX(t.ToPixelX(x)), x, 1e-12);
    for (double y : {-10.0, 0.0, 37.25}) EXPECT_NEAR(t.ToDataY(t.ToPixelY(y)), y, 1e-12);
}

TEST(PlotZoom, DragRectangleBecomesTheDataRectangle) {
    // This gives 2 pixels per unit on both axes, with y flipped: pixel y 20 is 50 - 20/2 = 40 and
    // pixel y 80 is 10.
    const ViewTransform t({{0, 100}, {0, 50}}, {0, 0, 200, 100});
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        bool zooms;
        DataRect expected;
    } const cases[] = {
        {"top left to bottom right", 50, 20, 150, 80, true, {{25, 75}, {10, 40}}},
        {"bottom right to top left", 150, 80, 50, 20, true, {{25, 75}, {10, 40}}},
        {"top right to bottom left", 150, 20, 50, 80, true, {{25, 75}, {10, 40}}},
        {"beyond the area is cut at its edges", -40, -40, 100, 50, true, {{0, 50}, {25, 50}}},
        {"a click is not a zoom", 60, 60, 61, 62, false, {}},
        {"a horizontal swipe is not a zoom", 10, 50, 190, 51, false, {}},
        {"entirely outside the area", 300, 10, 400, 90, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Corner order does not matter, and the drag is cut to the pixel area first:
        // (-40,-40)-(100,50) becomes (0,0)-(100,50), i.e. x 0..50 and y 25..50. A drag only a
        // pixel or two high or wide, or one wholly outside the area, gives no zoom.
        const auto r = ZoomRectFromDrag(t, c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(r.has_value(), c.zooms);
        if (!r) continue;
        EXPECT_DOUBLE_EQ(r->x.min, c.expected.x.min);
        EXPECT_DOUBLE_EQ(r->x.max, c.expected.x.max);
        EXPECT_DOUBLE_EQ(r->y.min, c.expected.y.min);
        EXPECT_DOUBLE_EQ(r->y.max, c.expected.y.max);
    }
}

TEST(PlotZoom, StopsBeforeDoublePrecisionRunsOut) {
    // Zooming in again and again must end with a view the axis can still label.
    DataRect view{{1000, 1001}, {20, 21}};
    int steps = 0;
    for (; steps < 200; ++steps) {
        // Each drag takes the middle half of the 400×300 area, so both spans halve per step. 200
        // halvings of a span of 1 near 1000 would fall far below the spacing of doubles there, so
        // ZoomRectFromDrag has to refuse before that.
        const ViewTransform t(view, {0, 0, 400, 300});
        const auto next = ZoomRectFromDrag(t, 100, 75, 300, 225);
        if (!next) break;
        view = *next;
        ASSERT_GT(view.x.Span(), 0);
        ASSERT_GT(view.y.Span(), 0);
    }
    EXPECT_LT(steps, 200);
    EXPECT_FALSE(ComputeTicks(view.x, 5).values.empty());
    EXPECT_FALSE(ComputeTicks(view.y, 5).values.empty());
}

// ZoomIn pushes a view, ZoomOut steps back and returns false once the view is at the fit, and
// SetFit discards every zoom step.
TEST(PlotZoom, HistoryStepsBackToTheFit) {
    ZoomHistory h;
    const DataRect fit{{0, 100}, {0, 10}};
    const DataRect a{{10, 50}, {2, 8}};
    const DataRect b{{20, 30}, {4, 5}};
    h.SetFit(fit);
    EXPECT_FALSE(h.IsZoomed());
    EXPECT_FALSE(h.ZoomOut());
    h.ZoomIn(a);
    h.ZoomIn(b);
    EXPECT_EQ(h.Current(), b);
    EXPECT_TRUE(h.ZoomOut());
    EXPECT_EQ(h.Current(), a);
    EXPECT_TRUE(h.ZoomOut());
    EXPECT_EQ(h.Current(), fit);
    EXPECT_FALSE(h.ZoomOut());

    // New data: the old zoom steps no longer mean anything.
    h.ZoomIn(a);
    h.SetFit(b);
    EXPECT_FALSE(h.IsZoomed());
    EXPECT_EQ(h.Current(), b);
}

// ClipSegment moves the endpoints in place and returns whether any part of the segment lies in r.
TEST(PlotClip, SegmentsAreCutToTheView) {
    const DataRect r{{0, 10}, {0, 10}};
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        bool visible;
        double cx0, cy0, cx1, cy1;
    } const cases[] = {
        {"inside stays", 1, 1, 9, 9, true, 1, 1, 9, 9},
        {"leaving on the right", 5, 5, 15, 5, true, 5, 5, 10, 5},
        {"entering from below", 5, -5, 5, 5, true, 5, 0, 5, 5},
        {"through both sides", -10, 5, 20, 5, true, 0, 5, 10, 5},
        {"diagonal through corners", -5, -5, 15, 15, true, 0, 0, 10, 10},
        {"far outside values", -1e300, 5, 1e300, 5, true, 0, 5, 10, 5},
        {"span beyond the largest double", -1e308, 5, 1.7e308, 5, true, 0, 5, 10, 5},
        {"entirely left", -5, 1, -1, 9, false, 0, 0, 0, 0},
        {"parallel above", 0, 11, 10, 11, false, 0, 0, 0, 0},
        {"misses the corner", 8, 13, 13, 8, false, 0, 0, 0, 0},
        {"not a number", kNaN, 1, 5, 5, false, 0, 0, 0, 0},
        {"a point inside", 3, 3, 3, 3, true, 3, 3, 3, 3},
    };
    // From -1e308 to 1.7e308 the difference overflows to infinity, yet the clipped result must
    // still be 0..10. "misses the corner" runs along x+y = 21, outside the corner (10,10), and a
    // zero-length segment inside stays visible.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies are needed because ClipSegment writes through its arguments.
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(ClipSegment(x0, y0, x1, y1, r), c.visible);
        if (!c.visible) continue;
        EXPECT_NEAR(x0, c.cx0, 1e-9);
        EXPECT_NEAR(y0, c.cy0, 1e-9);
        EXPECT_NEAR(x1, c.cx1, 1e-9);
        EXPECT_NEAR(y1, c.cy1, 1e-9);
    }
}

}  // namespace
}  // namespace kest::render
