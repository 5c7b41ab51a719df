/*
 * Shows curves in a window by turning the control's state into a render::Plot and drawing it with
 * the shared cairo renderer. It draws on the toolkit's own cairo context when there is one, and
 * through an image copy otherwise. Every setter stores its value and calls Refresh, and adding or
 * removing curves refits the ZoomHistory to the data bounds. In Zoom mode the mouse handlers track
 * a rubber band from left-down to left-up and capture the mouse meanwhile. The band is then turned
 * into a data rectangle through the layout for the current size, and EndDrag clears the band and
 * releases the capture.
 */
#include "app/widgets/PlotCtrl.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kest::widgets {

namespace {

using namespace kest::render;

render::Colour ToColour(const wxColour& c) {
    // Scales each 0..255 channel to 0..1, so 255 becomes 1.0 and 128 about 0.502.
    return {c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0};
}

// The font as pango describes it, which is what the toolkit keeps on GTK.
std::string ToPangoFont(const wxFont& font) {
    return std::string(font.GetNativeFontInfoDesc().utf8_str());
}

// A cairo context on a surface of its own, for measuring without a shown window.
struct ScratchContext {
    // A 1 x 1 image surface is enough, because only text measurement and layout are done on it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // Destroys in reverse order of creation: the context first, then its surface.
    ~ScratchContext() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Rejects NaN or infinite edges and zero or negative spans, so a degenerate rectangle cannot
// become the current view.
bool IsUsableView(const DataRect& v) {
    return std::isfinite(v.x.min) && std::isfinite(v.x.max) && std::isfinite(v.y.min) &&
           std::isfinite(v.y.max) && v.x.Span() > 0.0 && v.y.Span() > 0.0;
}

}  // namespace

PlotCurve::PlotCurve(std::size_t count)
    : m_points(count, wxRealPoint(0.0, 0.0)), m_pen(*wxBLACK, 1, wxPENSTYLE_SOLID) {}

bool PlotCurve::SetPoint(std::size_t index, double x, double y) {
    // An out-of-range index changes nothing and reports false instead of throwing.
    if (index >= m_points.size()) return false;
    m_points[index] = wxRealPoint(x, y);
    return true;
}

PlotCtrl::PlotCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style, const wxString& name)
    : m_axisLabelFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold()),
      m_axisFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)),
      m_title("Title"),
      m_magnifier(MakeMagnifierCursor()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // wxWANTS_CHARS lets keys such as Escape reach OnKeyDown rather than being taken for dialog
    // navigation.
    Create(parent, id, pos, size, style | wxWANTS_CHARS, name);
    // With no curves yet, the view is fitted to empty Bounds, so GetViewRect is defined from the
    // start.
    m_zoom.SetFit(FitView(Bounds()));
    Bind(wxEVT_PAINT, &PlotCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &PlotCtrl::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &PlotCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &PlotCtrl::OnLeftUp, this);
    Bind(wxEVT_MOTION, &PlotCtrl::OnMotion, this);
    Bind(wxEVT_RIGHT_UP, &PlotCtrl::OnRightUp, this);
    Bind(wxEVT_LEFT_DCLICK, &PlotCtrl::OnLeftDClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &PlotCtrl::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &PlotCtrl::OnKeyDown, this);
}

PlotCtrl::~PlotCtrl() {
    if (HasCapture()) ReleaseMouse();
}

std::size_t PlotCtrl::AddCurve(const PlotCurve& curve) {
    m_curves.push_back(curve);
    Refit();
    // The new curve is always last, so its index is the size minus one.
    return m_curves.size() - 1;
}

void PlotCtrl::DeleteAllCurves() {
    m_curves.clear();
    Refit();
}

void PlotCtrl::Refit() {
    // Gathers every point of every curve. FitView turns these bounds into the view, and SetFit
    // makes it the zoom history's base.
    Bounds bounds;
    for (const PlotCurve& curve : m_curves) {
        for (const wxRealPoint& p : curve.GetPoints()) bounds.Add(p.x, p.y);
    }
    m_zoom.SetFit(FitView(bounds));
    Refresh();
}

