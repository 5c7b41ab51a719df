// The main window: its start display, menus, toolbar, status line, every page
// control, and which handler each control fires.
#include <gtest/gtest.h>

#include <wx/accel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/CConsole.h"
#include "app/CMainFrame.h"
#include "resources/Resources.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::ChooseMenu;
using kest::test::Click;
using kest::test::ClickTool;
using kest::test::ComMapping;
using kest::test::ModalDriver;
using kest::test::PumpUntil;

namespace {

// Records which handler an event reached, then lets CMainFrame handle it.
class SpyFrame : public CMainFrame {
public:
    // With a null parent the spy is a top-level window like the real main window; its handlers
    // still run in full because each override forwards to CMainFrame.
    SpyFrame() : CMainFrame(nullptr) {}
    // Names of the handlers the events reached, in order of arrival. Tests clear it before each
    // action and compare the whole vector, so a control bound to two handlers, or to none, fails
    // just as one bound to the wrong handler does.
    std::vector<std::string> calls;

protected:
// Each expansion overrides one virtual handler of CMainFrame: it appends the handler's name as a
// string, then calls the base handler. Because the real handler still runs, file dialogs still
// open and the results gauge is still reset.
#define SPY(Handler, Event)               \
    void Handler(Event& event) override { \
        calls.push_back(#Handler);        \
        CMainFrame::Handler(event);       \
    }
    // These names are what the route tests compare against. A handler not listed here is still
    // handled but records nothing, so a check for it would see an empty vector.
    SPY(OnTagInventory, wxCommandEvent)
    SPY(OnReaderDefault, wxCommandEvent)
    SPY(OnGetMonitorStatus, wxCommandEvent)
    SPY(OnTouchSensorsCheck, wxCommandEvent)
    SPY(OnTemperatureCheck, wxCommandEvent)
    SPY(OnLogModeSelect, wxCommandEvent)
    SPY(OnSettingFocus, wxFocusEvent)
    SPY(OnStartMonitor, wxCommandEvent)
    SPY(OnCalibration, wxCommandEvent)
    SPY(OnStopMonitor, wxCommandEvent)
    SPY(OnReadMonitorData, wxCommandEvent)
    SPY(OnLoadPreset, wxCommandEvent)
    SPY(OnSavePreset, wxCommandEvent)
    SPY(OnGetMonitorResults, wxCommandEvent)
    SPY(OnGetMonitorGraphic, wxCommandEvent)
    SPY(OnGetTouchGraphic, wxCommandEvent)
    SPY(OnPageChanged, wxBookCtrlEvent)
#undef SPY
};

// True when the tool shows exactly the named artwork at 32 x 32.
bool ToolShows(wxToolBarToolBase* tool, const char* resource) {
    // Converting both bitmaps to images compares pixel bytes rather than bitmap handles, so
    // artwork loaded separately from the resources still matches.
    const wxImage shown = tool->GetNormalBitmap().ConvertToImage();
    const wxImage expected = kest::resources::ResourceBitmap(resource, 32).ConvertToImage();
    // Sizes are compared first, so the byte range read from expected never runs past its buffer.
    // Only the RGB plane is compared, three bytes per pixel (32 * 32 * 3 = 3072 bytes); alpha
    // plays no part.
    return shown.GetSize() == expected.GetSize() &&
           std::equal(shown.GetData(), shown.GetData() + shown.GetWidth() * shown.GetHeight() * 3,
                      expected.GetData());
}

// Each test builds a fresh SpyFrame, so a test's checked menu items, toggled tools and recorded
// calls never carry over to the next.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mapping is set before the frame exists, so it is already in place while the window
        // is built; the start test expects "No Reader Connected".
        com.MapAllAway();
        frame = new SpyFrame();
        frame->Show();
    }
    void TearDown() override {
        // The streamed text names the failure when the window outlives its close.
        EXPECT_TRUE(kest::test::CloseAndWait(frame)) << "the main window was not destroyed";
    }

    // Declared before frame, so the mapping is built before the window and stays in place until
    // after TearDown has closed it.
    ComMapping com;
    // The fixture never deletes this pointer; TearDown only closes the window and waits for it to
    // go.
    SpyFrame* frame = nullptr;
};

}  // namespace

