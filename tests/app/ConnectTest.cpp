// Connecting through the connect dialog against the simulated reader, and
// disconnecting: from the toolbar, by closing the dialog, by closing the main
// window.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/CConnectDialog.h"
#include "app/CConsole.h"
#include "app/CMainFrame.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::Click;
using kest::test::ClickTool;
using kest::test::ComMapping;
using kest::test::ModalDriver;
using kest::test::PumpUntil;
using kest::test::ShowsResource;

namespace {

// Tests here compare with wxID_OK and wxID_CLOSE while the dialogs test uses the bare numbers 5100
// and 5001; this check ties them together when compiling.
static_assert(wxID_OK == 5100 && wxID_CLOSE == 5001, "the dialogs' return codes");

class ConnectTest : public ::testing::Test {
protected:
    // Every port is mapped away and only COM3 leads to the simulator, so probes of COM1 and COM2
    // fail and a first search finds the reader at its third tick.
    void SetUp() override {
        // If the simulator cannot start the test stops here; TearDown still runs and finds no
        // frame.
        ASSERT_TRUE(sim.Start());
        com.MapAllAway();
        com.Map(3, sim.DevicePath());
        frame = new CMainFrame(nullptr);
        frame->Show();
    }
    // TearDown runs before the members are destroyed, so the frame closes while the simulator and
    // port mapping still exist and any command it sends on closing reaches the simulator.
    void TearDown() override { DestroyFrame(); }

    void DestroyFrame() {
        if (frame == nullptr) return;
        EXPECT_TRUE(kest::test::CloseAndWait(frame));
        // Clearing the pointer lets a test close the window itself and leaves TearDown nothing to
        // do.
        frame = nullptr;
    }

    // Opens the connect dialog from tool 1000 and runs `script` in it.
    void ConnectWith(const ModalDriver::Script& script) {
        // The script runs while the dialog is open modally inside ClickTool; the count then shows
        // the click opened exactly one dialog.
        ModalDriver driver(script);
        ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
        EXPECT_EQ(driver.DialogsShown(), 1);
    }

    static CConnectDialog& AsConnect(wxDialog* dialog) {
        return *dynamic_cast<CConnectDialog*>(dialog);
    }

    // Presses "Scan" and waits until the search stops.
    static void ScanToEnd(CConnectDialog& dialog) {
        Click(dialog.m_buttonScan);
        // The search goes on after the click returns, so events are pumped until the dialog
        // reports it stopped; a timeout fails the expectation without stopping the test.
        EXPECT_TRUE(PumpUntil([&] { return !dialog.IsSearching(); }, 60000));
    }

    bool SimReceived(const std::string& command) {
        const auto log = sim.CommandLog();
        // Looks for the exact command anywhere in the log, not only the last entry.
        return std::find(log.begin(), log.end(), command) != log.end();
    }

    ComMapping com;
    kest::sim::Simulator sim;
    CMainFrame* frame = nullptr;
};

}  // namespace

