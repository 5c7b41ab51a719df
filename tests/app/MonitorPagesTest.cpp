// The "Tag Inventory" and "Sensor Monitor" pages at work on the real main
// window against the simulated reader: what the person clicks, and the texts
// the person reads.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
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
using kest::test::PumpUntil;
using kest::test::ShowsResource;

namespace {

class MonitorPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        com.MapAllAway();
        com.Map(3, sim.DevicePath());
        frame = new CMainFrame(nullptr);
        frame->Show();
        // The product's waits are real seconds; here they are only counted.
        frame->SetMonitorDelay([this](unsigned ms) { waits.push_back(ms); });
        frame->Reader().SetDelayFunction([](unsigned) {});
    }

    void TearDown() override { EXPECT_TRUE(kest::test::CloseAndWait(frame)); }

    void Connect() { ASSERT_TRUE(kest::test::ConnectThroughDialog(frame)); }

    void ShowPage(int page) {
        frame->m_notebook->SetSelection(page);
        PumpUntil([&] { return frame->m_notebook->GetSelection() == page; }, 5000);
    }

    wxString Status() const { return frame->m_textMonitorStatus->GetValue(); }

    ComMapping com;
    kest::sim::Simulator sim;
    CMainFrame* frame = nullptr;
    std::vector<unsigned> waits;
};

TEST_F(MonitorPagesTest, InventoryStartStatusStopAndCalibrationOnTheWindow) {
    Connect();

    Click(frame->m_buttonInventory);
    EXPECT_EQ(frame->m_textUid->GetValue(), "E0 3E 0A 5C 7B 3D 9F 21 ");
    EXPECT_EQ(frame->m_textAfi->GetValue(), "00");
    EXPECT_EQ(frame->m_textDsfid->GetValue(), "01");
    EXPECT_TRUE(ShowsResource(frame->m_bitmapInventory->GetBitmap(), "ICO_INVENTORY_FOUND", 32));
    EXPECT_EQ(frame->m_gaugeInventory->GetRange(), 2);
    EXPECT_EQ(frame->m_gaugeInventory->GetValue(), 2);

    // The first look at the page fills the fields: touch sensors only.
    ShowPage(PAGE_SENSOR_MONITOR);
    EXPECT_EQ(frame->m_textStartupTime->GetValue(), "0");
    EXPECT_EQ(frame->m_textLogInterval->GetValue(), "255");
    EXPECT_EQ(frame->m_textLimitHigh->GetValue(), "5.0");
    EXPECT_EQ(frame->m_textLimitLow->GetValue(), "-5.0");
    EXPECT_EQ(frame->m_textAverage->GetValue(), "0");
    EXPECT_EQ(frame->m_textAlarmCount->GetValue(), "20");
    EXPECT_FALSE(frame->m_textLogInterval->IsEditable());
    EXPECT_EQ(frame->m_textLogInterval->GetBackgroundColour(), wxColour("GREY"));
    EXPECT_TRUE(frame->m_textStartupTime->IsEditable());

    Click(frame->m_checkTemperature);
    EXPECT_TRUE(frame->m_textLogInterval->IsEditable());
    EXPECT_EQ(frame->m_textLogInterval->GetBackgroundColour(), wxColour("WHITE"));
    EXPECT_FALSE(frame->m_textLimitHigh->IsEditable()) << "limits only in outband mode";
    frame->m_textLogInterval->ChangeValue("1");

    // The tag was never calibrated: the person is warned and starts anyway.
    {
        kest::test::AnswerMessageBoxes startAnyway(wxID_YES);
        Click(frame->m_buttonStartMonitor);
        ASSERT_EQ(startAnyway.asked.size(), 1u);
        EXPECT_TRUE(startAnyway.asked[0].StartsWith(
            "Start Monitor|The touch sensors of this tag were never calibrated"))
            << startAnyway.asked[0];
    }
    EXPECT_EQ(Status(), "Logging Started ...");
    EXPECT_EQ(frame->m_gaugePreset->GetValue(), 10);
    EXPECT_EQ(frame->m_textLogInterval->GetValue(), "1");
    EXPECT_EQ(waits, std::vector<unsigned>{2000});

    sim.AdvanceMinutes(10);  // ten samples, four to a word
    Click(frame->m_buttonGetMonitorStatus);
    EXPECT_EQ(Status(), "Started with TempAdrCount: 2 , TouchCount: 0");

    Click(frame->m_buttonStopMonitor);
    EXPECT_EQ(Status(), "Logging Stopped");
    EXPECT_EQ(frame->m_gaugePreset->GetValue(), 10);

    // The ten samples were never read: asked first, and erased with the button that says so.
    {
        kest::test::AnswerMessageBoxes eraseAnyway(wxID_HELP);
        Click(frame->m_buttonCalibration);
        EXPECT_EQ(eraseAnyway.asked.size(), 1u);
    }
    EXPECT_EQ(Status(), "Calibration completed successfully");
    EXPECT_EQ(frame->m_gaugePreset->GetValue(), 10);
    EXPECT_EQ(frame->Monitor().calX, 2148);
    EXPECT_EQ(frame->Monitor().calY, 1968);

    Click(frame->m_buttonGetMonitorStatus);
    EXPECT_EQ(Status(), "Stopped with TempAdrCount: 0, TouchCount: 0");

    // Every exchange went through the console.
    const wxString log = frame->Console().GetShownText();
    for (const char* line : {"TX >> S4C16n\n", "TX >> S6C1E00A03E04\n", "TX >> S6C1E00A03E08\n",
                             "TX >> S6C1E00A03E05\n"})
        EXPECT_NE(log.Find(line), wxNOT_FOUND) << line;
}

