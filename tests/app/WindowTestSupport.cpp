#include "WindowTestSupport.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "app/CArchiveDialog.h"
#include "app/CConnectDialog.h"
#include "app/CMainFrame.h"
#include "resources/Resources.h"
#include "tests/support/ToolkitWait.h"

namespace kest::test {

namespace {
// What a person would wait for after a click: the main window's operation (reader, archive)
// runs on its worker, and the archive window lists its runs the same way. Inside a dialog that
// an operation put up (a question), nothing is waited for: the operation waits for the dialog.
void WaitForOperations(wxWindow* clicked) {
    wxWindow* top = wxGetTopLevelParent(clicked);
    if (auto* frame = dynamic_cast<kest::ui::CMainFrame*>(top)) {
        wxWeakRef<kest::ui::CMainFrame> alive(frame);
        PumpUntil([&] { return !alive || !alive->IsOperationRunning(); }, 120000);
    } else if (auto* archive = dynamic_cast<kest::ui::CArchiveDialog*>(top)) {
        wxWeakRef<kest::ui::CArchiveDialog> alive(archive);
        PumpUntil([&] { return !alive || !alive->IsWaiting(); }, 120000);
    }
}
}  // namespace

void LatenessProbe::Notify() {
    const auto now = std::chrono::steady_clock::now();
    m_worst = std::max(m_worst,
                       std::chrono::duration<double, std::milli>(now - m_last).count() - kPeriodMs);
    m_last = now;
}

double MillisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool ShowsResource(const wxBitmap& bitmap, const char* resource, int size) {
    if (!bitmap.IsOk()) return false;
    const wxImage shown = bitmap.ConvertToImage();
    const wxImage expected = kest::resources::ResourceBitmap(resource, size).ConvertToImage();
    return shown.GetSize() == expected.GetSize() &&
           std::equal(shown.GetData(), shown.GetData() + shown.GetWidth() * shown.GetHeight() * 3,
                      expected.GetData());
}

void Click(wxWindow* control) {
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
        check->SetValue(!check->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
        event.SetEventObject(check);
        event.SetInt(check->GetValue() ? 1 : 0);
        check->ProcessWindowEvent(event);
        return;
    }
    wxWeakRef<wxWindow> alive(control);
    Press(control);
    if (alive) WaitForOperations(control);
}

void Press(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

bool CloseAndWait(wxFrame* frame, int limitMs) {
    wxWeakRef<wxFrame> alive(frame);
    frame->Close(true);
    return PumpUntil([&] { return !alive; }, limitMs);
}

bool ConnectThroughDialog(kest::ui::CMainFrame* frame) {
    ModalDriver driver([](wxDialog* d) {
        auto& dialog = *dynamic_cast<kest::ui::CConnectDialog*>(d);
        Click(dialog.m_buttonScan);
        PumpUntil([&] { return !dialog.IsSearching(); }, 60000);
        Click(dialog.m_buttonOk);
    });
    ClickTool(frame->m_toolBar, kest::ui::ID_TOOL_CONNECT);
    return frame->IsReaderConnected();
}

ByIdFolder::ByIdFolder() {
    char pattern[] = "/tmp/kest-by-id-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    m_root = pattern;
    std::filesystem::create_directories(m_root + "/by-id");
    m_link = m_root + "/by-id/usb-Kest_Reader_QRC_0001-if00-port0";
}

ByIdFolder::~ByIdFolder() {
    std::error_code ignored;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
}

const std::string& ByIdFolder::Link(const std::string& device) {
    std::error_code ignored;
    std::filesystem::remove(m_link, ignored);
    std::filesystem::create_symlink(device, m_link, ignored);
    return m_link;
}

void ByIdFolder::Unplug() {
    std::error_code ignored;
    std::filesystem::remove(m_link, ignored);
}

void PressKey(wxWindow* focus, int keyCode) {
    // The toolkit hands every key to the char hook first, from the focused control up to
    // its top-level window.
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = keyCode;
    event.SetEventObject(focus);
    focus->GetEventHandler()->ProcessEvent(event);
}

void ClickTool(wxToolBar* toolBar, int toolId) {
    // The toolkit toggles a check tool before it reports the click.
    wxToolBarToolBase* tool = toolBar->FindById(toolId);
    bool down = false;
    if (tool->CanBeToggled()) {
        down = !tool->IsToggled();
        toolBar->ToggleTool(toolId, down);
    }
    wxWeakRef<wxWindow> alive(toolBar);
    toolBar->OnLeftClick(toolId, down);
    if (alive) WaitForOperations(toolBar);
}

void ChooseMenu(wxFrame* frame, wxMenuItem* item) {
    if (item->IsCheckable()) item->Check(!item->IsChecked());
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(item->GetMenu());
    event.SetInt(item->IsCheckable() && item->IsChecked() ? 1 : 0);
    wxWeakRef<wxWindow> alive(frame);
    frame->ProcessWindowEvent(event);
    if (alive) WaitForOperations(frame);
}

ModalDriver::ModalDriver(Script script, int timeoutMs, int fallbackResult)
    : m_script(std::move(script)), m_timeoutMs(timeoutMs), m_fallbackResult(fallbackResult) {
    Register();
}

ModalDriver::~ModalDriver() = default;  // the base unregisters

int ModalDriver::Enter(wxDialog* dialog) {
    ++m_shown;
    m_lastClass = typeid(*dialog).name();
    // Runs once the dialog's modal loop has started and, for the archive window, once it has
    // listed the runs.
    dialog->CallAfter([this, dialog] {
        if (auto* archive = dynamic_cast<kest::ui::CArchiveDialog*>(dialog))
            PumpUntil([archive] { return !archive->IsWaiting(); }, 60000);
        m_script(dialog);
    });
    // A watchdog in the same loop: a dialog the script left open ends after the time limit.
    auto watchdog = std::make_unique<wxTimer>();
    watchdog->Bind(wxEVT_TIMER, [dialog, this](wxTimerEvent&) {
        if (dialog->IsModal()) dialog->EndModal(m_fallbackResult);
    });
    watchdog->StartOnce(m_timeoutMs);
    m_watchdogs.push_back(std::move(watchdog));
    return wxID_NONE;
}

void ModalDriver::Exit(wxDialog*) {
    if (!m_watchdogs.empty()) m_watchdogs.pop_back();
}

int AnswerMessageBoxes::Enter(wxDialog* dialog) {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (!box) return wxID_NONE;
    asked.push_back(box->GetTitle() + "|" + box->GetMessage());
    return m_answer;
}

namespace {
class BareApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

int RunWithToolkit(const char* program, const std::function<int()>& body) {
    // The window keeps its settings and every read in the person's folders: a run of the
    // tests gets folders of its own.
    char pattern[] = "/tmp/kest-window-home-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string home = pattern;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::unsetenv("TMX_ARCHIVE");
    struct RemoveHome {
        std::string path;
        ~RemoveHome() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeHome{home};

    wxApp::SetInstance(new BareApp());
    int wxArgc = 1;
    char* wxArgv[] = {const_cast<char*>(program), nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "cannot start the toolkit: is DISPLAY set to a running X server?\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    const int result = body();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

}  // namespace kest::test