TEST_F(ConnectTest, ScanFindsTheReaderOnCom3AndOkConnects) {
    ConnectWith([&](wxDialog* d) {
        CConnectDialog& dialog = AsConnect(d);
        EXPECT_EQ(dialog.GetTitle(), "Connect Reader");
        EXPECT_EQ(dialog.GetSize(), wxSize(300, 289));
        EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
        EXPECT_EQ(dialog.m_text->GetValue(), "Press Scan");
        EXPECT_FALSE(dialog.m_buttonOk->IsEnabled());
        EXPECT_TRUE(dialog.m_buttonScan->IsEnabled());
        EXPECT_EQ(dialog.m_gauge->GetRange(), 15);
        EXPECT_EQ(dialog.m_bitmap->GetBitmap().GetSize(), wxSize(128, 128));
        EXPECT_TRUE(ShowsResource(dialog.m_bitmap->GetBitmap(), "ICO_CONNECT_SEARCH", 128));
        EXPECT_TRUE(dialog.GetIcon().IsOk());
        EXPECT_FALSE(dialog.m_text->IsEditable());
        EXPECT_EQ(dialog.m_gauge->GetMinSize().GetHeight(), 20);
        for (wxWindow* control :
             {static_cast<wxWindow*>(dialog.m_text), static_cast<wxWindow*>(dialog.m_buttonScan),
              static_cast<wxWindow*>(dialog.m_buttonOk)}) {
            SCOPED_TRACE(control->GetLabel().ToStdString());
            EXPECT_EQ(control->GetFont().GetFaceName(), "Arial");
            EXPECT_EQ(control->GetFont().GetPointSize(), 12);
            EXPECT_EQ(control->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        }
        EXPECT_EQ(dialog.m_buttonScan->GetMinSize().GetHeight(), 40);
        EXPECT_EQ(dialog.m_buttonOk->GetMinSize().GetHeight(), 40);

        ScanToEnd(dialog);
        EXPECT_EQ(dialog.m_text->GetValue(), "KESTRON QRC");
        EXPECT_TRUE(ShowsResource(dialog.m_bitmap->GetBitmap(), "ICO_CONNECT_FOUND", 128));
        EXPECT_TRUE(dialog.m_buttonOk->IsEnabled());
        EXPECT_TRUE(dialog.m_buttonScan->IsEnabled());
        // One gauge step per tick, so finding COM3 leaves the value at 3.
        EXPECT_EQ(dialog.m_gauge->GetValue(), 3) << "COM1 and COM2 tried first";
        Click(dialog.m_buttonOk);
    });
    EXPECT_TRUE(frame->IsReaderConnected());
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "KESTRON QRC");
    EXPECT_TRUE(frame->m_toolConnect->IsToggled());
    EXPECT_TRUE(frame->m_menuItemConnect->IsChecked());
    EXPECT_TRUE(frame->m_buttonInventory->IsEnabled());
    EXPECT_TRUE(frame->m_buttonReaderDefault->IsEnabled());
    EXPECT_STREQ(frame->Reader().GetPortName(), "COM3");
    // 1001 reached the simulator while connecting and 1000 did not; below, 1000 is what the
    // disconnect sends.
    EXPECT_TRUE(SimReceived("1001"));
    EXPECT_FALSE(SimReceived("1000"));

    // Tool 1000 again disconnects at once, without a dialog.
    ModalDriver noDialog([](wxDialog* d) { d->EndModal(wxID_CLOSE); });
    // The driver ends any dialog that does open so the test cannot block; the count of 0 is what
    // matters.
    ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
    EXPECT_EQ(noDialog.DialogsShown(), 0);
    EXPECT_FALSE(frame->IsReaderConnected());
    EXPECT_FALSE(frame->Reader().IsConnected());
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    EXPECT_FALSE(frame->m_toolConnect->IsToggled());
    EXPECT_FALSE(frame->m_menuItemConnect->IsChecked());
    EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
    ASSERT_FALSE(sim.CommandLog().empty());
    EXPECT_EQ(sim.CommandLog().back(), "1000");
}

TEST_F(ConnectTest, ClosingTheDialogAfterAReaderWasFoundDropsIt) {
    // The close box, and Escape pressed on any of its controls, leave the same way.
    for (const bool escape : {false, true}) {
        // The frame lives through both runs, so the second search starts after the first run
        // dropped the reader.
        SCOPED_TRACE(escape ? "Escape" : "close box");
        int result = 0;
        ConnectWith([&](wxDialog* d) {
            CConnectDialog& dialog = AsConnect(d);
            ScanToEnd(dialog);
            // ASSERT here returns from the script lambda only, not from the test.
            ASSERT_EQ(dialog.m_text->GetValue(), "KESTRON QRC");
            if (escape)
                kest::test::PressKey(dialog.m_buttonScan, WXK_ESCAPE);
            else
                dialog.Close();
            result = dialog.GetReturnCode();
        });
        // Both ways return wxID_CLOSE, and a found reader that was never confirmed with OK is
        // dropped, sending 1000.
        EXPECT_EQ(result, wxID_CLOSE);
        EXPECT_FALSE(frame->IsReaderConnected());
        EXPECT_FALSE(frame->Reader().IsConnected());
        EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
        EXPECT_EQ(sim.CommandLog().back(), "1000");
    }
}