// What tmxctl refuses, the window refuses: limits the wrong way round never reach the tag, and
// touch sensors never calibrated go on only when the person says so.
TEST_F(MonitorPagesTest, StartRefusesWhatTmxctlRefuses) {
    Connect();
    ShowPage(PAGE_SENSOR_MONITOR);
    Click(frame->m_checkTemperature);  // with the touch sensors the page starts with
    frame->m_radioLogMode->SetSelection(1);
    wxCommandEvent outband(wxEVT_RADIOBOX, frame->m_radioLogMode->GetId());
    outband.SetEventObject(frame->m_radioLogMode);
    outband.SetInt(1);
    frame->m_radioLogMode->ProcessWindowEvent(outband);
    ASSERT_TRUE(frame->m_textLimitHigh->IsEditable());

    struct Case {
        const char* high;
        const char* low;
        int answer;          // to any question
        const char* asked;   // the question's start; nullptr: none
        const char* status;  // on the monitor status line
    };
    const Case cases[] = {
        {"-40.0", "-40.0", wxID_YES, nullptr,
         "Temp Limit Low (-40.0) must be below Temp Limit High (-40.0) - Error"},
        {"80", "80.04", wxID_YES, nullptr,
         "Temp Limit Low (80.0) must be below Temp Limit High (80.0) - Error"},
        {"30.0", "10.0", wxID_NO,
         "Start Monitor|The touch sensors of this tag were never calibrated",
         "Start Monitor - not run: the touch sensors were never calibrated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.high) + " / " + c.low);
        frame->m_textLimitHigh->ChangeValue(c.high);
        frame->m_textLimitLow->ChangeValue(c.low);
        const auto memory = sim.Memory();
        sim.ClearCommandLog();
        kest::test::AnswerMessageBoxes answers(c.answer);
        Click(frame->m_buttonStartMonitor);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(sim.Memory(), memory) << "the tag's words unchanged";
        if (c.asked == nullptr) {
            EXPECT_TRUE(answers.asked.empty());
            EXPECT_TRUE(sim.CommandLog().empty()) << "the tag not even read";
            continue;
        }
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_TRUE(answers.asked[0].StartsWith(c.asked)) << answers.asked[0];
    }
}

// A long message on the status line is read whole, without hovering: it wraps within the
// line's rows, its last character in sight.
TEST_F(MonitorPagesTest, ALongStatusIsShownWhole) {
    Connect();
    ShowPage(PAGE_SENSOR_MONITOR);
    Click(frame->m_checkTemperature);
    frame->m_radioLogMode->SetSelection(1);
    wxCommandEvent outband(wxEVT_RADIOBOX, frame->m_radioLogMode->GetId());
    outband.SetEventObject(frame->m_radioLogMode);
    outband.SetInt(1);
    frame->m_radioLogMode->ProcessWindowEvent(outband);
    frame->m_textLimitHigh->ChangeValue("30.0");
    frame->m_textLimitLow->ChangeValue("-50.0");
    Click(frame->m_buttonStartMonitor);
    const wxString text = Status();
    EXPECT_TRUE(text.StartsWith("Temp Limit Low -50.0 is below what this tag can hold (-40.0 to "))
        << text;
    EXPECT_TRUE(text.EndsWith(" C)")) << text;

    wxTextCtrl* line = frame->m_textMonitorStatus;
    wxClientDC dc(line);
    dc.SetFont(line->GetFont());
    EXPECT_GT(dc.GetTextExtent(text).x, line->GetClientSize().x) << "long enough to wrap";
    wxPoint last = wxDefaultPosition;
    PumpUntil(
        [&] {
            last = line->PositionToCoords(line->GetLastPosition() - 1);
            return last != wxDefaultPosition && last.y > 0;
        },
        5000);
    ASSERT_NE(last, wxDefaultPosition);
    EXPECT_GT(last.y, 0) << "on a second row";
    EXPECT_LE(last.y + line->GetCharHeight(), line->GetClientSize().y);
    EXPECT_LT(last.x, line->GetClientSize().x);
}

TEST_F(MonitorPagesTest, WithoutAReaderTheButtonsSaySo) {
    ShowPage(PAGE_SENSOR_MONITOR);
    for (wxButton* button : {frame->m_buttonStartMonitor, frame->m_buttonStopMonitor,
                             frame->m_buttonGetMonitorStatus, frame->m_buttonCalibration}) {
        SCOPED_TRACE(button->GetLabel().ToStdString());
        frame->m_textMonitorStatus->ChangeValue("");
        Click(button);
        EXPECT_EQ(Status(), "No Reader connected");
    }
    EXPECT_TRUE(sim.CommandLog().empty());
}

}  // namespace
