// Helpers for the window tests: drive modal dialogs through the toolkit's
// modal-dialog hook, and fire the events a user's clicks would. Waiting and
// COM-name mapping come from tests/support/.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kest::ui {
class CMainFrame;
}

namespace kest::test {

// A 10 ms timer on the window's thread that keeps how late its ticks came: the window's longest
// unanswered stretch while it runs.
class LatenessProbe : public wxTimer {
public:
    LatenessProbe() { Start(kPeriodMs); }
    void Notify() override;
    double WorstMs() const { return m_worst; }

private:
    static constexpr int kPeriodMs = 10;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_worst = 0;
};

// Milliseconds since `start`.
double MillisSince(std::chrono::steady_clock::time_point start);

// Starts the toolkit on the X display in DISPLAY with a bare application object
// and no main loop (callers pump events themselves), runs `body`, shuts the
// toolkit down and returns body's result; 1 when the toolkit cannot start.
int RunWithToolkit(const char* program, const std::function<int()>& body);

// True when `bitmap` holds exactly the named artwork at `size` x `size`.
bool ShowsResource(const wxBitmap& bitmap, const char* resource, int size);

// Closes `frame` as its close box does and runs the toolkit until it is gone: true when it went
// within `limitMs`.
bool CloseAndWait(wxFrame* frame, int limitMs = 10000);

// "Connect Reader", "Scan" until the search ends, "OK": true when the window is connected then.
bool ConnectThroughDialog(kest::ui::CMainFrame* frame);

// A folder of by-id links standing for /dev/serial/by-id/, with one link to a simulator's
// terminal, as a USB serial reader is seen: removing the link is an unplug. The folder goes
// with the object.
class ByIdFolder {
public:
    ByIdFolder();
    ~ByIdFolder();
    ByIdFolder(const ByIdFolder&) = delete;
    ByIdFolder& operator=(const ByIdFolder&) = delete;

    // The folder's root (its by-id links are in Root()/by-id; other files may go beside them).
    const std::string& Root() const { return m_root; }
    // The reader's link, to `device`.
    const std::string& Link(const std::string& device);
    const std::string& Link() const { return m_link; }
    void Unplug();

private:
    std::string m_root;
    std::string m_link;
};

// A user's click on a button, check box or tool; a menu command. A click on the main window
// (or the archive window) returns once the operation it started has ended, as a person would
// wait for it.
void Click(wxWindow* control);
// A click on a button that returns at once, while the operation it started runs on.
void Press(wxWindow* button);
void ClickTool(wxToolBar* toolBar, int toolId);
// A key pressed while `focus` has the keyboard focus (WXK_ESCAPE ...).
void PressKey(wxWindow* focus, int keyCode);
void ChooseMenu(wxFrame* frame, wxMenuItem* item);

// While alive, every modal dialog shown runs `script` from inside its own event
// loop, as soon as the loop runs. The script ends the dialog (by clicks or by
// EndModal); if it returns without ending it, the driver closes it with
// `fallbackResult` after `timeoutMs` so that a failing test never hangs.
class ModalDriver : public wxModalDialogHook {
public:
    using Script = std::function<void(wxDialog* dialog)>;

    explicit ModalDriver(Script script, int timeoutMs = 30000, int fallbackResult = -1);
    ~ModalDriver() override;

    int DialogsShown() const { return m_shown; }
    // The dialog type of the last dialog shown (its class name).
    const std::string& LastDialogClass() const { return m_lastClass; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    Script m_script;
    int m_timeoutMs;
    int m_fallbackResult;
    int m_shown = 0;
    std::string m_lastClass;
    std::vector<std::unique_ptr<wxTimer>> m_watchdogs;  // one per open dialog, innermost last
};

// While alive, every message box returns `answer` at once, without showing; the texts asked
// are kept as "caption|message". Other dialogs go their own way.
class AnswerMessageBoxes : public wxModalDialogHook {
public:
    explicit AnswerMessageBoxes(int answer) : m_answer(answer) { Register(); }

    std::vector<wxString> asked;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

}  // namespace kest::test