void PlotCtrl::SetShowXAxis(bool show) {
    m_showXAxis = show;
    Refresh();
}
void PlotCtrl::SetShowYAxis(bool show) {
    m_showYAxis = show;
    Refresh();
}
void PlotCtrl::SetShowXAxisLabel(bool show) {
    m_showXLabel = show;
    Refresh();
}
void PlotCtrl::SetShowYAxisLabel(bool show) {
    m_showYLabel = show;
    Refresh();
}
void PlotCtrl::SetXAxisLabel(const wxString& label) {
    m_xLabel = label;
    Refresh();
}
void PlotCtrl::SetYAxisLabel(const wxString& label) {
    m_yLabel = label;
    Refresh();
}
void PlotCtrl::SetAxisLabelFont(const wxFont& font) {
    // An invalid font is ignored, but the control still repaints.
    if (font.IsOk()) m_axisLabelFont = font;
    Refresh();
}
void PlotCtrl::SetAxisFont(const wxFont& font) {
    if (font.IsOk()) m_axisFont = font;
    Refresh();
}
void PlotCtrl::SetShowPlotTitle(bool show) {
    m_showTitle = show;
    Refresh();
}
void PlotCtrl::SetPlotTitle(const wxString& title) {
    m_title = title;
    Refresh();
}
void PlotCtrl::SetShowKey(bool show) {
    m_showKey = show;
    Refresh();
}

void PlotCtrl::SetKeyPosition(const wxPoint& percent) {
    // Each percentage is clamped to 0..100, so (150, -10) becomes (100, 0).
    m_keyPosition = wxPoint(std::clamp(percent.x, 0, 100), std::clamp(percent.y, 0, 100));
    Refresh();
}

void PlotCtrl::SetKeyAvoidsCurves(bool avoid) {
    m_keyAvoidsCurves = avoid;
    Refresh();
}

void PlotCtrl::SetMouseMode(PlotMouseMode mode) {
    m_mouseMode = mode;
    // Leaving Zoom mode ends any drag in progress, which drops the band and the mouse capture.
    if (mode != PlotMouseMode::Zoom) EndDrag();
    // Only a shown window has a position on the screen to map the pointer into.
    if (IsShownOnScreen()) UpdateCursor(ScreenToClient(wxGetMousePosition()));
}

void PlotCtrl::SetViewRect(const DataRect& view) {
    // Unusable rectangles are ignored silently: no zoom step is recorded and nothing repaints.
    if (!IsUsableView(view)) return;
    m_zoom.ZoomIn(view);
    Refresh();
}

bool PlotCtrl::ZoomOut() {
    const bool changed = m_zoom.ZoomOut();
    // Repaints only when the history actually stepped back.
    if (changed) Refresh();
    return changed;
}

void PlotCtrl::ResetZoom() {
    m_zoom.Reset();
    Refresh();
}

void PlotCtrl::Redraw() {
    Refresh();
    Update();
}

wxSize PlotCtrl::DoGetBestSize() const { return FromDIP(wxSize(300, 200)); }

// ---------------------------------------------------------------- drawing

render::Plot PlotCtrl::GetPlot() const {
    // Copies each curve into plain renderer types: points as pairs, breaks unchanged, colour
    // scaled to 0..1, and names and labels as UTF-8.
    render::Plot plot;
    for (const PlotCurve& curve : m_curves) {
        render::PlotLine line;
        line.points.reserve(curve.GetCount());
        for (const wxRealPoint& p : curve.GetPoints()) line.points.push_back({p.x, p.y});
        line.breaks = curve.GetBreaks();
        line.colour = ToColour(curve.GetPen().GetColour());
        // A pen width below 1 is drawn one pixel wide, so a width of 0 becomes 1.
        line.width = std::max(1, curve.GetPen().GetWidth());
        line.name = curve.GetName().utf8_string();
        plot.curves.push_back(std::move(line));
    }
    render::PlotStyle& style = plot.style;
    style.showXAxis = m_showXAxis;
    style.showYAxis = m_showYAxis;
    style.showXLabel = m_showXLabel;
    style.showYLabel = m_showYLabel;
    style.xLabel = m_xLabel.utf8_string();
    style.yLabel = m_yLabel.utf8_string();
    // Fonts are passed as their native description strings, which the renderer reads as pango font
    // names.
    style.axisFont = ToPangoFont(m_axisFont);
    style.labelFont = ToPangoFont(m_axisLabelFont);
    style.showTitle = m_showTitle;
    style.title = m_title.utf8_string();
    style.showKey = m_showKey;
    style.keyPercentX = m_keyPosition.x;
    style.keyPercentY = m_keyPosition.y;
    style.keyAvoidsCurves = m_keyAvoidsCurves;
    return plot;
}

