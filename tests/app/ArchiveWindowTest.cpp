// The archive in the window: every read of the tag kept, File > "Archive..." opening a stored
// run with no reader, several runs compared on one graph, a PostgreSQL archive whose server is
// away, and Options > "Archive..." switching the keeping off or to another place.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/weakref.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoggedRunWindow.h"
#include "WindowTestSupport.h"
#include "app/CArchiveDialog.h"
#include "app/CArchiveSettingsDialog.h"
#include "app/CMainFrame.h"
#include "monitor/model/LoggedData.h"
#include "monitor/model/TextFormat.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::ChooseMenu;
using kest::test::Click;
using kest::test::ComMapping;
using kest::test::ModalDriver;
using kest::test::PumpUntil;

namespace {

constexpr std::time_t kPrintedAt = 1262300399;

class ArchiveWindowTest : public kest::test::LoggedRunWindow {
protected:
    void BeforeWindow() override {
        // This test's own settings and archive.
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    }
    void SetUp() override {
        LoggedRunWindow::SetUp();
        frame->SetMonitorClock([] { return kPrintedAt; });
    }

    // The reader goes away: what follows needs none.
    void Unplug() {
        frame->Reader().Disconnect();
        frame->ShowConnected(false);
        sim->Stop();
    }

    // The runs the window's archive holds now (none, with a failure, when it cannot say).
    std::vector<kest::archive::RunRow> ArchivedRuns() {
        const auto opened = frame->OpenedArchive();
        EXPECT_TRUE(opened) << opened.error();
        if (!opened) return {};
        const auto listed = (*opened)->ListRuns({});
        EXPECT_TRUE(listed) << listed.error().message;
        return listed ? *listed : std::vector<kest::archive::RunRow>{};
    }

