// The result pages in the window, against a simulated reader holding a finished run:
// the report in the fixed-pitch font with its degree signs, the graph, the touch view,
// and a report, the graph and the run report PDF saved through the file dialog.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoggedRunWindow.h"
#include "WindowTestSupport.h"
#include "app/CMainFrame.h"
#include "monitor/model/LoggedData.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "sim/Tag.h"
#include "tests/support/ComMapping.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::Click;
using kest::test::ComMapping;
using kest::test::PumpUntil;

namespace {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the file dialog with `path` (from inside its own modal loop, once it shows) and
// every message box with Yes (without showing it), and keeps what they asked.
class AnswerDialogs : public wxModalDialogHook {
public:
    explicit AnswerDialogs(std::string path) : m_path(std::move(path)) { Register(); }

    std::vector<wxString> fileDialogs;  // title | directory | name | wildcard
    std::vector<wxString> messages;     // caption | text

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            // The native dialog passes this hook twice on its way into its modal loop.
            if (m_timer && m_timer->IsRunning()) return wxID_NONE;
            fileDialogs.push_back(files->GetMessage() + "|" + files->GetDirectory() + "|" +
                                  files->GetFilename() + "|" + files->GetWildcard());
            // Answered once its modal loop runs; a timer of this loop looks every 20 ms. The
            // native chooser takes an existing file's path in its own time: OK only once it
            // hands the path back (or after five seconds, to fail rather than hang).
            m_timer = std::make_unique<wxTimer>();
            m_ticks = 0;
            m_pathSet = false;
            m_timer->Bind(wxEVT_TIMER, [files, this](wxTimerEvent&) {
                if (!files->IsModal()) return;
                const wxString path = wxString::FromUTF8(m_path.c_str());
                if (!m_pathSet) {
                    files->SetPath(path);
                    m_pathSet = true;
                    return;
                }
                if (files->GetPath() != path && ++m_ticks < 250) return;
                m_timer->Stop();
                files->EndModal(wxID_OK);
            });
            m_timer->Start(20);
            return wxID_NONE;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetTitle() + "|" + box->GetMessage());
            return wxID_YES;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::string m_path;
    std::unique_ptr<wxTimer> m_timer;
    int m_ticks = 0;
    bool m_pathSet = false;
};

using ResultsPagesTest = kest::test::LoggedRunWindow;

