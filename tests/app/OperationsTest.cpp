// The main window while an operation works: it keeps answering, Cancel (and Escape) end the
// operation at once on a silent reader, an unplugged reader shows at once, closing ends the
// program, and a failed step names its cause. Against the simulated reader, through the window.
#include <gtest/gtest.h>

#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "WindowTestSupport.h"
#include "app/CMainFrame.h"
#include "monitor/model/Registers.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::Click;
using kest::test::ClickTool;
using kest::test::ComMapping;
using kest::test::LatenessProbe;
using kest::test::Press;
using kest::test::PumpUntil;
using Clock = std::chrono::steady_clock;

namespace {

// The reader on COM3 through a by-id link, as a USB serial reader is: the window watches the
// device, and the link's removal is an unplug.
class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kest::sim::Options options;
        options.preset = kest::sim::TagPreset::Logged;
        sim = std::make_unique<kest::sim::Simulator>(options);
        ASSERT_TRUE(sim->Start());
        com.MapAllAway();
        com.Map(3, byId.Link(sim->DevicePath()));
        com.SetVariable("KESTLIB_SERIAL_BY_ID", byId.Root() + "/by-id");
        com.SetVariable("XDG_CONFIG_HOME", byId.Root() + "/config");
        com.SetVariable("TMX_ARCHIVE", "off");
        frame = new CMainFrame(nullptr);
        frame->Show();
        frame->SetMonitorDelay([](unsigned) {});
        frame->Reader().SetDelayFunction([](unsigned) {});
        ASSERT_TRUE(kest::test::ConnectThroughDialog(frame));
    }

    void TearDown() override {
        if (frame != nullptr) {
            EXPECT_TRUE(kest::test::CloseAndWait(frame));
        }
        sim.reset();
    }

    // Runs the window for `ms` while the operation goes on; true when it still runs then.
    bool StillRunningAfter(int ms) {
        PumpUntil([] { return false; }, ms);
        return frame->IsOperationRunning();
    }

    wxString Status() const { return frame->m_textMonitorStatus->GetValue(); }

    kest::test::ByIdFolder byId;
    ComMapping com;
    std::unique_ptr<kest::sim::Simulator> sim;
    CMainFrame* frame = nullptr;
};

TEST_F(OperationsTest, ASilentReaderLeavesTheWindowAnsweringAndCancelEndsTheReadAtOnce) {
    // Escape and the Cancel button end it alike.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        sim->Control("fault silence 1000");
        LatenessProbe probe;
        Press(frame->m_buttonGetMonitorResults);
        ASSERT_TRUE(StillRunningAfter(1500)) << "the read waits for a silent reader";
        // While it runs: its step on the bar, Cancel offered, no second operation.
        EXPECT_TRUE(frame->m_panelOperation->IsShown());
        EXPECT_TRUE(frame->m_labelOperation->GetLabel().StartsWith("Get Monitor Results: Read"))
            << frame->m_labelOperation->GetLabel().ToStdString();
        EXPECT_TRUE(frame->m_buttonCancel->IsEnabled());
        for (wxWindow* button : {static_cast<wxWindow*>(frame->m_buttonStartMonitor),
                                 static_cast<wxWindow*>(frame->m_buttonGetMonitorResults),
                                 static_cast<wxWindow*>(frame->m_buttonInventory)})
            EXPECT_FALSE(button->IsEnabled()) << button->GetLabel();
        EXPECT_FALSE(frame->m_menuItemArchive->IsEnabled());

        const auto cancelled = Clock::now();
        if (escape)
            kest::test::PressKey(frame->m_notebook, WXK_ESCAPE);
        else
            Click(frame->m_buttonCancel);
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsOperationRunning(); }, 5000));
        const double cancelMs = kest::test::MillisSince(cancelled);
        std::printf(
            "[ measured ] cancel on a silent reader: %.0f ms; longest unanswered: %.0f ms\n",
            cancelMs, probe.WorstMs());
        EXPECT_LT(cancelMs, 500);
        EXPECT_LT(probe.WorstMs(), 250) << "the window stopped answering";
        // Said where the read shows its progress.
        const wxString report = frame->m_textReport->GetValue();
        EXPECT_TRUE(report.StartsWith("Get Monitor Results cancelled while reading"))
            << report.ToStdString();
        EXPECT_FALSE(frame->m_panelOperation->IsShown());
        EXPECT_TRUE(frame->m_buttonGetMonitorResults->IsEnabled());
        sim->Control("fault clear");
    }
    // The next operation runs as ever.
    Click(frame->m_buttonGetMonitorResults);
    EXPECT_TRUE(frame->LastReading().has_value()) << Status();
}