    // File > "Archive...", answered by `script`; what the list showed.
    std::vector<std::vector<wxString>> ChooseInArchive(
        const std::function<void(CArchiveDialog*)>& script) {
        std::vector<std::vector<wxString>> lines;
        ModalDriver driver([&](wxDialog* dialog) {
            auto* archive = dynamic_cast<CArchiveDialog*>(dialog);
            if (!archive) {
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            for (long l = 0; l < archive->m_listRuns->GetItemCount(); ++l) {
                std::vector<wxString> line;
                for (int c = 0; c < archive->m_listRuns->GetColumnCount(); ++c)
                    line.push_back(archive->m_listRuns->GetItemText(l, c));
                lines.push_back(line);
            }
            script(archive);
        });
        ChooseMenu(frame, frame->m_menuItemArchive);
        return lines;
    }

    // Options > "Archive...": keeping on, in `place` named by `text`.
    void ChooseArchivePlace(int place, const std::string& text) {
        ModalDriver driver([&](wxDialog* dialog) {
            auto* settings = dynamic_cast<CArchiveSettingsDialog*>(dialog);
            if (!settings) {
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            settings->m_checkKeep->SetValue(true);
            settings->m_radioPlace->SetSelection(place);
            (place == ARCHIVE_PLACE_SERVER ? settings->m_textServer : settings->m_textFile)
                ->SetValue(wxString::FromUTF8(text));
            Click(settings->m_buttonOk);
        });
        ChooseMenu(frame, frame->m_menuItemArchiveSettings);
    }

    // A label's text as one line: wrapping breaks it at spaces.
    static wxString Unwrapped(wxStaticText* label) {
        wxString text = label->GetLabelText();
        text.Replace("\n", " ");
        return text;
    }

    static void Select(CArchiveDialog* dialog, std::initializer_list<long> lines) {
        for (long l : lines)
            dialog->m_listRuns->SetItemState(l, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
};

TEST_F(ArchiveWindowTest, AKeptReadOpensOnTheResultPagesWithoutAReader) {
    const std::uint32_t start = sim->ReadBlock(0xFF);
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    EXPECT_EQ(frame->ArchiveMessage(), "");
    EXPECT_TRUE(std::filesystem::exists(folder + "/data/tmxmonitor/archive.sqlite"));
    const wxString liveReport = frame->m_textReport->GetValue();
    Click(frame->m_buttonGetMonitorGraphic);
    const wxString liveStart = frame->m_textGraphStartDate->GetValue();
    ASSERT_EQ(frame->m_plot->GetCurveCount(), 1u);
    const auto livePoints = frame->m_plot->GetCurve(0).GetPoints();

    Unplug();
    frame->m_textReport->Clear();
    frame->m_textGraphStartDate->Clear();
    frame->m_plot->DeleteAllCurves();

    const auto lines = ChooseInArchive([](CArchiveDialog* dialog) {
        EXPECT_FALSE(dialog->m_buttonCompare->IsEnabled());
        Select(dialog, {0});
        Click(dialog->m_buttonOpen);
    });
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 10u);  // the nine of `tmxctl archive list`, then the note
    EXPECT_EQ(lines[0][1],
              wxString(kest::monitor::DecodeTagIdentity(frame->LastReading()->image).uidText));
    EXPECT_EQ(lines[0][3], "1");    // reads
    EXPECT_EQ(lines[0][5], "240");  // samples
    EXPECT_EQ(lines[0][9], "");     // no note

    EXPECT_EQ(frame->m_notebook->GetSelection(), PAGE_MONITOR_RESULTS);
    EXPECT_EQ(frame->m_gaugeResults->GetValue(), 8);
    EXPECT_EQ(frame->m_textReport->GetValue(), liveReport);
    EXPECT_EQ(frame->m_textGraphStartDate->GetValue(), liveStart);
    EXPECT_EQ(liveStart, kest::monitor::FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"));
    ASSERT_EQ(frame->m_plot->GetCurveCount(), 1u);
    EXPECT_EQ(frame->m_plot->GetCurve(0).GetPoints(), livePoints);
    EXPECT_EQ(frame->m_labelXState->GetLabel(), "  Touched");
    EXPECT_EQ(frame->m_labelYDate->GetLabel(),
              kest::monitor::FormatSampleDate(start, 40, "   %d.%m.%Y %H:%M"));
}

// An opened stored read is shown as it was read, says so, and stays when its pages are
// selected, until the next tag operation.
TEST_F(ArchiveWindowTest, AStoredReadStaysOnItsPagesAndSaysWhatItIs) {
    const std::uint32_t start = sim->ReadBlock(0xFF);
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    EXPECT_FALSE(frame->m_panelStoredRead->IsShown());
    Unplug();
    // Opened an hour after it was read.
    frame->SetMonitorClock([] { return kPrintedAt + 3600; });
    ChooseInArchive([](CArchiveDialog* dialog) {
        Select(dialog, {0});
        Click(dialog->m_buttonOpen);
    });

    EXPECT_TRUE(frame->m_panelStoredRead->IsShown());
    EXPECT_EQ(frame->m_labelStoredRead->GetLabel(),
              wxString::FromUTF8("stored read of " +
                                 kest::monitor::FormatLocalTime(kPrintedAt, "%d.%m.%Y %H:%M:%S") +
                                 ", bench " + kest::archive::BenchName()));
    const wxString dateRow = kest::monitor::FormatLocalTime(
        kPrintedAt, "                     Date:\t%d. %b %Y, %H:%M:%S\n");
    EXPECT_NE(frame->m_textReport->GetValue().Find(dateRow), wxNOT_FOUND)
        << frame->m_textReport->GetValue().Left(200);
    EXPECT_TRUE(frame->m_buttonSaveReportPdf->IsEnabled());
    EXPECT_TRUE(frame->m_buttonSaveGraph->IsEnabled());

    // Selecting the pages leaves the read on them.
    const wxString startDate = kest::monitor::FormatSampleDate(start, 0, "%d.%m.%Y %H:%M");
    SelectPage(PAGE_GRAPH_TEMP);
    EXPECT_EQ(frame->m_textGraphStartDate->GetValue(), startDate);
    SelectPage(PAGE_TOUCH_EXTSENS);
    EXPECT_EQ(frame->m_textTouchStartDate->GetValue(), startDate);
    for (auto [led, state] : {std::pair{frame->m_ledX, frame->m_labelXState},
                              std::pair{frame->m_ledY, frame->m_labelYState}}) {
        EXPECT_EQ(led->GetColour(), *wxRED);
        EXPECT_EQ(state->GetLabel(), "  Touched");
    }

    // A tag operation (here without a reader) ends it: the pages follow their usual rules again.
    Click(frame->m_buttonGetMonitorStatus);
    EXPECT_FALSE(frame->m_panelStoredRead->IsShown());
    EXPECT_FALSE(frame->StoredReading());
    SelectPage(PAGE_GRAPH_TEMP);
    EXPECT_EQ(frame->m_textGraphStartDate->GetValue(), "");
    // The touch page keeps the verdicts of the last read it showed.
    SelectPage(PAGE_TOUCH_EXTSENS);
    EXPECT_EQ(frame->m_labelXState->GetLabel(), "  Touched");
}

// Every read of the whole tag is kept, whichever page's button made it.
TEST_F(ArchiveWindowTest, GraphAndTouchReadsAreKeptAsTheOthers) {
    auto now = std::make_shared<std::time_t>(kPrintedAt);
    frame->SetMonitorClock([now] { return *now += 60; });
    for (wxButton* button : {frame->m_buttonGetMonitorGraphic, frame->m_buttonGetTouchGraphic}) {
        Click(button);
        EXPECT_EQ(frame->ArchiveMessage(), "");
    }
    Unplug();
    const auto lines =
        ChooseInArchive([](CArchiveDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][3], "2");  // reads of the run
}

TEST_F(ArchiveWindowTest, SeveralRunsDrawOnOneGraphWithALegend) {
    // A read is known by its image, read time and bench: reads a minute apart.
    auto now = std::make_shared<std::time_t>(kPrintedAt);
    frame->SetMonitorClock([now] { return *now += 60; });
    const std::uint32_t start = sim->ReadBlock(0xFF);
    Click(frame->m_buttonGetMonitorResults);
    sim->WriteBlock(0xFF, start + 1440);  // the same tag, a run started a day later
    Click(frame->m_buttonGetMonitorResults);
    Click(frame->m_buttonGetMonitorResults);  // that run read again
    Unplug();

    const auto lines = ChooseInArchive([](CArchiveDialog* dialog) {
        EXPECT_EQ(dialog->m_listRuns->GetItemCount(), 2);
        // A person reads the headings; the machine names are tmxctl's and the JSON's.
        std::vector<wxString> headings;
        for (int c = 0; c < dialog->m_listRuns->GetColumnCount(); ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            dialog->m_listRuns->GetColumn(c, column);
            headings.push_back(column.GetText());
        }
        EXPECT_EQ(headings, (std::vector<wxString>{"Run", "UID", "Start date", "Reads", "Last read",
                                                   "Samples", wxString::FromUTF8("Min °C"),
                                                   wxString::FromUTF8("Max °C"), "Bench", "Note"}));
        // The filter narrows by UID; a UID no run has leaves nothing.
        dialog->m_textUid->SetValue("FFFFFFFF");
        EXPECT_EQ(dialog->m_listRuns->GetItemCount(), 0);
        dialog->m_textUid->SetValue("");
        Select(dialog, {0, 1});
        Click(dialog->m_buttonCompare);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][3], "2");  // the newest run first, read twice
    EXPECT_EQ(lines[1][3], "1");

    EXPECT_EQ(frame->m_notebook->GetSelection(), PAGE_GRAPH_TEMP);
    ASSERT_EQ(frame->m_plot->GetCurveCount(), 2u);
    EXPECT_TRUE(frame->m_plot->GetShowKey());
    EXPECT_EQ(frame->m_textGraphStartDate->GetValue(), "2 runs compared");
    // Said above the pages too; the key names the runs in their colours, "Temp = red" would not.
    EXPECT_TRUE(frame->m_panelStoredRead->IsShown());
    EXPECT_EQ(frame->m_labelStoredRead->GetLabel(), "2 runs compared");
    EXPECT_FALSE(frame->m_labelTempRed->IsShown());
    const wxString first = frame->m_plot->GetCurve(0).GetName();
    const wxString second = frame->m_plot->GetCurve(1).GetName();
    EXPECT_TRUE(first.Contains(kest::monitor::FormatSampleDate(start + 1440, 0, "%d.%m.%Y %H:%M")))
        << first;
    EXPECT_TRUE(second.Contains(kest::monitor::FormatSampleDate(start, 0, "%d.%m.%Y %H:%M")))
        << second;
    EXPECT_NE(frame->m_plot->GetCurve(0).GetPen().GetColour(),
              frame->m_plot->GetCurve(1).GetPen().GetColour());
    EXPECT_EQ(frame->m_plot->GetCurve(0).GetCount(), 240u);

    // A window that read nothing saves compared runs as a graph all the same.
    auto* later = new CMainFrame(nullptr);
    EXPECT_FALSE(later->m_buttonSaveGraph->IsEnabled());
    later->CompareReadings({*frame->LastReading(), *frame->LastReading()});
    EXPECT_TRUE(later->m_buttonSaveGraph->IsEnabled());
    EXPECT_FALSE(later->LastReading());
    later->Destroy();
}

// Runs compared after a stored read was opened: the line above the pages says what the page
// shows, the compared runs on the graph, the stored read on the others; one run drawn again
// brings "Temp = red" back.
TEST_F(ArchiveWindowTest, TheLineAboveThePagesSaysWhatThePageShows) {
    auto now = std::make_shared<std::time_t>(kPrintedAt);
    frame->SetMonitorClock([now] { return *now += 60; });
    const std::uint32_t start = sim->ReadBlock(0xFF);
    Click(frame->m_buttonGetMonitorResults);
    sim->WriteBlock(0xFF, start + 1440);
    Click(frame->m_buttonGetMonitorResults);
    Unplug();

    ChooseInArchive([](CArchiveDialog* dialog) {
        Select(dialog, {1});
        Click(dialog->m_buttonOpen);
    });
    const wxString stored = frame->m_labelStoredRead->GetLabel();
    EXPECT_TRUE(stored.StartsWith("stored read of ")) << stored;
    ChooseInArchive([](CArchiveDialog* dialog) {
        Select(dialog, {0, 1});
        Click(dialog->m_buttonCompare);
    });
    EXPECT_EQ(frame->m_labelStoredRead->GetLabel(), "2 runs compared");
    EXPECT_FALSE(frame->m_labelTempRed->IsShown());
    for (const int page : {PAGE_MONITOR_RESULTS, PAGE_TOUCH_EXTSENS}) {
        SelectPage(page);
        EXPECT_EQ(frame->m_labelStoredRead->GetLabel(), stored) << page;
    }
    SelectPage(PAGE_GRAPH_TEMP);
    EXPECT_EQ(frame->m_labelStoredRead->GetLabel(), "2 runs compared");

    ChooseInArchive([](CArchiveDialog* dialog) {
        Select(dialog, {0});
        Click(dialog->m_buttonOpen);
    });
    SelectPage(PAGE_GRAPH_TEMP);
    EXPECT_EQ(frame->m_plot->GetCurveCount(), 1u);
    EXPECT_TRUE(frame->m_labelTempRed->IsShown());
    EXPECT_TRUE(frame->m_labelStoredRead->GetLabel().StartsWith("stored read of "));
}

// The list's last column is the note kept with the run's latest read (given with
// `tmxctl read --note`, here straight through the archive).
TEST_F(ArchiveWindowTest, TheListShowsTheNoteOfTheLatestRead) {
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    const auto opened = frame->OpenedArchive();
    ASSERT_TRUE(opened) << opened.error();
    kest::archive::Archive* store = *opened;
    kest::monitor::TagReading noted = *frame->LastReading();
    noted.readTime += 60;
    noted.note = "oven 3, second batch";
    ASSERT_EQ(store->Append(noted, "bench-a", "1.0")->status, kest::archive::AppendStatus::Stored);

    const auto lines =
        ChooseInArchive([](CArchiveDialog* dialog) { Click(dialog->m_buttonClose); });
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 10u);
    EXPECT_EQ(lines[0][3], "2");
    EXPECT_EQ(lines[0][9], "oven 3, second batch");
}

// An archive the window may not write stops a kept read before the tag is read, and says
// why. Root may write anything, so the file is made immutable.
TEST_F(ArchiveWindowTest, AnArchiveThatCannotBeWrittenStopsTheReadBeforeTheTag) {
    const std::string path = folder + "/data/tmxmonitor/archive.sqlite";
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    const std::int64_t firstRead = frame->LastReading()->readTime;
    auto* later = new CMainFrame(nullptr);
    struct Immutable {
        std::string path;
        bool made = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
        ~Immutable() {
            if (made) std::system(("chattr -i '" + path + "'").c_str());
        }
    } immutable{path};
    if (!immutable.made) {
        later->Destroy();
        GTEST_SKIP() << "chattr +i does not work here";
    }
    // A window of its own: this one's archive was opened before the file was locked. The
    // refusal comes before any talk to a reader.
    for (wxButton* button : {later->m_buttonGetMonitorResults, later->m_buttonReadMonitorData}) {
        Click(button);
        EXPECT_FALSE(later->LastReading());
        EXPECT_EQ(later->ArchiveMessage(), "The tag was not read: the archive cannot keep it (" +
                                               path +
                                               ": cannot be written: Operation not "
                                               "permitted).");
        EXPECT_EQ(later->m_statusBar->GetStatusText(1),
                  wxString::FromUTF8(later->ArchiveMessage()));
    }
    later->Destroy();
    EXPECT_EQ(frame->LastReading()->readTime, firstRead);
}

// With the PostgreSQL server away the window lists the runs kept on this bench, says so, and
// sends the waiting reads once the server is back; the status line's warning is whole in its
// tooltip and goes when the reads are sent or the archive is switched.
TEST_F(ArchiveWindowTest, WithTheServerAwayTheBenchsRunsAreListedAndSentLater) {
    kest::test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    const std::string connection = server.NewDatabase();
    ChooseArchivePlace(ARCHIVE_PLACE_SERVER, connection);
    const std::string name =
        kest::archive::DisplayName(kest::archive::ParseArchiveSetting(connection));
    auto now = std::make_shared<std::time_t>(kPrintedAt);
    frame->SetMonitorClock([now] { return *now += 60; });

    ASSERT_TRUE(server.Stop()) << server.Error();
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    const std::int64_t readTime = frame->LastReading()->readTime;
    const std::string warning = frame->ArchiveMessage();
    EXPECT_NE(warning.find("not reached"), std::string::npos) << warning;
    EXPECT_NE(warning.find("kept on this bench, unsent (1 waiting)"), std::string::npos) << warning;
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), wxString::FromUTF8(warning));
    EXPECT_EQ(frame->m_statusBar->GetToolTipText(), wxString::FromUTF8(warning));

    // The bench's run, with the note; it opens as any stored run.
    auto lines = ChooseInArchive([&](CArchiveDialog* dialog) {
        EXPECT_TRUE(dialog->ListsBenchFile());
        EXPECT_EQ(Unwrapped(dialog->m_labelStore),
                  wxString::FromUTF8("The server " + name +
                                     " is not reached: the runs kept on this bench are shown; "
                                     "1 read waits to be sent."));
        EXPECT_TRUE(dialog->m_buttonSend->IsEnabled());
        Select(dialog, {0});
        Click(dialog->m_buttonOpen);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][3], "1");
    ASSERT_TRUE(frame->StoredReading());
    EXPECT_EQ(frame->StoredReading()->readTime, readTime);
    EXPECT_EQ(frame->m_notebook->GetSelection(), PAGE_MONITOR_RESULTS);

    // A send while the server is away says why; once it is back the read goes and the list
    // is the server's.
    lines = ChooseInArchive([&](CArchiveDialog* dialog) {
        Click(dialog->m_buttonSend);
        EXPECT_FALSE(dialog->SentWaiting());
        EXPECT_TRUE(dialog->ListsBenchFile());
        EXPECT_TRUE(Unwrapped(dialog->m_labelStore).StartsWith(wxString::FromUTF8(name + ": ")))
            << Unwrapped(dialog->m_labelStore);
        EXPECT_TRUE(dialog->m_buttonSend->IsEnabled());

        ASSERT_TRUE(server.Start()) << server.Error();
        Click(dialog->m_buttonSend);
        EXPECT_TRUE(dialog->SentWaiting());
        EXPECT_FALSE(dialog->ListsBenchFile());
        EXPECT_EQ(Unwrapped(dialog->m_labelStore), wxString::FromUTF8("1 sent, 0 waiting " + name));
        EXPECT_FALSE(dialog->m_buttonSend->IsEnabled());
        EXPECT_EQ(dialog->m_listRuns->GetItemCount(), 1);
        EXPECT_EQ(dialog->m_listRuns->GetItemText(0, 3), "1");
        Click(dialog->m_buttonClose);
    });
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), wxGetOsDescription());
    EXPECT_EQ(frame->m_statusBar->GetToolTipText(), "");
    const std::vector<kest::archive::RunRow> rows = ArchivedRuns();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].lastRead, readTime);

    // Away again: the warning stays until the archive is switched to a file.
    ASSERT_TRUE(server.Stop()) << server.Error();
    Click(frame->m_buttonGetMonitorResults);
    EXPECT_NE(frame->ArchiveMessage().find("unsent (1 waiting)"), std::string::npos)
        << frame->ArchiveMessage();
    EXPECT_EQ(frame->m_statusBar->GetToolTipText(), wxString::FromUTF8(frame->ArchiveMessage()));
    ChooseArchivePlace(ARCHIVE_PLACE_FILE, folder + "/other.sqlite");
    EXPECT_EQ(frame->ArchiveMessage(), "");
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), wxGetOsDescription());
    EXPECT_EQ(frame->m_statusBar->GetToolTipText(), "");
    const auto switched = frame->OpenedArchive();
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_EQ((*switched)->Name(), folder + "/other.sqlite");
}

