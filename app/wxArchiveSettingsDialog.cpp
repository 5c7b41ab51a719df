/*
 * Builds the archive settings dialog: a check box for keeping every read, a two-way choice of
 * where reads go, file and connection fields in a two-column grid, a password note and standard OK
 * and Cancel buttons. The dialog sizes itself to fit its contents. The check box, the radio box
 * and OK are bound to virtual handlers that only skip; Cancel keeps the dialog's default handling.
 */
#include "app/wxArchiveSettingsDialog.h"

#include <wx/sizer.h>

#include "app/Fonts.h"

namespace kest::ui {

wxArchiveSettingsDialog::wxArchiveSettingsDialog(wxWindow* parent, wxWindowID id,
                                                 const wxString& title, const wxPoint& pos,
                                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetFont(ArialNormal());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_checkKeep = new wxCheckBox(this, wxID_ANY, wxS("Keep every read in the archive"));
    sizer->Add(m_checkKeep, 0, wxALL, 8);

    // Item order is the radio selection index: 0 is the file and 1 the server, matching
    // ARCHIVE_PLACE_FILE and ARCHIVE_PLACE_SERVER.
    const wxString places[] = {wxS("A file on this bench (SQLite)"),
                               wxS("A database server (PostgreSQL)")};
    m_radioPlace = new wxRadioBox(this, wxID_ANY, wxS("Where"), wxDefaultPosition, wxDefaultSize, 2,
                                  places, 1, wxRA_SPECIFY_COLS);
    sizer->Add(m_radioPlace, 0, wxEXPAND | wxALL, 8);

    auto* grid = new wxFlexGridSizer(2, 2, 6, 6);
    // Column 1 holds the text fields, so they take any width the dialog has beyond the labels.
    grid->AddGrowableCol(1);
    m_labelFile = new wxStaticText(this, wxID_ANY, wxS("File"));
    grid->Add(m_labelFile, 0, wxALIGN_CENTER_VERTICAL);
    m_textFile = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(420, -1));
    grid->Add(m_textFile, 1, wxEXPAND);
    m_labelServer = new wxStaticText(this, wxID_ANY, wxS("Connection"));
    grid->Add(m_labelServer, 0, wxALIGN_CENTER_VERTICAL);
    m_textServer =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(420, -1));
    grid->Add(m_textServer, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_labelPassword = new wxStaticText(
        this, wxID_ANY,
        wxS("The password is taken from ~/.pgpass or PGPASSWORD, never from here."));
    sizer->Add(m_labelPassword, 0, wxALL, 8);

    auto* buttons = new wxStdDialogButtonSizer();
    m_buttonOk = new wxButton(this, wxID_OK);
    buttons->AddButton(m_buttonOk);
    m_buttonCancel = new wxButton(this, wxID_CANCEL);
    buttons->AddButton(m_buttonCancel);
    // Realize places OK and Cancel in the platform's usual order; it must come after both are
    // added.
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);

    SetSizerAndFit(sizer);
    Centre(wxBOTH);

    m_checkKeep->Bind(wxEVT_CHECKBOX, &wxArchiveSettingsDialog::OnKeepCheck, this);
    m_radioPlace->Bind(wxEVT_RADIOBOX, &wxArchiveSettingsDialog::OnPlaceSelect, this);
    // OnOk is bound on the button itself. The base skip lets the event reach the dialog's default
    // wxID_OK handling, which ends the dialog, so an override that does not skip keeps the dialog
    // open.
    m_buttonOk->Bind(wxEVT_BUTTON, &wxArchiveSettingsDialog::OnOk, this);
}

wxArchiveSettingsDialog::~wxArchiveSettingsDialog() = default;

}  // namespace kest::ui