TEST_F(MainFrameTest, StartsNotConnectedWithTheConsoleHidden) {
    EXPECT_EQ(frame->GetTitle(), "TMX7450 Touch Sensor Monitor 1.0");
    EXPECT_TRUE(frame->GetIcon().IsOk());
    // 708 x 543 at least, larger where the pages need it (PagesTest).
    EXPECT_EQ(frame->GetMinSize(), wxSize(708, 543));
    EXPECT_GE(frame->GetSize().x, 708);
    EXPECT_GE(frame->GetSize().y, 543);
    // Resizable and minimisable, but without a maximise box.
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxRESIZE_BORDER));

    ASSERT_EQ(frame->m_statusBar->GetFieldsCount(), 2);
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    // The expected text comes from the same wxGetOsDescription call, so the check holds on
    // whatever machine runs it.
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), wxGetOsDescription());
    EXPECT_FALSE(frame->m_statusBar->HasFlag(wxSTB_SIZEGRIP));
    // A pane of -1 means the frame shows menu help strings in no status field.
    EXPECT_EQ(frame->GetStatusBarPane(), -1) << "menu help texts must stay out of the status line";

    EXPECT_FALSE(frame->IsReaderConnected());
    EXPECT_FALSE(frame->m_menuItemConnect->IsChecked());
    EXPECT_FALSE(frame->m_toolConnect->IsToggled());
    EXPECT_FALSE(frame->m_menuItemConsole->IsChecked());
    EXPECT_FALSE(frame->m_toolConsole->IsToggled());
    EXPECT_FALSE(frame->Console().IsShown());
    EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
    EXPECT_FALSE(frame->m_buttonReaderDefault->IsEnabled());
    // Get Monitor Results is enabled with no reader, unlike the inventory and reader-default
    // buttons.
    EXPECT_TRUE(frame->m_buttonGetMonitorResults->IsEnabled());

    EXPECT_TRUE(frame->m_checkTouchSensors->GetValue());
    EXPECT_FALSE(frame->m_checkTemperature->GetValue());
    EXPECT_EQ(frame->m_radioLogMode->GetSelection(), 0);
    EXPECT_EQ(frame->m_textMonitorStatus->GetValue(), "");
    // A name, an actual value and an expected value per row, so a failing row says which
    // MonitorState field differs.
    const kest::monitor::MonitorState& state = frame->Monitor();
    const struct {
        const char* value;
        int actual;
        int expected;
    } startValues[] = {
        {"startup time", state.timer.startupTime, 0},
        {"log interval", state.timer.interval, 1},
        {"alarm count", state.area.alarmCount, 20},
        {"interrupt area", state.area.a, 200},
        {"interrupt timer", state.extSense.interruptTimer, 50},
        {"interrupt average", state.extSense.interruptAverage, 0},
    };
    for (const auto& v : startValues) EXPECT_EQ(v.actual, v.expected) << v.value;

    // Nothing read, nothing judged: the LEDs off.
    for (kest::widgets::LedCtrl* led : {frame->m_ledX, frame->m_ledY}) {
        // Both LEDs start off and unlit, with the blink interval they will use set to 500.
        EXPECT_EQ(led->GetState(), kest::widgets::LedState::Off);
        EXPECT_FALSE(led->IsLit());
        EXPECT_EQ(led->GetBlinkInterval(), 500);
        EXPECT_EQ(led->GetMinSize(), wxSize(100, 40));
    }
    EXPECT_EQ(frame->m_labelXState->GetLabel(), "No Data");
    EXPECT_EQ(frame->m_labelYState->GetLabel(), "No Data");
    // The date labels hold sixteen blanks, not an empty string.
    EXPECT_EQ(frame->m_labelXDate->GetLabel(), wxString(' ', 16));
    EXPECT_EQ(frame->m_labelYDate->GetLabel(), wxString(' ', 16));

    const char* pages[] = {"Tag Inventory", "Sensor Monitor", "Monitor Results", "Graph Temp",
                           "Touch extSens"};
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(frame->m_notebook->GetPageText(i), pages[i]);
    // Titles are checked by index, so a reordered page fails even when all five are present.
    EXPECT_EQ(frame->m_notebook->GetSelection(), 0) << "opens on Tag Inventory";
}