TEST_F(ArchiveWindowTest, AFrozenServerCostsAReadTenSecondsAtMostAndTheWindowAnswers) {
    kest::test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    ChooseArchivePlace(ARCHIVE_PLACE_SERVER, server.NewDatabase());
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_EQ(frame->ArchiveMessage(), "");

    // The server's processes stop without closing anything: the open connection goes quiet.
    ASSERT_TRUE(server.Freeze()) << server.Error();
    kest::test::LatenessProbe probe;
    const auto start = std::chrono::steady_clock::now();
    kest::test::Press(frame->m_buttonGetMonitorResults);
    EXPECT_TRUE(PumpUntil([&] { return !frame->IsOperationRunning(); }, 30000));
    const double took = kest::test::MillisSince(start);
    server.Thaw();
    std::printf("[ measured ] read with the server frozen: %.0f ms; longest unanswered: %.0f ms\n",
                took, probe.WorstMs());
    EXPECT_LT(took, 12000) << "the read hung on the frozen server";
    EXPECT_LT(probe.WorstMs(), 250);
    ASSERT_TRUE(frame->LastReading());
    EXPECT_NE(frame->ArchiveMessage().find("unsent (1 waiting)"), std::string::npos)
        << frame->ArchiveMessage();
}

TEST_F(ArchiveWindowTest, SwitchedOffInItsDialogAReadIsNotKept) {
    ModalDriver driver([&](wxDialog* dialog) {
        auto* settings = dynamic_cast<CArchiveSettingsDialog*>(dialog);
        if (!settings) {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        EXPECT_TRUE(settings->m_checkKeep->GetValue());
        EXPECT_EQ(settings->m_radioPlace->GetSelection(), ARCHIVE_PLACE_FILE);
        Click(settings->m_checkKeep);
        EXPECT_FALSE(settings->m_textFile->IsEnabled());
        Click(settings->m_buttonOk);
    });
    ChooseMenu(frame, frame->m_menuItemArchiveSettings);
    EXPECT_EQ(LoadProgramSettings(ProgramSettingsPath()).archiveOn, std::optional<bool>(false));

    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->LastReading());
    EXPECT_FALSE(std::filesystem::exists(folder + "/data/tmxmonitor/archive.sqlite"));
    // A window opened later keeps the choice.
    auto* later = new CMainFrame(nullptr);
    const auto off = later->OpenedArchive();
    ASSERT_FALSE(off);
    EXPECT_NE(off.error().find("off"), std::string::npos) << off.error();
    later->Destroy();
}

