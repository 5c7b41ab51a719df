#include "app/widgets/PlotCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace kest::widgets {

namespace {

constexpr int kPad = 8;  // space around everything
constexpr int kTickLength = 4;
constexpr int kGap = 3;  // between a tick and its number, a number and the label

wxString CurveKeyText(const PlotCurve& curve, std::size_t index) {
    return curve.GetName().empty() ? wxString::Format("Curve %zu", index + 1) : curve.GetName();
}

bool IsUsableView(const DataRect& v) {
    return std::isfinite(v.x.min) && std::isfinite(v.x.max) && std::isfinite(v.y.min) &&
           std::isfinite(v.y.max) && v.x.Span() > 0.0 && v.y.Span() > 0.0;
}

using Measure = std::function<wxSize(const wxString&, const wxFont&)>;

}  // namespace

PlotCurve::PlotCurve(std::size_t count)
    : m_points(count, wxRealPoint(0.0, 0.0)), m_pen(*wxBLACK, 1, wxPENSTYLE_SOLID) {}

bool PlotCurve::SetPoint(std::size_t index, double x, double y) {
    if (index >= m_points.size()) return false;
    m_points[index] = wxRealPoint(x, y);
    return true;
}

struct PlotCtrl::Layout {
    wxRect area;  // where the data are drawn, frame included
    Ticks xTicks;
    Ticks yTicks;
    int titleHeight = 0;
};

PlotCtrl::PlotCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style, const wxString& name)
    : m_axisLabelFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold()),
      m_axisFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)),
      m_title("Title"),
      m_magnifier(MakeMagnifierCursor()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style | wxWANTS_CHARS, name);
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
    return m_curves.size() - 1;
}

void PlotCtrl::DeleteAllCurves() {
    m_curves.clear();
    Refit();
}

void PlotCtrl::Refit() {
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
    m_keyPosition = wxPoint(std::clamp(percent.x, 0, 100), std::clamp(percent.y, 0, 100));
    Refresh();
}

void PlotCtrl::SetMouseMode(PlotMouseMode mode) {
    m_mouseMode = mode;
    if (mode != PlotMouseMode::Zoom) EndDrag();
    // Only a shown window has a position on the screen to map the pointer into.
    if (IsShownOnScreen()) UpdateCursor(ScreenToClient(wxGetMousePosition()));
}

void PlotCtrl::SetViewRect(const DataRect& view) {
    if (!IsUsableView(view)) return;
    m_zoom.ZoomIn(view);
    Refresh();
}

bool PlotCtrl::ZoomOut() {
    const bool changed = m_zoom.ZoomOut();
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

// ---------------------------------------------------------------- layout

PlotCtrl::Layout PlotCtrl::ComputeLayout(wxDC& dc, const wxSize& size) const {
    const Measure measure = [&dc](const wxString& text, const wxFont& font) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(text.empty() ? wxString("0") : text, &w, &h, nullptr, nullptr, &font);
        return wxSize(w, h);
    };
    Layout layout;
    const DataRect view = m_zoom.Current();
    const int numberHeight = measure("0", m_axisFont).y;
    const int labelHeight = measure("Ag", m_axisLabelFont).y;

    int top = kPad;
    if (m_showTitle && !m_title.empty()) {
        const wxFont titleFont = m_axisLabelFont.Larger();
        layout.titleHeight = measure(m_title, titleFont).y;
        top += layout.titleHeight + kPad;
    } else if (m_showYAxis) {
        top += numberHeight / 2;  // room for the top tick number, which is centred on its tick
    }
    int bottom = kPad;
    if (m_showXAxis) bottom += kTickLength + kGap + numberHeight;
    if (m_showXLabel && !m_xLabel.empty()) bottom += kGap + labelHeight;

    const int height = std::max(0, size.y - top - bottom);
    layout.yTicks = ComputeTicks(view.y, std::max(2, height / (3 * numberHeight)));

    int left = kPad;
    if (m_showYLabel && !m_yLabel.empty()) left += labelHeight + kGap;
    if (m_showYAxis) {
        int widest = 0;
        for (double v : layout.yTicks.values)
            widest = std::max(widest, measure(FormatTick(v, layout.yTicks.decimals), m_axisFont).x);
        left += widest + kGap + kTickLength;
    }
    // Half of the last x number may stick out to the right of the frame.
    const int right = kPad + (m_showXAxis ? measure("00000", m_axisFont).x / 2 : 0);
    const int width = std::max(0, size.x - left - right);

    // As many x ticks as fit with their numbers a little apart.
    int maxXTicks = std::max(2, width / 60);
    for (;;) {
        layout.xTicks = ComputeTicks(view.x, maxXTicks);
        int widest = 0;
        for (double v : layout.xTicks.values)
            widest = std::max(widest, measure(FormatTick(v, layout.xTicks.decimals), m_axisFont).x);
        const std::size_t n = layout.xTicks.values.size();
        if (maxXTicks <= 2 || n < 2 || int(n) * (widest + 2 * kGap + 4) <= width) break;
        --maxXTicks;
    }
    layout.area = wxRect(left, top, width, height);
    return layout;
}