TEST_F(ResultsPagesTest, ReportGraphAndTouchViewOfALoggedRun) {
    const std::uint32_t start = sim->ReadBlock(0xFF);
    const wxString degree(wxUniChar(0xB0));

    // The report, in the fixed-pitch font, with the degree sign as the character it is.
    SelectPage(PAGE_MONITOR_RESULTS);
    Click(frame->m_buttonGetMonitorResults);
    const wxString report = frame->m_textReport->GetValue();
    EXPECT_TRUE(report.StartsWith("       TMX7450 Touch Sensor Monitor 1.0")) << report;
    EXPECT_NE(report.Find("Temp Slope [" + degree + "C/lsb]:\t  0.50"), wxNOT_FOUND);
    EXPECT_NE(report.Find("Nbr             Date\t   Temp [" + degree + "C]"), wxNOT_FOUND);
    EXPECT_NE(report.Find("                   Mon Counter:\t    60"), wxNOT_FOUND);
    EXPECT_NE(report.Find("240 "), wxNOT_FOUND);
    EXPECT_EQ(report.Find(wxString::FromUTF8("\xC3\x82")), wxNOT_FOUND);  // no mis-decoded bytes
    EXPECT_EQ(report.Find(wxUniChar(0xFFFD)), wxNOT_FOUND);
    const wxFont font = frame->m_textReport->GetFont();
    EXPECT_EQ(font.GetFamily(), wxFONTFAMILY_TELETYPE);
    EXPECT_EQ(font.GetPointSize(), 8);
    EXPECT_EQ(frame->m_gaugeResults->GetValue(), 8);
    wxClientDC dc(frame->m_textReport);
    dc.SetFont(font);
    EXPECT_EQ(dc.GetTextExtent(degree).GetWidth(), dc.GetTextExtent("C").GetWidth());

    // The graph: the start date and one red curve of 240 samples.
    SelectPage(PAGE_GRAPH_TEMP);
    EXPECT_EQ(frame->m_textGraphStartDate->GetValue(), "");
    Click(frame->m_buttonGetMonitorGraphic);
    EXPECT_EQ(frame->m_textGraphStartDate->GetValue(),
              kest::monitor::FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"));
    ASSERT_EQ(frame->m_plot->GetCurveCount(), 1u);
    const auto& curve = frame->m_plot->GetCurve(0);
    EXPECT_EQ(curve.GetCount(), 240u);
    EXPECT_EQ(curve.GetPen().GetColour(), *wxRED);
    EXPECT_EQ(curve.GetPen().GetWidth(), 2);
    EXPECT_EQ(curve.GetPoint(239).x, 478.0);

    // The touch view: the reads of the other pages showed their verdicts here already, and
    // its own read shows the same; selecting pages leaves them.
    const auto expectBothTouched = [&] {
        EXPECT_EQ(frame->m_textTouchStartDate->GetValue(),
                  kest::monitor::FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"));
        for (auto [led, state, date, minute] :
             {std::tuple{frame->m_ledX, frame->m_labelXState, frame->m_labelXDate, 12},
              std::tuple{frame->m_ledY, frame->m_labelYState, frame->m_labelYDate, 40}}) {
            EXPECT_EQ(led->GetColour(), *wxRED);
            EXPECT_TRUE(led->IsLit());
            EXPECT_EQ(state->GetLabel(), "  Touched");
            EXPECT_EQ(date->GetLabel(),
                      kest::monitor::FormatSampleDate(start, minute, "   %d.%m.%Y %H:%M"));
        }
    };
    SelectPage(PAGE_TOUCH_EXTSENS);
    expectBothTouched();
    Click(frame->m_buttonGetTouchGraphic);
    expectBothTouched();
    SelectPage(PAGE_GRAPH_TEMP);
    SelectPage(PAGE_TOUCH_EXTSENS);
    expectBothTouched();
    EXPECT_EQ(frame->m_plot->GetCurveCount(), 1u);  // selecting pages leaves the curves
}

// Touch verdicts come only from a read that holds touch data: none at start-up, none for a
// run without touch events (after the verdicts of one with them), whichever button read it.
TEST_F(ResultsPagesTest, TheTouchPageJudgesOnlyWhatAReadHolds) {
    const auto expectNoVerdicts = [&] {
        for (auto [led, state] : {std::pair{frame->m_ledX, frame->m_labelXState},
                                  std::pair{frame->m_ledY, frame->m_labelYState}}) {
            EXPECT_FALSE(led->IsLit());
            EXPECT_EQ(state->GetLabel(), "No Data");
        }
    };
    SelectPage(PAGE_TOUCH_EXTSENS);
    EXPECT_EQ(frame->m_textTouchStartDate->GetValue(), "Klick Get Monitor Graphic...");
    expectNoVerdicts();

    // Three touch events, read by the report page's button.
    SelectPage(PAGE_MONITOR_RESULTS);
    namespace tagmap = kest::sim::tagmap;
    const std::uint32_t status = sim->ReadBlock(tagmap::kStatus);
    sim->WriteBlock(tagmap::kStatus, (status & ~0x00FF0000u) | (3u << 16));
    Click(frame->m_buttonGetMonitorResults);
    SelectPage(PAGE_TOUCH_EXTSENS);
    EXPECT_TRUE(frame->m_ledX->IsLit());
    EXPECT_EQ(frame->m_labelXState->GetLabel(), "  Touched");

    // The touch sensors off: no events to judge.
    sim->WriteBlock(tagmap::kStatus, status & ~0x00FF0000u);
    SelectPage(PAGE_GRAPH_TEMP);
    Click(frame->m_buttonGetMonitorGraphic);
    SelectPage(PAGE_TOUCH_EXTSENS);
    EXPECT_EQ(frame->m_textTouchStartDate->GetValue(), "No Sens Data on Tag");
    expectNoVerdicts();
}

// Whatever the person typed, a read shows what the tag holds on the "Sensor Monitor" page:
// a preset saved or a start made next takes the tag's configuration, not the page's defaults.
TEST_F(ResultsPagesTest, GetMonitorResultsShowsTheTagsConfigurationOnTheSensorMonitorPage) {
    SelectPage(PAGE_SENSOR_MONITOR);
    frame->m_radioLogMode->SetSelection(1);
    wxTextCtrl* const fields[] = {frame->m_textStartupTime, frame->m_textLogInterval,
                                  frame->m_textLimitHigh,   frame->m_textLimitLow,
                                  frame->m_textAverage,     frame->m_textAlarmCount};
    for (wxTextCtrl* field : fields) field->ChangeValue("7");

    SelectPage(PAGE_MONITOR_RESULTS);
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    const char* const tag[] = {"0", "2", "30.0", "10.0", "2", "20"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i]->GetValue(), tag[i]) << i;
    EXPECT_EQ(frame->m_radioLogMode->GetSelection(), 0);
    EXPECT_TRUE(frame->m_checkTemperature->GetValue());
    EXPECT_EQ(frame->m_textMonitorStatus->GetValue(), "Stopped with Count: 60");
}

// An outband run with the touch sensors off (X on, interrupt mode off) holds excursions
// with a gap between them and an unwritten last half: the window's plot shows every written
// half, in two pieces with no line across the gap, and the limits to the last point.
TEST_F(ResultsPagesTest, OutbandGraphShowsEveryHalfInPiecesWithoutJoiningTheGap) {
    namespace tagmap = kest::sim::tagmap;
    const std::uint32_t status = sim->ReadBlock(tagmap::kStatus);
    sim->WriteBlock(tagmap::kStatus, (status & ~0xFFu) | tagmap::kOutband | 3);
    sim->WriteBlock(tagmap::kExtSense,
                    (sim->ReadBlock(tagmap::kExtSense) & ~tagmap::kInterruptMode) |
                        tagmap::kTempOn | tagmap::kXOn);
    unsigned a = sim->ReadBlock(tagmap::kArea) >> 24;
    const int interval = static_cast<int>(sim->ReadBlock(tagmap::kTimer) & 0xFF);
    ASSERT_EQ(interval, 2);
    // Halves raw | index << 8: indices 1, 2, 3 (35 C), then 10, 11 (5 C), then unwritten.
    for (const std::uint32_t word : {0x02960196u, 0x0A5A0396u, 0x00000B5Au})
        sim->WriteBlock(tagmap::kMondat + a++, word);

    SelectPage(PAGE_GRAPH_TEMP);
    Click(frame->m_buttonGetMonitorGraphic);
    ASSERT_EQ(frame->m_plot->GetCurveCount(), 3u);
    const auto& curve = frame->m_plot->GetCurve(0);
    ASSERT_EQ(curve.GetCount(), 5u);
    EXPECT_EQ(curve.GetBreaks(), std::vector<std::size_t>{3});
    for (std::size_t line : {1u, 2u})
        EXPECT_EQ(frame->m_plot->GetCurve(line).GetPoint(1).x, curve.GetPoint(4).x);

    // Drawn as the window paints: red at both pieces, none across the gap between them.
    const wxSize size(800, 400);
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        frame->m_plot->Render(dc, size);
    }
    const wxImage image = bitmap.ConvertToImage();
    std::vector<int> redInColumn(size.x, 0);
    for (int x = 0; x < size.x; ++x)
        for (int y = 0; y < size.y; ++y)
            if (kest::test::Near(
                    (image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y),
                    0xFF0000))
                ++redInColumn[x];
    int left = size.x, right = -1;
    for (int x = 0; x < size.x; ++x)
        if (redInColumn[x] > 0) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left, right);
    // Minutes startup + 2, 4, 6 and 20, 22: the middle of the gap, minute startup + 13.
    const int gap = left + (right - left) * 11 / 20;
    EXPECT_EQ(redInColumn[gap], 0) << "column " << gap << " of " << left << " to " << right;
    EXPECT_GT(redInColumn[left + (right - left) / 10], 0);
    EXPECT_GT(redInColumn[right - (right - left) / 20], 0);
}

