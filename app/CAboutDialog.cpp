/*
 * Fills the about dialog with the program's name and version from AppInfo, and opens the logo's
 * link through one launcher shared by every about dialog. OK and the close box each end the dialog
 * with their own id.
 */
#include "app/CAboutDialog.h"

#include <wx/utils.h>

#include <utility>

#include "app/AppInfo.h"
#include "resources/Resources.h"

namespace kest::ui {

namespace {
// A function-local static, built on first use, stays empty until SetBrowserLauncher gives it a
// function.
CAboutDialog::BrowserLauncher& Launcher() {
    static CAboutDialog::BrowserLauncher launcher;
    return launcher;
}
}  // namespace

void CAboutDialog::SetBrowserLauncher(BrowserLauncher launcher) {
    Launcher() = std::move(launcher);
}

CAboutDialog::CAboutDialog(wxWindow* parent) : wxAboutDialog(parent) {
    SetIcon(resources::ResourceIcon("APPICON"));
    m_labelAppName->SetLabel(wxString::FromUTF8(kAppName));
    m_labelAppVersion->SetLabel(wxString::FromUTF8(VersionLine()));
    // The longer texts change the labels' best sizes.
    Layout();
    // Escape leaves as "OK" does.
    SetEscapeId(m_buttonOk->GetId());
}

void CAboutDialog::OnLogoClick(wxMouseEvent& event) {
    const wxString url = m_hyperlink->GetURL();
    if (Launcher())
        Launcher()(url);
    else
        wxLaunchDefaultBrowser(url);
    event.Skip();
}

void CAboutDialog::OnOk(wxCommandEvent&) { EndDialog(wxID_OK); }

void CAboutDialog::OnClose(wxCloseEvent&) { EndDialog(wxID_CLOSE); }

}  // namespace kest::ui
