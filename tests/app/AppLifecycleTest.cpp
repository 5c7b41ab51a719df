// The program's own application object, run through its real event loop:
// start-up shows the main window in its start display, and closing that window
// ends the loop, also while the (owned, top-level) console window is shown.
// Exits 0 on success; a watchdog ends a loop that would otherwise hang.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <cstdio>

#include "WindowTestSupport.h"
#include "app/App.h"
#include "app/CConsole.h"
#include "app/CMainFrame.h"
#include "tests/support/ComMapping.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++g_failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kest::test::ComMapping com;
    com.MapAllAway();
    wxApp::SetInstance(new kest::ui::app());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "cannot start the toolkit: is DISPLAY set to a running X server?\n");
        return 1;
    }
    (void)argc;

    Check(wxTheApp->CallOnInit(), "the start-up hook returns true");
    auto* frame = dynamic_cast<kest::ui::CMainFrame*>(wxTheApp->GetTopWindow());
    Check(frame != nullptr, "the start-up hook creates the main window");
    bool watchdogFired = false;
    wxTimer closer;
    wxTimer watchdog;
    if (frame != nullptr) {
        Check(frame->IsShown(), "the main window is shown");
        Check(frame->GetParent() == nullptr, "the main window has no parent");
        Check(frame->GetTitle() == "TMX7450 Touch Sensor Monitor 1.0", "the main window's title");
        frame->ShowConsole(true);
        Check(frame->Console().IsShown(), "the console is shown");

        closer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Close(); });
        closer.StartOnce(300);
        watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            watchdogFired = true;
            wxTheApp->ExitMainLoop();
        });
        watchdog.StartOnce(30000);
        wxTheApp->OnRun();
        watchdog.Stop();
        Check(!watchdogFired, "closing the main window ends the program's event loop");
        Check(wxTopLevelWindows.empty(), "no window is left behind");
    }
    Check(wxTheApp->OnExit() == 0, "the exit hook returns 0");
    wxEntryCleanup();
    if (g_failures == 0) std::printf("application lifecycle: passed\n");
    return g_failures == 0 ? 0 : 1;
}