TEST_F(ResultsPagesTest, ReadMonitorDataSavesTheReportThroughTheDialog) {
    const std::string path = folder + "/saved report.txt";
    AnswerDialogs dialogs(path);
    SelectPage(PAGE_SENSOR_MONITOR);
    Click(frame->m_buttonReadMonitorData);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.fileDialogs[0].StartsWith("Save Monitor Data|"));
    EXPECT_TRUE(dialogs.fileDialogs[0].EndsWith("|*.txt"));
    EXPECT_NE(dialogs.fileDialogs[0].Find("|SensorData_"), wxNOT_FOUND);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];

    const std::string saved = ReadFileBytes(path);
    EXPECT_EQ(saved.rfind("       TMX7450 Touch Sensor Monitor 1.0\r\n\r\n", 0), 0u);
    EXPECT_NE(saved.find("Temp [\xB0"
                         "C]\r\n"),
              std::string::npos);
    EXPECT_NE(saved.find("           Date\tX-Sens [pF]\tY-Sens [pF]\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(folder + "/MemoryDump.txt").find("FF 03 - "), std::string::npos);
    EXPECT_EQ(frame->m_textMonitorStatus->GetValue(), "Stopped with Count: 60");
    EXPECT_EQ(frame->m_textLogInterval->GetValue(), "2");
    EXPECT_EQ(frame->m_textLimitHigh->GetValue(), "30.0");
    EXPECT_EQ(frame->m_gaugePreset->GetValue(), 0);

    // The same path again: the overwrite question, answered Yes.
    std::ofstream(path, std::ios::binary) << "old";
    Click(frame->m_buttonReadMonitorData);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], wxString::FromUTF8(("Save Monitor Data|File already exists. "
                                                       "Overwrite file:\n" +
                                                       path)
                                                          .c_str()));
    // Rewritten: the same report but for the time on its "Date:" row.
    const std::string again = ReadFileBytes(path);
    const std::string fromUid = "                    UID:";
    ASSERT_NE(again.find(fromUid), std::string::npos);
    EXPECT_EQ(again.substr(again.find(fromUid)), saved.substr(saved.find(fromUid)));
}

