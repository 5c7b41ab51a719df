// A small plot control: curves of (x, y) points drawn with a pen each, axes
// with tick labels and axis labels, an optional title and key, and zooming
// with the mouse (drag a rectangle to zoom in, right click to step back,
// double click to show everything again).
#pragma once

#include "app/widgets/PlotMath.h"

#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/window.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace kest::widgets {

// The points of one curve and the pen it is drawn with.
class PlotCurve {
public:
    // count points, all at (0, 0), to be filled with SetPoint.
    explicit PlotCurve(std::size_t count = 0);

    std::size_t GetCount() const { return points_.size(); }
    // false (and nothing changed) when index is not below GetCount().
    bool SetPoint(std::size_t index, double x, double y);
    wxRealPoint GetPoint(std::size_t index) const { return points_.at(index); }
    const std::vector<wxRealPoint>& GetPoints() const { return points_; }

    void SetPen(const wxPen& pen) { pen_ = pen; }
    const wxPen& GetPen() const { return pen_; }

    // The text shown for this curve in the key; empty shows "Curve <n>".
    void SetName(const wxString& name) { name_ = name; }
    const wxString& GetName() const { return name_; }

private:
    std::vector<wxRealPoint> points_;
    wxPen pen_;
    wxString name_;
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
    std::size_t GetCurveCount() const { return curves_.size(); }
    const PlotCurve& GetCurve(std::size_t index) const { return curves_.at(index); }

    // Axes: the tick labels of an axis, and its label text beside it.
    void SetShowXAxis(bool show);
    void SetShowYAxis(bool show);
    bool GetShowXAxis() const { return showXAxis_; }
    bool GetShowYAxis() const { return showYAxis_; }
    void SetShowXAxisLabel(bool show);
    void SetShowYAxisLabel(bool show);
    bool GetShowXAxisLabel() const { return showXLabel_; }
    bool GetShowYAxisLabel() const { return showYLabel_; }
    void SetXAxisLabel(const wxString& label);
    void SetYAxisLabel(const wxString& label);
    const wxString& GetXAxisLabel() const { return xLabel_; }
    const wxString& GetYAxisLabel() const { return yLabel_; }
    // Font of the axis labels, and of the tick numbers.
    void SetAxisLabelFont(const wxFont& font);
    void SetAxisFont(const wxFont& font);
    const wxFont& GetAxisLabelFont() const { return axisLabelFont_; }
    const wxFont& GetAxisFont() const { return axisFont_; }

    // Title above the plot area.
    void SetShowPlotTitle(bool show);
    void SetPlotTitle(const wxString& title);
    bool GetShowPlotTitle() const { return showTitle_; }
    const wxString& GetPlotTitle() const { return title_; }

    // Key (legend): one line per curve with a sample of its pen. The position
    // is in percent of the room the key has inside the plot area: (0, 0) puts
    // it in the top left corner, (100, 100) in the bottom right one.
    void SetShowKey(bool show);
    void SetKeyPosition(const wxPoint& percent);
    bool GetShowKey() const { return showKey_; }
    wxPoint GetKeyPosition() const { return keyPosition_; }

    // What the mouse does on the plot area; Zoom shows a magnifying-glass cursor there.
    void SetMouseMode(PlotMouseMode mode);
    PlotMouseMode GetMouseMode() const { return mouseMode_; }

    // The data rectangle shown. SetViewRect zooms to it (one step ZoomOut undoes).
    DataRect GetViewRect() const { return zoom_.Current(); }
    void SetViewRect(const DataRect& view);
    bool IsZoomed() const { return zoom_.IsZoomed(); }
    bool ZoomOut();
    void ResetZoom();

    // Repaints the control now.
    void Redraw();

    // Draws the whole control into dc as if its client area had this size, for
    // painting and for saving a picture of the plot.
    void Render(wxDC& dc, const wxSize& size);

    // The pixel rectangle of the data area for the current client size.
    wxRect GetPlotArea() const;

    // The cursor used in zoom mode: a magnifying glass with its hot spot in the
    // lens centre, and the 32 x 32 picture it is made from.
    static wxCursor MakeMagnifierCursor();
    static wxImage MakeMagnifierImage();

protected:
    wxSize DoGetBestSize() const override;

private:
    struct Layout;
    Layout ComputeLayout(wxDC& dc, const wxSize& size) const;
    void Refit();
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

    std::vector<PlotCurve> curves_;
    ZoomHistory zoom_;

    bool showXAxis_ = true;
    bool showYAxis_ = true;
    bool showXLabel_ = true;
    bool showYLabel_ = true;
    wxString xLabel_;
    wxString yLabel_;
    wxFont axisLabelFont_;
    wxFont axisFont_;
    bool showTitle_ = false;
    wxString title_;
    bool showKey_ = false;
    wxPoint keyPosition_{100, 100};
    PlotMouseMode mouseMode_ = PlotMouseMode::None;

    // Rubber band of a zoom drag, in client pixels, while the left button is down.
    std::optional<wxPoint> dragStart_;
    wxPoint dragEnd_;
    wxCursor magnifier_;
    bool magnifierShown_ = false;
};

}  // namespace kest::widgets