TEST_F(MainFrameTest, MenusCarryTheirItemsChecksAndAccelerators) {
    struct Item {
        wxMenuItem* item;
        const char* label;  // with mnemonic, without accelerator
        const char* accelerator;
        bool checkable;
    };
    const Item items[] = {
        {frame->m_menuItemConnect, "&Connect Reader", "", true},
        {frame->m_menuItemArchive, "&Archive...", "", false},
        {frame->m_menuItemExit, "E&xit", "Alt+F4", false},
        {frame->m_menuItemConsole, "Reader &Console", "", true},
        {frame->m_menuItemArchiveSettings, "&Archive...", "", false},
        {frame->m_menuItemHistory, "&History", "F2", false},
        {frame->m_menuItemAbout, "&About", "F1", false},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.label);
        // GetLabelText strips mnemonics and accelerators from both sides, comparing only the
        // visible words. The StartsWith check below then pins where the mnemonic sits, e.g.
        // "E&xit" followed by its Alt+F4 accelerator starts with "E&xit".
        EXPECT_EQ(wxMenuItem::GetLabelText(i.item->GetItemLabel()),
                  wxMenuItem::GetLabelText(i.label));
        EXPECT_TRUE(i.item->GetItemLabel().StartsWith(i.label));
        // GetAccel hands back a newly allocated entry or null. The unique_ptr frees it, and null
        // becomes an empty string to match the "" rows.
        std::unique_ptr<wxAcceleratorEntry> accel(i.item->GetAccel());
        EXPECT_EQ(accel ? accel->ToRawString() : wxString(), i.accelerator);
        EXPECT_EQ(i.item->IsCheckable(), i.checkable);
    }

    wxMenuBar* bar = frame->m_menubar;
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Options");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Help");
    // Four entries in File. Only the Archive item and the separator after it are located by
    // position here.
    ASSERT_EQ(frame->m_menuFile->GetMenuItemCount(), 4u);
    EXPECT_EQ(frame->m_menuFile->FindItemByPosition(1), frame->m_menuItemArchive);
    EXPECT_TRUE(frame->m_menuFile->FindItemByPosition(2)->IsSeparator());
    // Options has its own "&Archive..." item with the same label as File's. Comparing pointers
    // tells the two apart.
    EXPECT_EQ(frame->m_menuOptions->FindItemByPosition(1), frame->m_menuItemArchiveSettings);
    EXPECT_EQ(frame->m_menuHelp->FindItemByPosition(0), frame->m_menuItemHistory);
    EXPECT_EQ(frame->m_menuHelp->FindItemByPosition(1), frame->m_menuItemAbout);
}

TEST_F(MainFrameTest, ToolbarHasTheFourToolsAndTwoSeparators) {
    wxToolBar* bar = frame->m_toolBar;
    EXPECT_EQ(bar->GetToolBitmapSize(), wxSize(32, 32));
    EXPECT_TRUE(bar->HasFlag(wxTB_FLAT));
    struct Tool {
        int id;  // -1: separator
        wxItemKind kind;
        const char* help;
    };
    const Tool tools[] = {
        {1000, wxITEM_CHECK, "Connect Reader"}, {1001, wxITEM_CHECK, "Reader Console"},
        {1002, wxITEM_NORMAL, "About (F1)"},    {-1, wxITEM_SEPARATOR, ""},
        {1003, wxITEM_NORMAL, "Exit (Alt+F4)"}, {-1, wxITEM_SEPARATOR, ""},
    };
    // The count is checked first, so a missing or extra tool fails before GetToolByPos is asked
    // for a position that does not exist.
    ASSERT_EQ(bar->GetToolsCount(), WXSIZEOF(tools));
    for (size_t i = 0; i < WXSIZEOF(tools); ++i) {
        SCOPED_TRACE(i);
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        // Separator rows check only that the position holds a separator; they have no id, kind or
        // help to compare.
        if (tools[i].id < 0) {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(tool->GetId(), tools[i].id);
        EXPECT_EQ(tool->GetKind(), tools[i].kind);
        EXPECT_EQ(tool->GetShortHelp(), tools[i].help);
        // Tools carry no text label, only the short help shown as a tooltip.
        EXPECT_EQ(tool->GetLabel(), "");
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(32, 32));
    }
}