wxRect PlotCtrl::GetPlotArea() const {
    // Lays out the plot on a scratch context without drawing, so the area matches what Draw
    // produces for the same client size, curves and view.
    const ScratchContext scratch;
    const wxSize size = GetClientSize();
    const PixelRect a = LayoutPlot(scratch.cr, GetPlot(), m_zoom.Current(), size.x, size.y).area;
    return wxRect(a.left, a.top, a.width, a.height);
}

void PlotCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc, GetClientSize());
}

void PlotCtrl::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void PlotCtrl::Draw(cairo_t* cr, const wxSize& size) const {
    const PlotLayout layout = DrawPlot(cr, GetPlot(), m_zoom.Current(), size.x, size.y);
    // The band is drawn only during a drag. It is clipped to the plot area from this same layout,
    // so it never covers the axes or the title.
    if (!m_dragStart) return;
    const wxRect area(layout.area.left, layout.area.top, layout.area.width, layout.area.height);
    const wxRect band = wxRect(*m_dragStart, m_dragEnd).Intersect(area);
    cairo_save(cr);
    // Half-pixel offsets put the one-pixel dashed border on pixel centres. The fill is a
    // translucent blue at alpha 40/255, and fill_preserve keeps the path for the stroke.
    cairo_rectangle(cr, band.x + 0.5, band.y + 0.5, band.width - 1, band.height - 1);
    cairo_set_source_rgba(cr, 30 / 255.0, 90 / 255.0, 200 / 255.0, 40 / 255.0);
    cairo_fill_preserve(cr);
    const double dash[] = {4.0, 3.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 30 / 255.0, 90 / 255.0, 200 / 255.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void PlotCtrl::Render(wxDC& target, const wxSize& size) {
    // A zero or negative size draws nothing, which also keeps an image surface from being made
    // with no pixels.
    if (size.x <= 0 || size.y <= 0) return;
    // On GTK the toolkit's graphics context is cairo: draw on it directly.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(target));
    const wxGraphicsRenderer* cairoRenderer = wxGraphicsRenderer::GetCairoRenderer();
    // The native context is used only when the renderer is cairo's; with any other renderer,
    // GetNativeContext is not a cairo_t.
    if (gc && cairoRenderer && gc->GetRenderer() == cairoRenderer) {
        if (auto* cr = static_cast<cairo_t*>(gc->GetNativeContext())) {
            Draw(cr, size);
            return;
        }
    }
    // Elsewhere: draw on an image and copy it over.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, size);
    cairo_destroy(cr);
    // The surface is flushed before its pixel data is read, so all drawing has reached its memory.
    cairo_surface_flush(surface);
    wxImage image(size.x, size.y, false);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < size.y; ++y) {
        // Rows are stride bytes apart, and a stride can exceed 4 * width, so each row is addressed
        // from the stride.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < size.x; ++x, rgb += 3) {
            rgb[0] = (row[x] >> 16) & 0xFF;
            rgb[1] = (row[x] >> 8) & 0xFF;
            rgb[2] = row[x] & 0xFF;
        }
    }
    cairo_surface_destroy(surface);
    target.DrawBitmap(wxBitmap(image), 0, 0);
}

// ---------------------------------------------------------------- mouse

void PlotCtrl::UpdateCursor(const wxPoint& at) {
    // The magnifier shows only in Zoom mode and only over the plot area. m_magnifierShown avoids
    // calling SetCursor on every motion when nothing changed.
    const bool want = m_mouseMode == PlotMouseMode::Zoom && GetPlotArea().Contains(at);
    if (want == m_magnifierShown) return;
    m_magnifierShown = want;
    SetCursor(want ? m_magnifier : wxNullCursor);
}

void PlotCtrl::OnMotion(wxMouseEvent& event) {
    // During a drag the cursor is left as it is, and only the band's end follows the pointer.
    if (!m_dragStart) UpdateCursor(event.GetPosition());
    if (m_dragStart) {
        m_dragEnd = event.GetPosition();
        Refresh();
    }
    event.Skip();
}

void PlotCtrl::OnLeftDown(wxMouseEvent& event) {
    event.Skip();  // keeps focus handling
    // A drag starts only in Zoom mode and only inside the plot area. Capturing the mouse lets the
    // band follow the pointer, and lets the release arrive even outside the window.
    if (m_mouseMode != PlotMouseMode::Zoom || !GetPlotArea().Contains(event.GetPosition())) return;
    m_dragStart = event.GetPosition();
    m_dragEnd = event.GetPosition();
    if (!HasCapture()) CaptureMouse();
}