wxRect PlotCtrl::GetPlotArea() const {
    // Measured like Render measures (anti-aliased context), on a memory DC so
    // that no shown window is needed.
    wxBitmap scratch(1, 1);
    wxMemoryDC memory(scratch);
    wxGCDC dc(memory);
    return ComputeLayout(dc, GetClientSize()).area;
}

// ---------------------------------------------------------------- drawing

void PlotCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
}

void PlotCtrl::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void PlotCtrl::Render(wxDC& target, const wxSize& size) {
    // Anti-aliased drawing where the platform offers it.
    std::unique_ptr<wxGCDC> smooth;
    if (wxGraphicsContext* gc = wxGraphicsContext::CreateFromUnknownDC(target))
        smooth = std::make_unique<wxGCDC>(gc);
    wxDC& dc = smooth ? static_cast<wxDC&>(*smooth) : target;

    const wxColour ink(40, 40, 40);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();

    const Layout layout = ComputeLayout(dc, size);
    const wxRect& area = layout.area;
    if (area.width < 8 || area.height < 8) return;

    const DataRect view = m_zoom.Current();
    const ViewTransform t(view, {area.x, area.y, area.width, area.height});

    if (layout.titleHeight > 0) {
        dc.SetFont(m_axisLabelFont.Larger());
        dc.SetTextForeground(ink);
        const wxSize ext = dc.GetTextExtent(m_title);
        dc.DrawText(m_title, area.x + (area.width - ext.x) / 2, kPad);
    }

    // Grid at every tick, then the frame over it.
    dc.SetPen(wxPen(wxColour(225, 225, 225), 1));
    for (double v : layout.xTicks.values) {
        const int x = int(std::lround(t.ToPixelX(v)));
        dc.DrawLine(x, area.y, x, area.GetBottom());
    }
    for (double v : layout.yTicks.values) {
        const int y = int(std::lround(t.ToPixelY(v)));
        dc.DrawLine(area.x, y, area.GetRight(), y);
    }

    dc.SetFont(m_axisFont);
    dc.SetTextForeground(ink);
    dc.SetPen(wxPen(ink, 1));
    if (m_showXAxis) {
        for (double v : layout.xTicks.values) {
            const int x = int(std::lround(t.ToPixelX(v)));
            dc.DrawLine(x, area.GetBottom(), x, area.GetBottom() + kTickLength);
            const wxString text = FormatTick(v, layout.xTicks.decimals);
            const wxSize ext = dc.GetTextExtent(text);
            dc.DrawText(text, x - ext.x / 2, area.GetBottom() + kTickLength + kGap);
        }
    }
    if (m_showYAxis) {
        for (double v : layout.yTicks.values) {
            const int y = int(std::lround(t.ToPixelY(v)));
            dc.DrawLine(area.x - kTickLength, y, area.x, y);
            const wxString text = FormatTick(v, layout.yTicks.decimals);
            const wxSize ext = dc.GetTextExtent(text);
            dc.DrawText(text, area.x - kTickLength - kGap - ext.x, y - ext.y / 2);
        }
    }

    dc.SetFont(m_axisLabelFont);
    if (m_showXLabel && !m_xLabel.empty()) {
        const wxSize ext = dc.GetTextExtent(m_xLabel);
        dc.DrawText(m_xLabel, area.x + (area.width - ext.x) / 2, size.y - kPad - ext.y);
    }
    if (m_showYLabel && !m_yLabel.empty()) {
        const wxSize ext = dc.GetTextExtent(m_yLabel);
        // Rotated a quarter turn anticlockwise, reading upwards, centred on the area.
        dc.DrawRotatedText(m_yLabel, kPad, area.y + (area.height + ext.x) / 2, 90.0);
    }

    // Curves, clipped to the area both in data space (no huge pixel values
    // when zoomed in) and by the DC (no pen overhang onto the frame).
    {
        wxDCClipper clip(dc, area);
        for (const PlotCurve& curve : m_curves) {
            dc.SetPen(curve.GetPen());
            const auto& pts = curve.GetPoints();
            if (pts.size() == 1) {
                const wxRealPoint& p = pts[0];
                if (p.x >= view.x.min && p.x <= view.x.max && p.y >= view.y.min &&
                    p.y <= view.y.max) {
                    dc.SetBrush(wxBrush(curve.GetPen().GetColour()));
                    dc.DrawCircle(wxPoint(int(std::lround(t.ToPixelX(p.x))),
                                          int(std::lround(t.ToPixelY(p.y)))),
                                  std::max(2, curve.GetPen().GetWidth()));
                }
                continue;
            }
            std::vector<wxPoint> run;
            auto flush = [&]() {
                if (run.size() >= 2) dc.DrawLines(int(run.size()), run.data());
                run.clear();
            };
            for (std::size_t i = 1; i < pts.size(); ++i) {
                double x0 = pts[i - 1].x, y0 = pts[i - 1].y, x1 = pts[i].x, y1 = pts[i].y;
                if (!ClipSegment(x0, y0, x1, y1, view)) {
                    flush();
                    continue;
                }
                const wxPoint a(int(std::lround(t.ToPixelX(x0))), int(std::lround(t.ToPixelY(y0))));
                const wxPoint b(int(std::lround(t.ToPixelX(x1))), int(std::lround(t.ToPixelY(y1))));
                if (run.empty() || run.back() != a) {
                    flush();
                    run.push_back(a);
                }
                run.push_back(b);
            }
            flush();
        }
    }

    dc.SetPen(wxPen(ink, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(area);

    if (m_showKey && !m_curves.empty()) {
        dc.SetFont(m_axisFont);
        const int lineHeight = dc.GetTextExtent("Ag").y + 2;
        const int sample = 20;
        int textWidth = 0;
        for (std::size_t i = 0; i < m_curves.size(); ++i)
            textWidth = std::max(textWidth, dc.GetTextExtent(CurveKeyText(m_curves[i], i)).x);
        const wxSize box(kPad + sample + kGap * 2 + textWidth + kPad,
                         kGap * 2 + int(m_curves.size()) * lineHeight);
        const int inset = 4;  // keeps the key's border off the frame
        const wxSize room(area.width - 2 * inset - box.x, area.height - 2 * inset - box.y);
        if (room.x >= 0 && room.y >= 0) {
            const wxPoint at(area.x + inset + room.x * m_keyPosition.x / 100,
                             area.y + inset + room.y * m_keyPosition.y / 100);
            dc.SetPen(wxPen(wxColour(160, 160, 160), 1));
            dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
            dc.DrawRectangle(wxRect(at, box));
            for (std::size_t i = 0; i < m_curves.size(); ++i) {
                const int y = at.y + kGap + int(i) * lineHeight;
                dc.SetPen(m_curves[i].GetPen());
                dc.DrawLine(at.x + kPad, y + lineHeight / 2, at.x + kPad + sample,
                            y + lineHeight / 2);
                dc.DrawText(CurveKeyText(m_curves[i], i), at.x + kPad + sample + kGap * 2, y);
            }
        }
    }

    if (m_dragStart) {
        const wxRect band = wxRect(*m_dragStart, m_dragEnd).Intersect(area);
        dc.SetPen(wxPen(wxColour(30, 90, 200), 1, wxPENSTYLE_SHORT_DASH));
        dc.SetBrush(wxBrush(wxColour(30, 90, 200, 40)));
        dc.DrawRectangle(band);
    }
}

// ---------------------------------------------------------------- mouse

void PlotCtrl::UpdateCursor(const wxPoint& at) {
    const bool want = m_mouseMode == PlotMouseMode::Zoom && GetPlotArea().Contains(at);
    if (want == m_magnifierShown) return;
    m_magnifierShown = want;
    SetCursor(want ? m_magnifier : wxNullCursor);
}

void PlotCtrl::OnMotion(wxMouseEvent& event) {
    if (!m_dragStart) UpdateCursor(event.GetPosition());
    if (m_dragStart) {
        m_dragEnd = event.GetPosition();
        Refresh();
    }
    event.Skip();
}

void PlotCtrl::OnLeftDown(wxMouseEvent& event) {
    event.Skip();  // keeps focus handling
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
    EndDrag();
    const wxRect area = GetPlotArea();
    const ViewTransform t(m_zoom.Current(), {area.x, area.y, area.width, area.height});
    if (auto view = ZoomRectFromDrag(t, start.x, start.y, end.x, end.y)) SetViewRect(*view);
}

void PlotCtrl::OnRightUp(wxMouseEvent& event) {
    event.Skip();
    if (m_mouseMode == PlotMouseMode::Zoom && !m_dragStart &&
        GetPlotArea().Contains(event.GetPosition()))
        ZoomOut();
}

void PlotCtrl::OnLeftDClick(wxMouseEvent& event) {
    event.Skip();
    if (m_mouseMode == PlotMouseMode::Zoom && GetPlotArea().Contains(event.GetPosition())) {
        EndDrag();
        ResetZoom();
    }
}

void PlotCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragStart.reset();
    Refresh();
}

void PlotCtrl::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && m_dragStart) {
        EndDrag();
        return;
    }
    event.Skip();
}

void PlotCtrl::EndDrag() {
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
            const double px = x + 0.5, py = y + 0.5;
            const double d = std::hypot(px - cx, py - cy);
            // Distance to the handle, a segment along the diagonal below right of the lens.
            const double along = std::clamp(((px - cx) + (py - cy)) / 2.0, rOuter * 0.6, 19.0);
            const double dh = std::hypot(px - (cx + along), py - (cy + along));
            unsigned char r = 0, g = 0, b = 0, a = 0;
            const bool ring = d >= rInner && d <= rOuter;
            const bool handle = dh <= 2.0 && d > rInner;
            if (ring || handle) {
                r = g = b = 20;
                a = 255;
            } else if ((d > rOuter && d <= rOuter + 1.2) || (d > rInner && dh <= 3.2) ||
                       (d >= rInner - 1.2 && d < rInner)) {
                r = g = b = 255;
                a = 255;
            } else if (d < rInner) {
                r = 200, g = 225, b = 255;
                a = 70;
            }
            image.SetRGB(x, y, r, g, b);
            image.SetAlpha(x, y, a);
        }
    }
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, int(cx));
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, int(cy));
    return image;
}

}  // namespace kest::widgets
