// Base of the ports dialog, in the style of generated code: the COM numbers in a list (name,
// device, how it was chosen, the USB device), and a row to give a COM number a device.
// CPortsDialog fills the list and writes the choice.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

namespace kest::ui {

class wxPortsDialog : public wxDialog {
public:
    explicit wxPortsDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxString& title = wxS("Ports"),
                           const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxSize(640, 420),
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    ~wxPortsDialog() override;

    wxListCtrl* m_list;
    wxChoice* m_choicePort;
    wxComboBox* m_comboDevice;
    wxButton* m_buttonAssign;
    wxStaticText* m_textResult;
    wxButton* m_buttonClose;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnAssign(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCloseButton(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