void PlotCtrl::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!m_dragStart) return;
    const wxPoint start = *m_dragStart;
    const wxPoint end = event.GetPosition();
    // The drag is ended before zooming, so the band is gone whatever ZoomRectFromDrag returns. The
    // transform maps band pixels to data using the view and area current at release.
    EndDrag();
    const wxRect area = GetPlotArea();
    const ViewTransform t(m_zoom.Current(), {area.x, area.y, area.width, area.height});
    // A drag that ZoomRectFromDrag turns down gives no rectangle; otherwise SetViewRect checks the
    // rectangle again and records a zoom step.
    if (auto view = ZoomRectFromDrag(t, start.x, start.y, end.x, end.y)) SetViewRect(*view);
}

void PlotCtrl::OnRightUp(wxMouseEvent& event) {
    event.Skip();
    // Right click zooms out only when no drag is running, so it cannot disturb a band.
    if (m_mouseMode == PlotMouseMode::Zoom && !m_dragStart &&
        GetPlotArea().Contains(event.GetPosition()))
        ZoomOut();
}

void PlotCtrl::OnLeftDClick(wxMouseEvent& event) {
    event.Skip();
    if (m_mouseMode == PlotMouseMode::Zoom && GetPlotArea().Contains(event.GetPosition())) {
        // A double click also ends any drag before returning to the fitted view.
        EndDrag();
        ResetZoom();
    }
}

void PlotCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The toolkit has already taken the capture away, so only the band is dropped and the plot
    // repainted.
    m_dragStart.reset();
    Refresh();
}

void PlotCtrl::OnKeyDown(wxKeyEvent& event) {
    // Escape cancels a drag without zooming and is consumed. Other keys, and Escape with no drag
    // running, are passed on.
    if (event.GetKeyCode() == WXK_ESCAPE && m_dragStart) {
        EndDrag();
        return;
    }
    event.Skip();
}

void PlotCtrl::EndDrag() {
    // Repaints only when a band was shown, so calling EndDrag with no drag running costs no
    // repaint.
    const bool wasDragging = m_dragStart.has_value();
    m_dragStart.reset();
    if (HasCapture()) ReleaseMouse();
    if (wasDragging) Refresh();
}

wxCursor PlotCtrl::MakeMagnifierCursor() { return wxCursor(MakeMagnifierImage()); }

wxImage PlotCtrl::MakeMagnifierImage() {
    // Drawn pixel by pixel so it needs no artwork file: a dark lens ring and
    // handle with a white outline, a faintly tinted glass, hot spot in the lens centre.
    constexpr int kSize = 32;
    constexpr double cx = 12.0, cy = 12.0, rOuter = 9.0, rInner = 6.5;
    wxImage image(kSize, kSize);
    image.InitAlpha();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Each pixel is sampled at its centre.
            const double px = x + 0.5, py = y + 0.5;
            const double d = std::hypot(px - cx, py - cy);
            // Distance to the handle, a segment along the diagonal below right of the lens.
            const double along = std::clamp(((px - cx) + (py - cy)) / 2.0, rOuter * 0.6, 19.0);
            const double dh = std::hypot(px - (cx + along), py - (cy + along));
            unsigned char r = 0, g = 0, b = 0, a = 0;
            const bool ring = d >= rInner && d <= rOuter;
            // Ring and handle are dark and opaque. The ring lies between radius 6.5 and 9, and the
            // handle within 2 pixels of its axis, outside the glass.
            const bool handle = dh <= 2.0 && d > rInner;
            if (ring || handle) {
                r = g = b = 20;
                a = 255;
            } else if ((d > rOuter && d <= rOuter + 1.2) || (d > rInner && dh <= 3.2) ||
                       (d >= rInner - 1.2 && d < rInner)) {
                r = g = b = 255;
                a = 255;
            } else if (d < rInner) {
                // The glass is light blue at alpha 70, so the plot stays visible through it.
                r = 200, g = 225, b = 255;
                a = 70;
            }
            image.SetRGB(x, y, r, g, b);
            image.SetAlpha(x, y, a);
        }
    }
    // The hot spot is the lens centre, (12, 12).
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, int(cx));
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, int(cy));
    return image;
}

}  // namespace kest::widgets
