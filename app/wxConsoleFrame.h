// Base of the reader console window, in the style of generated code: toolbar,
// text area and status line; handlers only let their events pass.
#pragma once

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace kest::ui {

enum ConsoleFrameId {
    ID_CONSOLE_TOOL_HOLD = 1000,
    ID_CONSOLE_TOOL_CLEAR = 1001,
};

class wxConsoleFrame : public wxFrame {
public:
    explicit wxConsoleFrame(wxWindow* parent, wxWindowID id = wxID_ANY,
                            const wxString& title = wxS("Reader Console"),
                            const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxSize(500, 300),
                            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX |
                                         wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
    ~wxConsoleFrame() override;

    wxToolBar* m_toolBar;
    wxToolBarToolBase* m_toolHold;
    wxToolBarToolBase* m_toolClear;
    wxTextCtrl* m_text;
    wxStatusBar* m_statusBar;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnHoldToggle(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClear(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
