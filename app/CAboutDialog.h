// The about dialog: program name and version, the maker's details and a web
// link that the logo opens as well.
#pragma once

#include <functional>

#include "app/wxAboutDialog.h"

namespace kest::ui {

class CAboutDialog : public wxAboutDialog {
public:
    // Opens an address in the user's web browser; replaceable so that tests
    // see the address instead of starting a browser.
    using BrowserLauncher = std::function<bool(const wxString& url)>;

    explicit CAboutDialog(wxWindow* parent);

    // Replaces the launcher for all about dialogs; an empty function restores
    // the system's default browser.
    static void SetBrowserLauncher(BrowserLauncher launcher);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnLogoClick(wxMouseEvent& event) override;
    void OnOk(wxCommandEvent& event) override;
};

}  // namespace kest::ui
