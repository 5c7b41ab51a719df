/*
 * Tests PlotCtrl inside a 640x480 frame, where a sizer makes the plot fill the client area and
 * axis labels are set so the margins match real use. Curves are two-point lines built by Line.
 * PixelOf maps data coordinates to client pixels with a ViewTransform built from the current view
 * rect and plot area, so the checks follow the layout rather than fixed pixels. Mouse builds
 * events by hand and sends them through the plot's event handler, and Drag sends a press, two
 * motions and a release. The tests cover curve storage, view fitting, clipping, rubber-band zoom
 * and its undo steps, the cursor, margins and the key.
 */
#include "app/widgets/PlotCtrl.h"

#include "tests/widgets/WxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cmath>

namespace kest::widgets {
namespace {

using render::ViewTransform;
using test::CountPixels;
using test::IsBluish;
using test::IsReddish;
using test::PixelAt;

// The default width of 3 makes lines thick enough to be found by counting pixels near a point.
PlotCurve Line(double x0, double y0, double x1, double y1, const wxColour& colour, int width = 3) {
    PlotCurve c(2);
    c.SetPoint(0, x0, y0);
    c.SetPoint(1, x1, y1);
    c.SetPen(wxPen(colour, width, wxPENSTYLE_SOLID));
    return c;
}

class PlotCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "plot test", wxDefaultPosition, wxSize(640, 480));
        plot_ = new PlotCtrl(frame_);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(plot_, 1, wxEXPAND);
        frame_->SetSizer(sizer);
        frame_->Show();
        // Layout runs after Show so the plot has its final client size before any GetPlotArea or
        // PixelOf call.
        frame_->Layout();
        plot_->SetXAxisLabel("Intervall in min");
        plot_->SetYAxisLabel("Temperature");
    }
    void TearDown() override { frame_->Destroy(); }

    // Sends a mouse event to the plot as the toolkit would.
    void Mouse(wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_x = at.x;
        event.m_y = at.y;
        // The event object is set to the plot so handlers that ask for it see the control, as with
        // real input.
        event.SetEventObject(plot_);
        plot_->GetEventHandler()->ProcessEvent(event);
    }
    void Drag(wxPoint from, wxPoint to) {
        Mouse(wxEVT_LEFT_DOWN, from);
        // The midpoint motion gives the handler an intermediate position, as a real drag would.
        Mouse(wxEVT_MOTION, (from + to) / 2);
        Mouse(wxEVT_MOTION, to);
        Mouse(wxEVT_LEFT_UP, to);
    }
    // Where a data point is drawn, for the current view and client size.
    wxPoint PixelOf(double x, double y) const {
        const wxRect a = plot_->GetPlotArea();
        // The plot area in pixels is the transform's target. lround picks the nearest whole pixel.
        const ViewTransform t(plot_->GetViewRect(), {a.x, a.y, a.width, a.height});
        return wxPoint(int(std::lround(t.ToPixelX(x))), int(std::lround(t.ToPixelY(y))));
    }
    wxImage Snapshot() { return test::Snapshot(*plot_, plot_->GetClientSize()); }

    wxFrame* frame_ = nullptr;
    PlotCtrl* plot_ = nullptr;
};

TEST_F(PlotCtrlTest, CurveDataStartsAtZeroAndRejectsPointsPastTheEnd) {
    PlotCurve c(3);
    ASSERT_EQ(c.GetCount(), 3u);
    // A new curve's points all start at (0, 0).
    for (const wxRealPoint& p : c.GetPoints()) EXPECT_EQ(p, wxRealPoint(0, 0));
    EXPECT_TRUE(c.SetPoint(2, 7.5, -3));
    // Index 3 is one past the end of three points, so it is rejected and the count stays at 3.
    EXPECT_FALSE(c.SetPoint(3, 1, 1));
    EXPECT_EQ(c.GetPoint(2), wxRealPoint(7.5, -3));
    EXPECT_EQ(c.GetCount(), 3u);
}

TEST_F(PlotCtrlTest, ViewFollowsTheCurvesAndNewDataForgetsTheZoom) {
    const DataRect empty = plot_->GetViewRect();
    // AddCurve returns the new curve's index: 0 for the first, 1 for the second.
    EXPECT_EQ(plot_->AddCurve(Line(0, 20, 240, 30, *wxRED)), 0u);
    EXPECT_EQ(plot_->AddCurve(Line(0, 25, 240, 25, *wxCYAN, 1)), 1u);
    DataRect v = plot_->GetViewRect();
    EXPECT_LE(v.x.min, 0);
    EXPECT_GE(v.x.max, 240);
    EXPECT_LE(v.y.min, 20);
    EXPECT_GE(v.y.max, 30);
    // The data's y values run from 20 to 30, a span of 10, so a view span under 15 means only a
    // small margin was added.
    EXPECT_LT(v.y.Span(), 15);  // fitted to the data, not a fixed range

    // The literal is {x range, y range}, so this shows x 10 to 20 and y 22 to 23.
    plot_->SetViewRect({{10, 20}, {22, 23}});
    EXPECT_TRUE(plot_->IsZoomed());
    // A view without extent cannot be shown and is ignored.
    plot_->SetViewRect({{5, 5}, {22, 23}});
    EXPECT_EQ(plot_->GetViewRect(), (DataRect{{10, 20}, {22, 23}}));

    // Adding a curve refits the view to all curves and clears the zoom, so x now reaches 500 and y
    // goes down to -5.
    plot_->AddCurve(Line(0, -5, 500, 60, *wxBLUE));
    EXPECT_FALSE(plot_->IsZoomed());
    v = plot_->GetViewRect();
    EXPECT_GE(v.x.max, 500);
    EXPECT_LE(v.y.min, -5);

    plot_->DeleteAllCurves();
    EXPECT_EQ(plot_->GetCurveCount(), 0u);
    // With every curve removed, the view returns to what the empty plot showed.
    EXPECT_EQ(plot_->GetViewRect(), empty);
}

