/*
 * Shows the archive setting in use as a checkbox, a file-or-server choice and two text fields. On
 * OK it turns them back into the single location string that ProgramSettings keeps, and saves
 * before closing. It starts from a copy of the window's settings and changes only archiveOn and
 * archiveLocation. A failed save shows its message, leaves the dialog open and keeps m_settings as
 * it was.
 */
#include "app/CArchiveSettingsDialog.h"

#include <wx/msgdlg.h>

#include "archive/Secrets.h"

namespace kest::ui {

CArchiveSettingsDialog::CArchiveSettingsDialog(wxWindow* parent, const ProgramSettings& current,
                                               const archive::ArchiveSettings& inUse,
                                               std::string settingsPath)
    : wxArchiveSettingsDialog(parent),
      m_settings(current),
      m_settingsPath(std::move(settingsPath)) {
    // Any kind but Off ticks the box. A server setting fills only the server field and a file
    // setting only the file field, so the other field shows its hint.
    m_checkKeep->SetValue(inUse.kind != archive::ArchiveKind::Off);
    m_textFile->SetHint(wxString::FromUTF8(archive::DefaultSqlitePath()));
    if (inUse.kind == archive::ArchiveKind::Postgres) {
        m_radioPlace->SetSelection(ARCHIVE_PLACE_SERVER);
        // A connection string from the environment may carry a password: show its safe name.
        const std::string text =
            archive::HoldsPassword(inUse.location) ? archive::DisplayName(inUse) : inUse.location;
        m_textServer->SetValue(wxString::FromUTF8(text));
    } else {
        m_radioPlace->SetSelection(ARCHIVE_PLACE_FILE);
        if (inUse.kind == archive::ArchiveKind::Sqlite)
            m_textFile->SetValue(wxString::FromUTF8(inUse.location));
    }
    m_textServer->SetHint(wxS("postgresql://bench@lab-db/tags"));
    UpdateControls();
}

// With the box clear, the choice and both fields are greyed but keep their text. With it ticked,
// only the field for the chosen place can be edited.
void CArchiveSettingsDialog::UpdateControls() {
    const bool on = m_checkKeep->GetValue();
    const bool server = m_radioPlace->GetSelection() == ARCHIVE_PLACE_SERVER;
    m_radioPlace->Enable(on);
    m_textFile->Enable(on && !server);
    m_textServer->Enable(on && server);
}

void CArchiveSettingsDialog::OnKeepCheck(wxCommandEvent&) { UpdateControls(); }
void CArchiveSettingsDialog::OnPlaceSelect(wxCommandEvent&) { UpdateControls(); }

void CArchiveSettingsDialog::OnOk(wxCommandEvent&) {
    ProgramSettings chosen = m_settings;
    chosen.archiveOn = m_checkKeep->GetValue();
    const bool server = m_radioPlace->GetSelection() == ARCHIVE_PLACE_SERVER;
    // Blanks are stripped from both ends, so a field holding only spaces is stored as an empty
    // location.
    const std::string text = (server ? m_textServer : m_textFile)
                                 ->GetValue()
                                 .Strip(wxString::both)
                                 .ToStdString(wxConvUTF8);
    // Server text that does not parse as a PostgreSQL setting keeps the dialog open with a hint
    // about the accepted forms.
    if (server && archive::ParseArchiveSetting(text).kind != archive::ArchiveKind::Postgres) {
        wxMessageBox(wxS("Name the database as postgresql://user@host/database or as "
                         "\"host=... dbname=...\"."),
                     GetTitle(), wxOK | wxICON_ERROR, this);
        return;
    }
    // A file path that reads as a connection string or "off" is kept as a path.
    chosen.archiveLocation =
        server || text.empty() ||
                archive::ParseArchiveSetting(text).kind == archive::ArchiveKind::Sqlite
            ? text
            : "sqlite:" + text;
    // Saved before m_settings changes, so Saved() holds only a choice that SaveProgramSettings
    // accepted.
    if (const Status saved = SaveProgramSettings(m_settingsPath, chosen); !saved) {
        wxMessageBox(wxString::FromUTF8(saved.error()), GetTitle(), wxOK | wxICON_ERROR, this);
        return;
    }
    m_settings = chosen;
    EndModal(wxID_OK);
}

}  // namespace kest::ui
