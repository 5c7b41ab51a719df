// A small plot control: curves of (x, y) points drawn with a pen each, axes
// with tick labels and axis labels, an optional title and key, and zooming
// with the mouse (drag a rectangle to zoom in, right click to step back,
// double click to show everything again). It draws through the same renderer
// as the picture files, so the window and a saved graph look alike.
#pragma once

#include "render/PlotMath.h"
#include "render/PlotRenderer.h"

#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/window.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kest::widgets {

using render::DataRect;
using render::Range;

// The points of one curve and the pen it is drawn with.
class PlotCurve {
public:
    // count points, all at (0, 0), to be filled with SetPoint.
    explicit PlotCurve(std::size_t count = 0);

    std::size_t GetCount() const { return m_points.size(); }
    // false (and nothing changed) when index is not below GetCount().
    bool SetPoint(std::size_t index, double x, double y);
    wxRealPoint GetPoint(std::size_t index) const { return m_points.at(index); }
    const std::vector<wxRealPoint>& GetPoints() const { return m_points; }

    // The points that begin a new piece, ascending: no line joins point i - 1 to point i,
    // and a piece of one point shows as a dot.
    void SetBreaks(std::vector<std::size_t> breaks) { m_breaks = std::move(breaks); }
    const std::vector<std::size_t>& GetBreaks() const { return m_breaks; }

    void SetPen(const wxPen& pen) { m_pen = pen; }
    const wxPen& GetPen() const { return m_pen; }

    // The text shown for this curve in the key; empty shows "Curve <n>".
    void SetName(const wxString& name) { m_name = name; }
    const wxString& GetName() const { return m_name; }

private:
    std::vector<wxRealPoint> m_points;
    std::vector<std::size_t> m_breaks;
    wxPen m_pen;
    wxString m_name;
};

enum class PlotMouseMode {
    None,  // the mouse does nothing on the plot
    Zoom,  // drag to zoom in, right click zooms out, double click fits; magnifier cursor
};

class PlotCtrl : public wxWindow {
public:
    PlotCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE,
             const wxString& name = "plotCtrl");
    ~PlotCtrl() override;

    // Curves. Adding or deleting sends no event, fits the view to all curves
    // and forgets the zoom steps; the control repaints itself.
    std::size_t AddCurve(const PlotCurve& curve);  // returns the curve's index
    void DeleteAllCurves();
    std::size_t GetCurveCount() const { return m_curves.size(); }
    const PlotCurve& GetCurve(std::size_t index) const { return m_curves.at(index); }

    // Axes: the tick labels of an axis, and its label text beside it.
    void SetShowXAxis(bool show);
    void SetShowYAxis(bool show);
    bool GetShowXAxis() const { return m_showXAxis; }
    bool GetShowYAxis() const { return m_showYAxis; }
    void SetShowXAxisLabel(bool show);
    void SetShowYAxisLabel(bool show);
    bool GetShowXAxisLabel() const { return m_showXLabel; }
    bool GetShowYAxisLabel() const { return m_showYLabel; }
    void SetXAxisLabel(const wxString& label);
    void SetYAxisLabel(const wxString& label);
    const wxString& GetXAxisLabel() const { return m_xLabel; }
    const wxString& GetYAxisLabel() const { return m_yLabel; }
    // Font of the axis labels, and of the tick numbers.
    void SetAxisLabelFont(const wxFont& font);
    void SetAxisFont(const wxFont& font);
    const wxFont& GetAxisLabelFont() const { return m_axisLabelFont; }
    const wxFont& GetAxisFont() const { return m_axisFont; }

    // Title above the plot area.
    void SetShowPlotTitle(bool show);
    void SetPlotTitle(const wxString& title);
    bool GetShowPlotTitle() const { return m_showTitle; }
    const wxString& GetPlotTitle() const { return m_title; }

    // Key (legend): one line per curve with a sample of its pen. The position
    // is in percent of the room the key has inside the plot area: (0, 0) puts
    // it in the top left corner, (100, 100) in the bottom right one.
    void SetShowKey(bool show);
    void SetKeyPosition(const wxPoint& percent);
    bool GetShowKey() const { return m_showKey; }
    wxPoint GetKeyPosition() const { return m_keyPosition; }
    // With `avoid`, the key moves to the corner where it hides the fewest curve points.
    void SetKeyAvoidsCurves(bool avoid);
    bool GetKeyAvoidsCurves() const { return m_keyAvoidsCurves; }

    // What the mouse does on the plot area; Zoom shows a magnifying-glass cursor there.
    void SetMouseMode(PlotMouseMode mode);
    PlotMouseMode GetMouseMode() const { return m_mouseMode; }

    // The data rectangle shown. SetViewRect zooms to it (one step ZoomOut undoes).
    DataRect GetViewRect() const { return m_zoom.Current(); }
    void SetViewRect(const DataRect& view);
    bool IsZoomed() const { return m_zoom.IsZoomed(); }
    bool ZoomOut();
    void ResetZoom();

    // Repaints the control now.
    void Redraw();

    // Draws the whole control into dc as if its client area had this size, for
    // painting and for saving a picture of the plot.
    void Render(wxDC& dc, const wxSize& size);

    // What the control shows, for the renderer: its curves with their pens and names,
    // and its axes, labels, title and key. The picture files are made from this.
    render::Plot GetPlot() const;

    // The pixel rectangle of the data area for the current client size.
    wxRect GetPlotArea() const;

    // The cursor used in zoom mode: a magnifying glass with its hot spot in the
    // lens centre, and the 32 x 32 picture it is made from.
    static wxCursor MakeMagnifierCursor();
    static wxImage MakeMagnifierImage();

protected:
    wxSize DoGetBestSize() const override;

private:
    void Refit();
    // The plot and the zoom band on a cairo context of that size.
    void Draw(cairo_t* cr, const wxSize& size) const;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void EndDrag();
    void UpdateCursor(const wxPoint& at);

    std::vector<PlotCurve> m_curves;
    render::ZoomHistory m_zoom;

    bool m_showXAxis = true;
    bool m_showYAxis = true;
    bool m_showXLabel = true;
    bool m_showYLabel = true;
    wxString m_xLabel;
    wxString m_yLabel;
    wxFont m_axisLabelFont;
    wxFont m_axisFont;
    bool m_showTitle = false;
    wxString m_title;
    bool m_showKey = false;
    wxPoint m_keyPosition{100, 100};
    bool m_keyAvoidsCurves = false;
    PlotMouseMode m_mouseMode = PlotMouseMode::None;

    // Rubber band of a zoom drag, in client pixels, while the left button is down.
    std::optional<wxPoint> m_dragStart;
    wxPoint m_dragEnd;
    wxCursor m_magnifier;
    bool m_magnifierShown = false;
};

}  // namespace kest::widgets