TEST_F(PlotCtrlTest, CurvesAreDrawnWhereTheViewMapsThemAndClippedWhenZoomed) {
    plot_->AddCurve(Line(0, 0, 100, 50, *wxRED));
    plot_->AddCurve(Line(0, 40, 100, 40, *wxBLUE));

    wxImage image = Snapshot();
    // A 5x5 square running from -2 to +2 pixels around a point.
    const wxRect near(-2, -2, 5, 5);
    auto around = [&](wxPoint p) { return wxRect(p + near.GetPosition(), near.GetSize()); };
    // (25, 12.5) lies on the red line from (0, 0) to (100, 50), and (75, 40) lies on the blue line
    // at y 40. At x 75 the red line is at 37.5, so the point (75, 10) is well below it.
    EXPECT_GT(CountPixels(image, around(PixelOf(25, 12.5)), IsReddish), 0);
    EXPECT_GT(CountPixels(image, around(PixelOf(75, 40)), IsBluish), 0);
    EXPECT_EQ(CountPixels(image, around(PixelOf(75, 10)), IsReddish), 0);

    // Zoomed to the lower left quarter: the red line runs through the middle
    // and the blue one lies above the view, so none of it may show.
    plot_->SetViewRect({{0, 50}, {0, 25}});
    image = Snapshot();
    const wxRect area = plot_->GetPlotArea();
    EXPECT_GT(CountPixels(image, around(PixelOf(25, 12.5)), IsReddish), 0);
    // The whole image is checked, not just the plot area: the blue line at y 40 is above the
    // view's top of 25 and must be clipped everywhere.
    EXPECT_EQ(CountPixels(image, wxRect(0, 0, image.GetWidth(), image.GetHeight()), IsBluish), 0);
    // Nothing of the red line past the frame either.
    EXPECT_EQ(CountPixels(image, wxRect(area.GetRight() + 2, 0, 50, area.y), IsReddish), 0);
}

TEST_F(PlotCtrlTest, DraggingARectangleZoomsToItAndTheOtherButtonsStepBack) {
    plot_->AddCurve(Line(0, 0, 100, 50, *wxRED));
    plot_->SetMouseMode(PlotMouseMode::Zoom);
    const DataRect fit = plot_->GetViewRect();
    const wxRect area = plot_->GetPlotArea();
    // One pixel in data units, the tolerance of a drag.
    const double px = fit.x.Span() / area.width;
    const double py = fit.y.Span() / area.height;

    // The drag runs from data point (20, 40) to (60, 10), so the view should become x 20 to 60 and
    // y 10 to 40, within one pixel.
    Drag(PixelOf(20, 40), PixelOf(60, 10));
    // Mouse capture must be released once the button comes up.
    EXPECT_FALSE(plot_->HasCapture());
    DataRect v = plot_->GetViewRect();
    EXPECT_NEAR(v.x.min, 20, px);
    EXPECT_NEAR(v.x.max, 60, px);
    EXPECT_NEAR(v.y.min, 10, py);
    EXPECT_NEAR(v.y.max, 40, py);

    const DataRect first = v;
    Drag(PixelOf(30, 30), PixelOf(40, 20));
    // A second drag zooms further inside the first zoomed view.
    EXPECT_LT(plot_->GetViewRect().x.Span(), first.x.Span());

    // A click is not a zoom.
    const DataRect second = plot_->GetViewRect();
    Mouse(wxEVT_LEFT_DOWN, PixelOf(35, 25));
    // The press and release are one pixel apart, which must count as a click and leave the view
    // alone.
    Mouse(wxEVT_LEFT_UP, PixelOf(35, 25) + wxPoint(1, 1));
    EXPECT_EQ(plot_->GetViewRect(), second);

    // Releasing the right button steps back one zoom level, to the first zoomed view.
    Mouse(wxEVT_RIGHT_UP, area.GetPosition() + wxPoint(10, 10));
    EXPECT_EQ(plot_->GetViewRect(), first);

    Drag(PixelOf(30, 30), PixelOf(40, 20));
    // A double-click returns straight to the full fit and clears the zoomed flag.
    Mouse(wxEVT_LEFT_DCLICK, area.GetPosition() + wxPoint(10, 10));
    EXPECT_EQ(plot_->GetViewRect(), fit);
    EXPECT_FALSE(plot_->IsZoomed());
}