TEST_F(OperationsTest, AReaderUnpluggedMidReadShowsAtOnceAndTheReadEnds) {
    sim->Control("fault silence 1000");
    LatenessProbe probe;
    Press(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(StillRunningAfter(500));
    const auto unplugged = Clock::now();
    byId.Unplug();
    sim->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsReaderConnected(); }, 2000))
        << "still connected 2 s after the unplug";
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsOperationRunning(); }, 2000));
    std::printf("[ measured ] unplug to the read's end: %.0f ms; longest unanswered: %.0f ms\n",
                kest::test::MillisSince(unplugged), probe.WorstMs());
    EXPECT_LT(probe.WorstMs(), 250);
    const wxString report = frame->m_textReport->GetValue();
    EXPECT_NE(report.Find("the reader's device went away"), wxNOT_FOUND) << report.ToStdString();
    EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
    EXPECT_FALSE(frame->Reader().IsConnected());
}

TEST_F(OperationsTest, ClosingTheWindowDuringASilentReadEndsItWithinASecond) {
    sim->Control("fault silence 1000");
    Press(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(StillRunningAfter(300));
    wxWeakRef<wxFrame> alive(frame);
    const auto closed = Clock::now();
    frame->Close();
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 1000)) << "the window is still there after 1 s";
    std::printf("[ measured ] close during a silent read: %.0f ms\n",
                kest::test::MillisSince(closed));
    if (!alive) frame = nullptr;
}

TEST_F(OperationsTest, AFailedStepNamesItsCauseAsTmxctlDoes) {
    sim->Control("fault notag 100");
    Click(frame->m_buttonGetMonitorStatus);
    EXPECT_EQ(Status().ToStdString(),
              "Reading MONREG Bank - Error: the reader answers, but no tag is in its field");
    sim->Control("fault clear");
}

TEST_F(OperationsTest, ACancelledStartSaysHowFarItCameAndLeavesTheTagStopped) {
    // A fresh tag: nothing to lose, and its never calibrated touch sensors are accepted (Yes).
    sim->Control("preset fresh");
    kest::test::AnswerMessageBoxes yes(wxID_YES);
    // Before a start the tag is read as "Read Monitor Data" reads it (is a run at risk?): as
    // many answers as that read takes, then the start's two bank reads and its area and timer
    // writes are answered; then the reader is silent.
    sim->ClearCommandLog();
    Click(frame->m_buttonReadMonitorData);
    const std::size_t checkRead = sim->CommandLog().size();
    ASSERT_GT(checkRead, 0u);
    sim->Control("fault none " + std::to_string(checkRead + 4));
    sim->Control("fault silence 1000");
    Press(frame->m_buttonStartMonitor);
    ASSERT_TRUE(StillRunningAfter(500)) << Status();
    Click(frame->m_buttonCancel);
    ASSERT_FALSE(frame->IsOperationRunning());
    // Where it stood depends on the check's read; what it says of the tag does not.
    EXPECT_TRUE(Status().StartsWith("Start Monitor cancelled ")) << Status().ToStdString();
    EXPECT_TRUE(Status().EndsWith(": the tag is not started")) << Status().ToStdString();
    sim->Control("fault clear");
    EXPECT_FALSE(kest::monitor::DecodeStatusWord(sim->ReadBlock(0x10)).started);
}

}  // namespace
