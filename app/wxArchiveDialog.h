// Base of File > "Archive...", in the style of generated code: a UID filter, the list of
// stored runs, the archive's name (or a note on where the runs shown come from), and "Open",
// "Compare", "Send waiting reads" and "Close". CArchiveDialog fills
// the list and says which runs were chosen.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kest::ui {

class wxArchiveDialog : public wxDialog {
public:
    explicit wxArchiveDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                             const wxString& title = wxS("Archive"),
                             const wxPoint& pos = wxDefaultPosition,
                             const wxSize& size = wxSize(900, 480),
                             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX |
                                          wxRESIZE_BORDER);
    ~wxArchiveDialog() override;

    wxStaticText* m_labelUid;
    wxTextCtrl* m_textUid;
    wxListCtrl* m_listRuns;
    wxStaticText* m_labelStore;
    wxButton* m_buttonOpen;
    wxButton* m_buttonCompare;
    wxButton* m_buttonSend;
    wxButton* m_buttonClose;

protected:
    virtual void OnUidFilter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRunSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnRunActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCompare(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSendWaiting(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCloseButton(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