TEST_F(PlotCtrlTest, WithoutZoomModeTheMouseChangesNothing) {
    plot_->AddCurve(Line(0, 0, 100, 50, *wxRED));
    const DataRect fit = plot_->GetViewRect();
    Drag(PixelOf(20, 40), PixelOf(60, 10));
    EXPECT_EQ(plot_->GetViewRect(), fit);
    // Outside zoom mode the plot sets no cursor.
    EXPECT_FALSE(plot_->GetCursor().IsOk());

    // Switching zoom off in the middle of a drag drops the drag.
    plot_->SetMouseMode(PlotMouseMode::Zoom);
    Mouse(wxEVT_LEFT_DOWN, PixelOf(20, 40));
    plot_->SetMouseMode(PlotMouseMode::None);
    EXPECT_FALSE(plot_->HasCapture());
    Mouse(wxEVT_LEFT_UP, PixelOf(60, 10));
    EXPECT_EQ(plot_->GetViewRect(), fit);
}

TEST_F(PlotCtrlTest, ZoomModeShowsTheMagnifierOnlyOverThePlotArea) {
    plot_->SetMouseMode(PlotMouseMode::Zoom);
    const wxRect area = plot_->GetPlotArea();
    // The centre of the plot area.
    Mouse(wxEVT_MOTION, area.GetPosition() + area.GetSize() / 2);
    EXPECT_TRUE(plot_->GetCursor().IsOk());
    Mouse(wxEVT_MOTION, wxPoint(1, 1));  // the margin with the tick labels
    EXPECT_FALSE(plot_->GetCursor().IsOk());
    EXPECT_TRUE(PlotCtrl::MakeMagnifierCursor().IsOk());
}

TEST_F(PlotCtrlTest, TitleAndAxisLabelsTakeRoomFromThePlotArea) {
    plot_->SetShowPlotTitle(false);
    // The baseline area with no title.
    const wxRect plain = plot_->GetPlotArea();

    plot_->SetShowPlotTitle(true);
    wxRect r = plot_->GetPlotArea();
    EXPECT_GT(r.y, plain.y);
    // The title takes room only at the top, so the bottom edge does not move.
    EXPECT_EQ(r.GetBottom(), plain.GetBottom());

    plot_->SetShowPlotTitle(false);
    plot_->SetShowXAxis(false);
    plot_->SetShowXAxisLabel(false);
    r = plot_->GetPlotArea();
    // Hiding the x axis and its label frees the bottom margin, so the area reaches lower.
    EXPECT_GT(r.GetBottom(), plain.GetBottom());

    plot_->SetShowXAxis(true);
    plot_->SetShowXAxisLabel(true);
    plot_->SetShowYAxis(false);
    plot_->SetShowYAxisLabel(false);
    r = plot_->GetPlotArea();
    // Hiding the y axis and its label lets the area start further left.
    EXPECT_LT(r.x, plain.x);
}

TEST_F(PlotCtrlTest, KeyIsDrawnAtItsPositionOnlyWhenShown) {
    // A blue curve only in the upper left, so blue in a lower corner can only be the key.
    plot_->AddCurve(Line(0, 100, 10, 90, *wxBLUE));
    // These two tiny white curves only stretch the fitted view to x 100 and y 0, so the blue line
    // stays in the upper left corner.
    plot_->AddCurve(Line(0, 0, 0.001, 0, *wxWHITE, 1));  // stretches the view to the right and down
    plot_->AddCurve(Line(100, 0, 100, 0.001, *wxWHITE, 1));
    const wxRect a = plot_->GetPlotArea();
    const wxRect lowerRight(a.x + a.width / 2, a.y + a.height / 2, a.width / 2, a.height / 2);
    // This rectangle starts one pixel in from the left and ends one pixel short of the bottom,
    // keeping the plot area's edge out of the count.
    const wxRect lowerLeft(a.x + 1, a.y + a.height / 2, a.width / 2, a.height / 2 - 1);

    EXPECT_EQ(CountPixels(Snapshot(), lowerRight, IsBluish), 0);
    plot_->SetShowKey(true);
    // Going by the expected pixels, position (100, 100) puts the key in the lower right and (0,
    // 100) puts it in the lower left.
    plot_->SetKeyPosition(wxPoint(100, 100));
    EXPECT_GT(CountPixels(Snapshot(), lowerRight, IsBluish), 0);
    plot_->SetKeyPosition(wxPoint(0, 100));
    wxImage image = Snapshot();
    EXPECT_EQ(CountPixels(image, lowerRight, IsBluish), 0);
    EXPECT_GT(CountPixels(image, lowerLeft, IsBluish), 0);
}

}  // namespace
}  // namespace kest::widgets