TEST_F(MainFrameTest, ConsoleToolAndMenuShowAndHideTheConsole) {
    CConsole& console = frame->Console();
    // The console tool's artwork switches between the off and on images with its toggled state.
    EXPECT_TRUE(ToolShows(frame->m_toolConsole, "ICO_CONSOLE_OFF"));
    ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);
    EXPECT_TRUE(console.IsShown());
    EXPECT_TRUE(frame->m_menuItemConsole->IsChecked())
        << "the tool and the menu item move together";
    EXPECT_TRUE(ToolShows(frame->m_toolConsole, "ICO_CONSOLE_ON"));

    // Going through the menu item rather than the tool must keep both in step, in both directions.
    ChooseMenu(frame, frame->m_menuItemConsole);
    EXPECT_FALSE(console.IsShown());
    EXPECT_FALSE(frame->m_toolConsole->IsToggled());

    ChooseMenu(frame, frame->m_menuItemConsole);
    EXPECT_TRUE(console.IsShown());
    EXPECT_TRUE(frame->m_toolConsole->IsToggled());

    // The console's own close box hides it and unchecks both; the window lives on.
    console.Log("kept line\n");
    // Closing the console hides it instead of destroying it: the logged line is still there when
    // it is shown again.
    console.Close();
    EXPECT_FALSE(console.IsShown());
    EXPECT_FALSE(frame->m_menuItemConsole->IsChecked());
    EXPECT_FALSE(frame->m_toolConsole->IsToggled());
    ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);
    EXPECT_TRUE(console.IsShown());
    EXPECT_EQ(console.GetShownText(), "kept line\n");
}

// ShowConnected alone drives the connected display; no reader is involved.
TEST_F(MainFrameTest, ConnectedDisplayFollowsShowConnected) {
    EXPECT_TRUE(ToolShows(frame->m_toolConnect, "ICO_CONNECT_OFF"));
    frame->ShowConnected(true);
    EXPECT_TRUE(ToolShows(frame->m_toolConnect, "ICO_CONNECT_ON"));
    EXPECT_TRUE(frame->IsReaderConnected());
    EXPECT_TRUE(frame->m_menuItemConnect->IsChecked());
    EXPECT_TRUE(frame->m_toolConnect->IsToggled());
    EXPECT_TRUE(frame->m_buttonInventory->IsEnabled());
    EXPECT_TRUE(frame->m_buttonReaderDefault->IsEnabled());

    frame->ShowConnected(false);
    EXPECT_TRUE(ToolShows(frame->m_toolConnect, "ICO_CONNECT_OFF"));
    EXPECT_FALSE(frame->IsReaderConnected());
    EXPECT_FALSE(frame->m_menuItemConnect->IsChecked());
    EXPECT_FALSE(frame->m_toolConnect->IsToggled());
    EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
    // Disconnecting puts the no-reader text back on the first status field.
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
}

TEST_F(MainFrameTest, SwitchingToMonitorResultsResetsItsGaugeEveryTime) {
    // Two rounds prove the gauge is reset on every switch to the page, not only the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Set to 40 first, so a reset to 0 can be seen.
        frame->m_gaugeResults->SetValue(40);
        frame->m_notebook->SetSelection(PAGE_MONITOR_RESULTS);
        // The wait's own result is not asserted; the EXPECT after it reports a gauge that never
        // reached 0.
        PumpUntil([&] { return frame->m_gaugeResults->GetValue() == 0; }, 5000);
        EXPECT_EQ(frame->m_gaugeResults->GetValue(), 0);
        // Switching back makes the next round's selection a real page change, so the change event
        // fires again.
        frame->m_notebook->SetSelection(PAGE_TAG_INVENTORY);
        PumpUntil([&] { return frame->m_notebook->GetSelection() == PAGE_TAG_INVENTORY; }, 5000);
    }
    // Shows the reset arrived through OnPageChanged.
    EXPECT_NE(std::find(frame->calls.begin(), frame->calls.end(), "OnPageChanged"),
              frame->calls.end());
}

