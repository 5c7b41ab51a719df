// A round LED indicator: off, on or blinking, in any colour.
#pragma once

#include "app/widgets/LedBlinker.h"

#include <wx/colour.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace kest::widgets {

class LedCtrl : public wxWindow {
public:
    LedCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxColour& colour = *wxGREEN,
            LedState state = LedState::Off, int blinkIntervalMs = 500,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = wxBORDER_NONE, const wxString& name = "ledCtrl");
    ~LedCtrl() override;

    // Off, On or Blink; Blink starts lit and alternates every blink interval.
    // The control repaints itself when the state changes.
    void SetState(LedState state);
    LedState GetState() const { return m_blinker.State(); }

    // The colour of the lit lamp; an unlit lamp shows a dark shade of it.
    // Takes effect on the next paint (call Redraw to show it at once).
    void SetColour(const wxColour& colour);
    wxColour GetColour() const { return m_colour; }

    // Milliseconds per blink phase (raised to LedBlinker::kMinIntervalMs).
    void SetBlinkInterval(int ms);
    int GetBlinkInterval() const { return m_blinker.Interval(); }

    // True when the lamp is drawn lit at this moment.
    bool IsLit() const { return m_blinker.IsLit(); }
    // True while the blink timer runs.
    bool IsBlinking() const { return m_timer.IsRunning(); }

    // Repaints the control now.
    void Redraw();

    // Draws the LED into dc as if the client area had this size.
    void Render(wxDC& dc, const wxSize& size) const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void SyncTimer();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);

    LedBlinker m_blinker;
    wxColour m_colour;
    wxTimer m_timer;
};

}  // namespace kest::widgets
