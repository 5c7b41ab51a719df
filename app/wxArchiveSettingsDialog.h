// Base of Options > "Archive...", in the style of generated code: whether every read is
// kept, and where: a SQLite file on this bench or a PostgreSQL database. The settings move
// in and out in CArchiveSettingsDialog.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kest::ui {

enum ArchivePlace { ARCHIVE_PLACE_FILE = 0, ARCHIVE_PLACE_SERVER };

class wxArchiveSettingsDialog : public wxDialog {
public:
    explicit wxArchiveSettingsDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                                     const wxString& title = wxS("Archive"),
                                     const wxPoint& pos = wxDefaultPosition,
                                     const wxSize& size = wxDefaultSize,
                                     long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~wxArchiveSettingsDialog() override;

    wxCheckBox* m_checkKeep;
    wxRadioBox* m_radioPlace;
    wxStaticText* m_labelFile;
    wxTextCtrl* m_textFile;
    wxStaticText* m_labelServer;
    wxTextCtrl* m_textServer;
    wxStaticText* m_labelPassword;
    wxButton* m_buttonOk;
    wxButton* m_buttonCancel;

protected:
    virtual void OnKeepCheck(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPlaceSelect(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
