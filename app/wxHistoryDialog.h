// Base of the history dialog, in the style of generated code: a styled text
// area and an "OK" button. CHistoryDialog writes the text.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace kest::ui {

class wxHistoryDialog : public wxDialog {
public:
    explicit wxHistoryDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                             const wxString& title = wxS("History"),
                             const wxPoint& pos = wxDefaultPosition,
                             const wxSize& size = wxSize(400, 600),
                             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX |
                                          wxRESIZE_BORDER | wxSTAY_ON_TOP);
    ~wxHistoryDialog() override;

    wxTextCtrl* m_text;
    wxButton* m_buttonOk;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
