/*
 * Draws a round LED whose off/on/blink logic lives in a LedBlinker. The control keeps a wxTimer
 * running only while the blinker asks for one, and each timer event flips the phase and repaints.
 * State changes go through SyncTimer so the timer follows the mode. Painting goes through Render,
 * which a caller can also use to draw the LED onto any DC at any size.
 */
#include "app/widgets/LedCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>
#include <memory>

namespace kest::widgets {

LedCtrl::LedCtrl(wxWindow* parent, wxWindowID id, const wxColour& colour, LedState state,
                 int blinkIntervalMs, const wxPoint& pos, const wxSize& size, long style,
                 const wxString& name)
    : m_blinker(state, blinkIntervalMs), m_colour(colour), m_timer(this) {
    // Painted entirely by us, through a buffer, so blinking does not flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style, name);
    Bind(wxEVT_PAINT, &LedCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &LedCtrl::OnSize, this);
    Bind(wxEVT_TIMER, &LedCtrl::OnTimer, this, m_timer.GetId());
    // Starts the timer at once when the control is created already blinking.
    SyncTimer();
}

// Stops the blink timer before the window is torn down.
LedCtrl::~LedCtrl() { m_timer.Stop(); }

void LedCtrl::SetState(LedState state) {
    // Setting the current state again does nothing: there is no timer restart and no repaint, so
    // the blink phase continues undisturbed.
    if (state == m_blinker.State()) return;
    m_blinker.SetState(state);
    SyncTimer();
    Refresh();
}

void LedCtrl::SetColour(const wxColour& colour) {
    m_colour = colour;
    Refresh();
}

void LedCtrl::SetBlinkInterval(int ms) {
    m_blinker.SetInterval(ms);
    // A running timer keeps its old period until restarted.
    if (m_timer.IsRunning()) m_timer.Start(m_blinker.Interval());
}

void LedCtrl::Redraw() {
    Refresh();
    Update();
}

// The timer is started only when it is needed and not already running, so a running blink keeps
// its rhythm. It is stopped for Off and On, so a steady lamp costs no timer events.
void LedCtrl::SyncTimer() {
    if (m_blinker.NeedsTimer()) {
        if (!m_timer.IsRunning()) m_timer.Start(m_blinker.Interval());
    } else if (m_timer.IsRunning()) {
        m_timer.Stop();
    }
}

void LedCtrl::OnTimer(wxTimerEvent&) {
    // Tick reports false outside Blink, so a stray event after leaving Blink causes no repaint.
    if (m_blinker.Tick()) Refresh();
}

void LedCtrl::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void LedCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
}

void LedCtrl::Render(wxDC& dc, const wxSize& size) const {
    dc.SetBackground(
        wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour()));
    dc.Clear();

    // Six pixels are left for the rim, so a 24 x 20 client gets a diameter of 14. Below 4 pixels
    // only the background is drawn.
    const int diameter = std::max(0, std::min(size.x, size.y) - 6);
    if (diameter < 4) return;
    const double radius = diameter / 2.0;
    const double cx = size.x / 2.0;
    const double cy = size.y / 2.0;

    // An invalid colour falls back to green.
    wxColour lamp = m_colour.IsOk() ? m_colour : *wxGREEN;
    if (!m_blinker.IsLit()) {
        const LedRgb unlit = LedUnlitColour({lamp.Red(), lamp.Green(), lamp.Blue()});
        lamp.Set(unlit.r, unlit.g, unlit.b);
    }

    // CreateFromUnknownDC may return null; the unique_ptr owns the context it returns.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));

    if (!gc) {
        // No anti-aliased drawing available: a plain disc with a rim.
        dc.SetPen(wxPen(lamp.ChangeLightness(50), 2));
        dc.SetBrush(wxBrush(lamp));
        dc.DrawCircle(wxPoint(int(cx), int(cy)), int(radius));
        return;
    }

    // Bezel, lamp with a radial gradient, and a soft highlight at the upper left.
    gc->SetPen(wxPen(wxColour(90, 90, 90), 2));
    gc->SetBrush(wxBrush(wxColour(200, 200, 200)));
    // The bezel fills the full diameter; the lamp itself takes 82 percent of the radius inside it.
    gc->DrawEllipse(cx - radius, cy - radius, diameter, diameter);

    const double inner = radius * 0.82;
    gc->SetPen(*wxTRANSPARENT_PEN);
    // The gradient's focus sits up and to the left at 30 percent of the inner radius. A lit lamp
    // uses lighter end colours (150 and 85 percent lightness) than an unlit one (115 and 70).
    gc->SetBrush(gc->CreateRadialGradientBrush(cx - inner * 0.3, cy - inner * 0.3, cx, cy, inner,
                                               lamp.ChangeLightness(m_blinker.IsLit() ? 150 : 115),
                                               lamp.ChangeLightness(m_blinker.IsLit() ? 85 : 70)));
    gc->DrawEllipse(cx - inner, cy - inner, 2 * inner, 2 * inner);

    const double glint = inner * 0.35;
    gc->SetBrush(gc->CreateRadialGradientBrush(
        cx - inner * 0.35, cy - inner * 0.4, cx - inner * 0.35, cy - inner * 0.4, glint,
        wxColour(255, 255, 255, 170), wxColour(255, 255, 255, 0)));
    gc->DrawEllipse(cx - inner * 0.35 - glint, cy - inner * 0.4 - glint, 2 * glint, 2 * glint);
}

// Preferred size is 24 x 24 in device-independent pixels, scaled for the screen's DPI.
wxSize LedCtrl::DoGetBestSize() const { return FromDIP(wxSize(24, 24)); }

}  // namespace kest::widgets