TEST_F(ConnectTest, ScanAfterAFoundReaderDropsItAndGoesOnFromTheNextPort) {
    ConnectWith([&](wxDialog* d) {
        CConnectDialog& dialog = AsConnect(d);
        ScanToEnd(dialog);
        ASSERT_EQ(dialog.m_text->GetValue(), "KESTRON QRC");
        // Clearing isolates the commands caused by the second Scan.
        sim.ClearCommandLog();
        // This Scan drops the reader on COM3 and resumes at COM4; ports 4 to 9 lead nowhere, so
        // the search ends Not Found.
        ScanToEnd(dialog);
        EXPECT_EQ(dialog.m_text->GetValue(), "Not Found");
        EXPECT_FALSE(dialog.m_buttonOk->IsEnabled());
        EXPECT_EQ(dialog.Search().PortCounter(), 9);
        dialog.Close();
    });
    EXPECT_EQ(sim.CommandLog(), std::vector<std::string>{"1000"}) << "COM3 is not probed again";
    const wxString log = frame->Console().GetShownText();
    // Checks from this position see only the second Scan's lines, so the first search's COM3 line
    // does not count.
    const int disconnect = log.Find("Disconnect Reader");
    ASSERT_NE(disconnect, wxNOT_FOUND);
    EXPECT_TRUE(log.Mid(disconnect).StartsWith("Disconnect Reader\n")) << log;
    EXPECT_NE(log.Mid(disconnect).Find("Scan COM Port 04 ("), wxNOT_FOUND) << log;
    EXPECT_EQ(log.Mid(disconnect).Find("Scan COM Port 03 ("), wxNOT_FOUND) << log;
    EXPECT_FALSE(frame->IsReaderConnected());
}

TEST_F(ConnectTest, NoReaderEndsNotFoundAndScanStartsOverOnAShorterGauge) {
    // With the simulator stopped and every port mapped away, no port answers.
    sim.Stop();
    com.MapAllAway();
    int result = 0;
    ConnectWith([&](wxDialog* d) {
        CConnectDialog& dialog = AsConnect(d);
        ScanToEnd(dialog);
        EXPECT_EQ(dialog.m_text->GetValue(), "Not Found");
        EXPECT_TRUE(ShowsResource(dialog.m_bitmap->GetBitmap(), "ICO_CONNECT_FAIL", 128));
        EXPECT_FALSE(dialog.m_buttonOk->IsEnabled());
        EXPECT_TRUE(dialog.m_buttonScan->IsEnabled());
        EXPECT_EQ(dialog.m_gauge->GetRange(), 15);
        // The gauge ends at 15, the last tick counted before the search reports Not Found.
        EXPECT_EQ(dialog.m_gauge->GetValue(), 15);

        Click(dialog.m_buttonScan);
        // These change as soon as Scan is clicked, before any pumping: a search after Not Found
        // resets text, picture and gauge, now with 9 ticks.
        EXPECT_EQ(dialog.m_text->GetValue(), "Searching...");
        EXPECT_TRUE(ShowsResource(dialog.m_bitmap->GetBitmap(), "ICO_CONNECT_SEARCH", 128));
        EXPECT_EQ(dialog.m_gauge->GetRange(), 9);
        EXPECT_EQ(dialog.m_gauge->GetValue(), 0);
        EXPECT_TRUE(PumpUntil([&] { return !dialog.IsSearching(); }, 60000));
        EXPECT_EQ(dialog.m_text->GetValue(), "Not Found");
        EXPECT_EQ(dialog.m_gauge->GetValue(), 9) << "a value above the range shows a full gauge";
        dialog.Close();
        result = dialog.GetReturnCode();
    });
    EXPECT_EQ(result, wxID_CLOSE);
    EXPECT_FALSE(frame->IsReaderConnected());
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    const wxString log = frame->Console().GetShownText();
    // Each with the device it opens beside its name.
    for (int port = 1; port <= 9; ++port)
        EXPECT_NE(log.Find(wxString::Format("Scan COM Port %02d (/nonexistent/kest-test-tty%d)\n",
                                            port, port)),
                  wxNOT_FOUND)
            << port;
    // Port 10 is never probed, though the first gauge ran to 15.
    EXPECT_EQ(log.Find("Scan COM Port 10"), wxNOT_FOUND);
}

TEST_F(ConnectTest, ClosingTheMainWindowWhileConnectedSends1000) {
    ConnectWith([&](wxDialog* d) {
        CConnectDialog& dialog = AsConnect(d);
        ScanToEnd(dialog);
        Click(dialog.m_buttonOk);
    });
    // If connecting failed the test stops and TearDown closes the frame.
    ASSERT_TRUE(frame->IsReaderConnected());
    sim.ClearCommandLog();
    // DestroyFrame clears the pointer, so TearDown does not close the frame a second time.
    DestroyFrame();
    EXPECT_EQ(sim.CommandLog(), std::vector<std::string>{"1000"});
}