TEST_F(MainFrameTest, EveryPageControlFiresItsHandler) {
    struct Route {
        wxWindow* control;
        const char* handler;
    };
    const Route routes[] = {
        {frame->m_buttonInventory, "OnTagInventory"},
        {frame->m_buttonReaderDefault, "OnReaderDefault"},
        {frame->m_buttonGetMonitorStatus, "OnGetMonitorStatus"},
        {frame->m_checkTouchSensors, "OnTouchSensorsCheck"},
        {frame->m_checkTemperature, "OnTemperatureCheck"},
        {frame->m_buttonStartMonitor, "OnStartMonitor"},
        {frame->m_buttonCalibration, "OnCalibration"},
        {frame->m_buttonStopMonitor, "OnStopMonitor"},
        {frame->m_buttonReadMonitorData, "OnReadMonitorData"},
        {frame->m_buttonLoadPreset, "OnLoadPreset"},
        {frame->m_buttonSavePreset, "OnSavePreset"},
        {frame->m_buttonGetMonitorResults, "OnGetMonitorResults"},
        {frame->m_buttonGetMonitorGraphic, "OnGetMonitorGraphic"},
        {frame->m_buttonGetTouchGraphic, "OnGetTouchGraphic"},
    };
    // The handlers run: the preset buttons open their file dialogs (cancelled here),
    // and the waits of the tag operations are not slept.
    frame->SetMonitorDelay([](unsigned) {});
    // The file dialog reports itself to the hook twice (as itself and as a dialog).
    ModalDriver cancelDialogs([](wxDialog* dialog) {
        // The hook may see the dialog before it is modal, and sees it a second time after it was
        // cancelled. It waits for either state and ends the modal loop only while one is running,
        // so one dialog is never ended twice.
        PumpUntil([&] { return dialog->IsModal() || dialog->GetReturnCode() == wxID_CANCEL; },
                  5000);
        if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    });
    for (const Route& r : routes) {
        SCOPED_TRACE(r.handler);
        frame->calls.clear();
        Click(r.control);
        // Exactly one handler per click: any control bound to the wrong handler, to two, or to
        // none fails here.
        EXPECT_EQ(frame->calls, std::vector<std::string>{r.handler});
    }
    // At least two, because each of the two preset dialogs may be counted twice.
    EXPECT_GE(cancelDialogs.DialogsShown(), 2) << "Load Preset and Save Preset";

    frame->calls.clear();
    // A radio selection is built by hand with item 1 chosen, then sent through the radio box's
    // event path, where the frame's binding picks it up.
    wxCommandEvent radio(wxEVT_RADIOBOX, frame->m_radioLogMode->GetId());
    radio.SetEventObject(frame->m_radioLogMode);
    radio.SetInt(1);
    frame->m_radioLogMode->ProcessWindowEvent(radio);
    EXPECT_EQ(frame->calls, std::vector<std::string>{"OnLogModeSelect"});

    // Focus gained and lost on the six settings fields and the report text; Enter starts nothing.
    for (wxTextCtrl* field : {frame->m_textStartupTime, frame->m_textLogInterval,
                              frame->m_textLimitHigh, frame->m_textLimitLow, frame->m_textAverage,
                              frame->m_textAlarmCount, frame->m_textReport}) {
        // The tooltip text labels the trace, saying which field failed.
        SCOPED_TRACE(field->GetToolTipText().ToStdString());
        frame->calls.clear();
        // Focus gained and focus lost each reach OnSettingFocus, which gives the two expected
        // entries.
        for (wxEventType type : {wxEVT_SET_FOCUS, wxEVT_KILL_FOCUS}) {
            wxFocusEvent focus(type, field->GetId());
            focus.SetEventObject(field);
            field->ProcessWindowEvent(focus);
        }
        // The expected calls hold no entry beyond the two focus calls, so Enter reaches none of
        // the spied handlers.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->ProcessWindowEvent(enter);
        EXPECT_EQ(frame->calls, (std::vector<std::string>{"OnSettingFocus", "OnSettingFocus"}));
    }
    // Log Interval processes Enter; Startup Time does not.
    EXPECT_FALSE(frame->m_textStartupTime->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(frame->m_textLogInterval->HasFlag(wxTE_PROCESS_ENTER));
}