// The graph as painted on the screen, read back the way the screenshots are.
kest::test::Pixels ScreenPixels(wxWindow* window, const std::string& png) {
    const wxRect r = window->GetScreenRect();
    const std::string crop = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                             std::to_string(r.x) + "+" + std::to_string(r.y);
    kest::test::RunTool("import -window root -crop " + crop + " +repage " +
                        kest::test::ShellQuoted(png));
    return kest::test::DecodePng(ReadFileBytes(png));
}

// Each picture is of what its page shows: the report of the last read, the graph of the last
// read (with the title block tmxctl --plot draws); a failed read greys both.
TEST_F(ResultsPagesTest, GraphAndRunReportAreSavedOnlyWhileTheirPageShowsTheLastRead) {
    const std::uint32_t start = sim->ReadBlock(0xFF);
    auto saveable = [&] {
        return std::pair{frame->m_buttonSaveReportPdf->IsEnabled(),
                         frame->m_buttonSaveGraph->IsEnabled()};
    };
    EXPECT_EQ(saveable(), std::pair(false, false));

    // The report, no graph: only the report can be saved.
    SelectPage(PAGE_MONITOR_RESULTS);
    Click(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(saveable(), std::pair(true, false));
    const std::string uid = kest::monitor::DecodeTagIdentity(frame->LastReading()->image).uidText;
    {
        AnswerDialogs dialogs(folder + "/run.pdf");
        Click(frame->m_buttonSaveReportPdf);
        ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
        EXPECT_TRUE(dialogs.fileDialogs[0].StartsWith("Save Report as PDF|"));
        const std::string text = kest::test::PdfText(folder + "/run.pdf");
        EXPECT_NE(text.find(uid), std::string::npos) << text;
    }

    // The graph, read afresh: the report on its page is of the read before.
    SelectPage(PAGE_GRAPH_TEMP);
    Click(frame->m_buttonGetMonitorGraphic);
    EXPECT_EQ(saveable(), std::pair(false, true));

    // On the screen the plot shows its red curve across the plot area.
    frame->Raise();
    frame->m_plot->Redraw();
    PumpUntil([] { return false; }, 300);
    const kest::test::Pixels screen = ScreenPixels(frame->m_plot, folder + "/plot.png");
    ASSERT_GT(screen.width, 0);
    int red = 0;
    for (std::uint32_t p : screen.rgb) red += kest::test::Near(p, 0xFF0000) ? 1 : 0;
    EXPECT_GT(red, screen.width);

    {
        AnswerDialogs dialogs(folder + "/graph.svg");
        Click(frame->m_buttonSaveGraph);
        ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
        EXPECT_TRUE(dialogs.fileDialogs[0].StartsWith("Save Graph|")) << dialogs.fileDialogs[0];
        EXPECT_NE(dialogs.fileDialogs[0].Find("|Graph_"), wxNOT_FOUND);
        EXPECT_TRUE(dialogs.fileDialogs[0].EndsWith("|*.svg")) << dialogs.fileDialogs[0];
        const std::string svg = ReadFileBytes(folder + "/graph.svg");
        EXPECT_NE(svg.find(R"(width="1200px" height="600px")"), std::string::npos);
        EXPECT_NE(svg.find("stroke:rgb(100%,0%,0%)"), std::string::npos);
        // The title block of tmxctl --plot.
        EXPECT_NE(
            svg.find("<title>UID: " + uid + "    Start Date: " +
                     kest::monitor::FormatSampleDate(start, 0, "%d.%m.%Y %H:%M") + "</title>"),
            std::string::npos)
            << svg.substr(0, 600);
    }

    // The tag leaves the field: the read fails; the pages keep the read before, the line above
    // them says so and why, and what they show is still saved as that read.
    sim->Control("field off");
    Click(frame->m_buttonGetMonitorGraphic);
    EXPECT_EQ(frame->m_plot->GetCurveCount(), 1u);
    EXPECT_NE(frame->m_textGraphStartDate->GetValue(), "Tag read error");
    EXPECT_TRUE(frame->m_panelStoredRead->IsShown());
    const wxString banner = frame->m_labelStoredRead->GetLabel();
    EXPECT_TRUE(banner.StartsWith("previous read of ")) << banner.ToStdString();
    EXPECT_TRUE(
        banner.EndsWith(": the last read failed (Tag read error: the reader answers, but "
                        "no tag is in its field)"))
        << banner.ToStdString();
    EXPECT_EQ(saveable(), std::pair(false, true));
    SelectPage(PAGE_MONITOR_RESULTS);
    Click(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(saveable(), std::pair(false, true));

    sim->Control("field on");
    Click(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(saveable(), std::pair(true, false));
}

}  // namespace
