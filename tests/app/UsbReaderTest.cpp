// A reader on a USB serial device: unplugged and plugged in again while the window is connected,
// and the ports dialog. A folder of by-id links to the simulator's terminals stands for
// /dev/serial/by-id/, and the test's own folder holds the ports file.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/CConnectDialog.h"
#include "app/CConsole.h"
#include "app/CMainFrame.h"
#include "app/CPortsDialog.h"
#include "sim/Simulator.h"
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

namespace fs = std::filesystem;

class UsbReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<kest::sim::Simulator>();
        ASSERT_TRUE(sim->Start());
        link = byId.Link(sim->DevicePath());
        root = byId.Root();
        com.MapAllAway();
        com.Map(3, link);
        com.SetVariable("KESTLIB_SERIAL_BY_ID", root + "/by-id");
        com.SetVariable("XDG_CONFIG_HOME", root + "/config");
        frame = new CMainFrame(nullptr);
        frame->Show();
    }
    void TearDown() override {
        if (frame != nullptr) {
            EXPECT_TRUE(kest::test::CloseAndWait(frame));
        }
        sim.reset();
    }

    void Connect() { kest::test::ConnectThroughDialog(frame); }

    kest::test::ByIdFolder byId;
    std::string root, link;
    ComMapping com;
    std::unique_ptr<kest::sim::Simulator> sim;
    CMainFrame* frame = nullptr;
};

}  // namespace

TEST_F(UsbReaderTest, UnpluggedGoesNotConnectedAtOnceAndPluggedInAgainReconnects) {
    Connect();
    ASSERT_TRUE(frame->IsReaderConnected());
    const wxString before = frame->Console().GetShownText();
    EXPECT_NE(before.Find("Scan COM Port 03 (" + link + ")\n"), wxNOT_FOUND) << before;

    // Unplugged: udev takes the link away, and the device ends.
    const auto unplugged = std::chrono::steady_clock::now();
    fs::remove(link);
    sim->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsReaderConnected(); }, 2000))
        << "still connected 2 s after the unplug";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - unplugged);
    std::printf("[ measured ] unplug to not connected: %lld ms\n",
                static_cast<long long>(took.count()));
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    EXPECT_FALSE(frame->m_toolConnect->IsToggled());
    EXPECT_FALSE(frame->m_menuItemConnect->IsChecked());
    EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
    const wxString gone = frame->Console().GetShownText().Mid(before.size());
    EXPECT_TRUE(gone.StartsWith("Reader disconnected: COM3 (" + link + ")\n")) << gone;
    EXPECT_EQ(gone.Find("TX >> S1000"), wxNOT_FOUND) << "nothing is sent to a vanished reader";

    // Plugged in again: the same link, a new terminal behind it.
    sim = std::make_unique<kest::sim::Simulator>();
    ASSERT_TRUE(sim->Start());
    fs::create_symlink(sim->DevicePath(), link);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReaderConnected(); }, 10000));
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "KESTRON QRC");
    EXPECT_TRUE(frame->m_toolConnect->IsToggled());
    const wxString transcript = frame->Console().GetShownText().Mid(before.size());
    EXPECT_TRUE(transcript.EndsWith("Reader reconnected: COM3 (" + link + ")\n")) << transcript;
    std::printf("[ transcript ]\n%s[ end ]\n", transcript.ToStdString().c_str());

    // A disconnect by the person ends the watch: unplugging then changes nothing.
    ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
    EXPECT_FALSE(frame->IsReaderConnected());
    const wxString afterDisconnect = frame->Console().GetShownText();
    fs::remove(link);
    sim->Stop();
    fs::create_symlink("/dev/null", link);
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(frame->Console().GetShownText(), afterDisconnect);
    EXPECT_FALSE(frame->IsReaderConnected());
}

TEST_F(UsbReaderTest, PortsDialogListsTheNumbersAndRemembersAnAssignment) {
    com.Map(3, "");  // let the reader's link get its number as a USB device does
    com.Map(5, "");
    std::vector<std::string> rows;
    ModalDriver driver([&](wxDialog* d) {
        auto& dialog = *dynamic_cast<CPortsDialog*>(d);
        const auto row = [&](int i) {
            return dialog.m_list->GetItemText(i, 0) + " " + dialog.m_list->GetItemText(i, 1) + " " +
                   dialog.m_list->GetItemText(i, 2);
        };
        ASSERT_EQ(dialog.m_list->GetItemCount(), 9);
        EXPECT_EQ(row(2), "COM3 " + link + " automatic");
        EXPECT_EQ(row(0), "COM1 /nonexistent/kest-test-tty1 variable");
        EXPECT_NE(dialog.m_comboDevice->FindString(link), wxNOT_FOUND) << "the device to choose";

        dialog.m_choicePort->SetSelection(4);  // COM5
        dialog.m_comboDevice->SetValue(link);
        Click(dialog.m_buttonAssign);
        EXPECT_EQ(row(4), "COM5 " + link + " file");
        EXPECT_EQ(row(2), "COM3 /dev/ttyS2 default") << "the device has one number";
        Click(dialog.m_buttonClose);
    });
    ChooseMenu(frame, frame->m_menuItemPorts);
    EXPECT_EQ(driver.DialogsShown(), 1);
    std::ifstream file(root + "/config/kestlib/ports");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "COM5=" + link + "\n");
}
