#include "app/App.h"

#include <wx/log.h>

#include "app/CMainFrame.h"

namespace kest::ui {

bool app::OnInit() {
    // The command line is not looked at: the program takes no options.
    wxLogDebug(wxS("Application Started"));
    auto* frame = new CMainFrame(nullptr);
    frame->Show(true);
    return true;
}

int app::OnExit() { return 0; }

}  // namespace kest::ui