// "Calibration" and "Start Monitor" erase the tag's run: with the run not in the archive they
// ask first. "Leave Tag" (No), like Escape or the close box, leaves the tag as it was; "Read
// First" (Yes) keeps the run in the archive and goes on; a tag without samples is not asked
// about.
TEST_F(ArchiveWindowTest, AnEraseOfARunTheArchiveLacksIsAskedFirst) {
    frame->SetMonitorDelay([](unsigned) {});
    SelectPage(PAGE_SENSOR_MONITOR);
    const auto memory = sim->Memory();
    struct Case {
        wxButton* button;
        int answer;
        const char* caption;
    };
    for (const Case& c : {Case{frame->m_buttonCalibration, wxID_NO, "Calibration"},
                          Case{frame->m_buttonStartMonitor, wxID_CANCEL, "Start Monitor"}}) {
        SCOPED_TRACE(c.caption);
        kest::test::AnswerMessageBoxes answers(c.answer);
        Click(c.button);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_TRUE(answers.asked[0].StartsWith(wxString(c.caption) +
                                                "|The tag E03E0A5C7B3D9F21 holds 242 samples "
                                                "of a run that is not in the archive."))
            << answers.asked[0];
        EXPECT_EQ(frame->m_textMonitorStatus->GetValue(),
                  wxString(c.caption) + " - not run: the tag keeps its run");
        EXPECT_EQ(sim->Memory(), memory) << "the tag keeps its run";
    }

    {
        kest::test::AnswerMessageBoxes answers(wxID_YES);
        Click(frame->m_buttonCalibration);
        EXPECT_EQ(answers.asked.size(), 1u);
    }
    EXPECT_EQ(frame->m_textMonitorStatus->GetValue(), "Calibration completed successfully");
    EXPECT_EQ(sim->ReadBlock(0x10), 0u);
    const std::vector<kest::archive::RunRow> rows = ArchivedRuns();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].samples, 240);

    // Nothing left to lose: no question.
    kest::test::AnswerMessageBoxes answers(wxID_NO);
    Click(frame->m_buttonStartMonitor);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(frame->m_textMonitorStatus->GetValue(), "Logging Started ...");
}

}  // namespace
