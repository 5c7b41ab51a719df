// Options > "Archive...": switches the archive on or off and names where it is. "OK" saves
// the choice in the program's settings; a connection string holding a password is refused
// there and the dialog stays open.
#pragma once

#include <string>

#include "app/ProgramSettings.h"
#include "app/wxArchiveSettingsDialog.h"

namespace kest::ui {

class CArchiveSettingsDialog : public wxArchiveSettingsDialog {
public:
    // `current`: as saved; `inUse`: the archive the window uses now (from the saved choice or
    // the environment). `settingsPath`: where "OK" saves.
    CArchiveSettingsDialog(wxWindow* parent, const ProgramSettings& current,
                           const archive::ArchiveSettings& inUse, std::string settingsPath);

    // The settings as saved by "OK".
    const ProgramSettings& Saved() const { return m_settings; }

protected:
    void OnKeepCheck(wxCommandEvent& event) override;
    void OnPlaceSelect(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

private:
    void UpdateControls();

    ProgramSettings m_settings;
    std::string m_settingsPath;
};

}  // namespace kest::ui
