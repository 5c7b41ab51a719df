// Base of the connect dialog, in the style of generated code: picture, text
// line, gauge and the "Scan"/"OK" row. The timer handler is declared here and
// connected by the derived class, which owns the timer.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace kest::ui {

class wxConnectDialog : public wxDialog {
public:
    explicit wxConnectDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                             const wxString& title = wxS("Connect Reader"),
                             const wxPoint& pos = wxDefaultPosition,
                             const wxSize& size = wxSize(300, 289),
                             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX |
                                          wxRESIZE_BORDER | wxSTAY_ON_TOP);
    ~wxConnectDialog() override;

    wxStaticBitmap* m_bitmap;
    wxTextCtrl* m_text;
    wxGauge* m_gauge;
    wxButton* m_buttonScan;
    wxButton* m_buttonOk;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnScan(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTimer(wxTimerEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
