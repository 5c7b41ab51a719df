// Saves a picture of every notebook page and every dialog and window of
// tmxmonitor as PNG files, under the X display in DISPLAY, with the simulated
// reader on COM3 so the connect dialog and the console show real traffic; and
// the logged run's report (PDF, and its first page as PNG) and graph (PNG, SVG).
//
//   app_screenshots <folder>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "WindowTestSupport.h"
#include "app/CArchiveDialog.h"
#include "app/CConnectDialog.h"
#include "app/CConsole.h"
#include "app/CMainFrame.h"
#include "render/PlotFiles.h"
#include "render/RunReportPdf.h"
#include "render/TemperaturePlot.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::ChooseMenu;
using kest::test::Click;
using kest::test::ClickTool;
using kest::test::ComMapping;
using kest::test::ModalDriver;
using kest::test::PumpUntil;

namespace {

wxString g_folder;
int g_failures = 0;

// Lets the windows paint.
void Settle() {
    PumpUntil([] { return false; }, 400);
}

// Reads the screen with ImageMagick's import: the toolkit's own screen reading
// does not include the contents of the windows on top of the root window.
void Capture(wxWindow* window, const char* name) {
    window->Raise();
    const wxRect rect = window->GetScreenRect();
    // Without a window manager the window under the pointer is the active one. Its
    // bottom-left corner (the status line, a dialog's border) shows no tooltip.
    wxUIActionSimulator().MouseMove(rect.GetBottomLeft() + wxPoint(2, -2));
    window->Refresh();
    window->Update();
    Settle();
    const wxString path = wxFileName(g_folder, wxString(name) + ".png").GetFullPath();
    const wxString crop = wxString::Format("%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    const wxString command = "import -window root -crop " + crop + " +repage \"" + path + "\"";
    if (wxExecute(command, wxEXEC_SYNC) == 0) {
        std::printf("%s\n", static_cast<const char*>(path.utf8_str()));
    } else {
        std::fprintf(stderr, "could not save %s (is ImageMagick installed?)\n",
                     static_cast<const char*>(path.utf8_str()));
        ++g_failures;
    }
}

// The logged run as the files tmxctl and the window save: the run report, its first page
// as a picture (poppler's pdftoppm), and the graph as PNG and SVG.
void SaveFile(const char* name, const std::string& bytes) {
    const wxString path = wxFileName(g_folder, name).GetFullPath();
    std::FILE* file = std::fopen(path.utf8_str(), "wb");
    const bool ok =
        file && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file) std::fclose(file);
    if (ok) {
        std::printf("%s\n", static_cast<const char*>(path.utf8_str()));
    } else {
        std::fprintf(stderr, "could not save %s\n", static_cast<const char*>(path.utf8_str()));
        ++g_failures;
    }
}

void SavePictures(const kest::monitor::TagReading& reading) {
    SaveFile("logged-run.pdf", kest::render::RunReportPdf(reading).value_or(""));
    const kest::render::Plot graph = kest::render::TemperaturePlot(reading);
    SaveFile(
        "logged-graph.png",
        kest::render::PlotPicture(graph, 1200, 600, kest::render::PictureFormat::Png).value_or(""));
    SaveFile(
        "logged-graph.svg",
        kest::render::PlotPicture(graph, 1200, 600, kest::render::PictureFormat::Svg).value_or(""));
    const wxString root = wxFileName(g_folder, "logged-run-page1").GetFullPath();
    const wxString pdf = wxFileName(g_folder, "logged-run.pdf").GetFullPath();
    if (wxExecute("pdftoppm -png -singlefile -r 96 -f 1 -l 1 \"" + pdf + "\" \"" + root + "\"",
                  wxEXEC_SYNC) == 0) {
        std::printf("%s.png\n", static_cast<const char*>(root.utf8_str()));
    } else {
        std::fprintf(stderr, "could not render page 1 of %s (is poppler-utils installed?)\n",
                     static_cast<const char*>(pdf.utf8_str()));
        ++g_failures;
    }
}

// Opens a dialog through `open` and captures it at each step of `script`.
void CaptureDialog(const std::function<void()>& open, const ModalDriver::Script& script) {
    ModalDriver driver(script, 60000, wxID_CLOSE);
    open();
}

// The archive window of a PostgreSQL archive whose server is away, with a read waiting on
// the bench. Skipped, with the reason, where no server can be started.
void CaptureServerAway(wxWindow* parent, const kest::monitor::TagReading& reading) {
    kest::test::PostgresServer server;
    if (!server.Ready() || !server.Stop()) {
        std::fprintf(stderr, "archive-server-away.png skipped: no PostgreSQL server (%s)\n",
                     server.Error().c_str());
        return;
    }
    char pattern[] = "/tmp/kest-shots-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::fprintf(stderr, "archive-server-away.png skipped: no scratch folder\n");
        return;
    }
    kest::archive::ArchiveSettings settings;
    settings.kind = kest::archive::ArchiveKind::Postgres;
    settings.location = server.Connection("archive");
    settings.localPath = std::string(pattern) + "/archive.sqlite";
    std::string error;
    {
        auto opened = kest::archive::OpenArchive(settings);
        std::unique_ptr<kest::archive::Archive> store = opened ? std::move(*opened) : nullptr;
        const auto kept = store
                              ? store->Append(reading, kest::archive::BenchName(), "1.0")
                              : kest::archive::Result<kest::archive::Appended>(
                                    kest::archive::Fail(kest::archive::Fault::Local, "not opened"));
        if (kept && kept->status == kest::archive::AppendStatus::KeptUnsent) {
            CaptureDialog(
                [&] {
                    // The archive answered at once, as the window's worker answers it later.
                    struct AtOnce : kest::ui::ArchiveTasks {
                        kest::archive::Archive* store;
                        void ListRuns(std::function<void(kest::ui::ArchiveListing)> then) override {
                            then(CArchiveDialog::List(store, {}));
                        }
                        void SendWaiting(
                            std::function<void(bool, kest::ui::ArchiveListing)> then) override {
                            then(false, CArchiveDialog::List(store, {}));
                        }
                    } tasks;
                    tasks.store = store.get();
                    CArchiveDialog dialog(parent, tasks);
                    dialog.ShowModal();
                },
                [&](wxDialog* dialog) {
                    Capture(dialog, "archive-server-away");
                    dialog->EndModal(wxID_CANCEL);
                });
        } else {
            std::fprintf(stderr, "could not keep a read to wait on the bench: %s\n", error.c_str());
            ++g_failures;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

void ScanToEnd(CConnectDialog& dialog) {
    Click(dialog.m_buttonScan);
    PumpUntil([&] { return !dialog.IsSearching(); }, 60000);
}

int Run() {
    kest::sim::Simulator sim;
    if (const kest::Status started = sim.Start(); !started) {
        std::fprintf(stderr, "simulator: %s\n", started.error().c_str());
        return 1;
    }
    ComMapping com;
    com.MapAllAway();
    com.Map(3, sim.DevicePath());

    auto* frame = new CMainFrame(nullptr);
    frame->Show();
    Settle();

    // The connect dialog: ready, then found on COM3; OK connects.
    CaptureDialog([&] { ClickTool(frame->m_toolBar, ID_TOOL_CONNECT); },
                  [&](wxDialog* d) {
                      auto& dialog = *dynamic_cast<CConnectDialog*>(d);
                      Capture(&dialog, "connect-ready");
                      ScanToEnd(dialog);
                      Capture(&dialog, "connect-found");
                      Click(dialog.m_buttonOk);
                  });

    const char* pages[] = {"page1-tag-inventory", "page2-sensor-monitor", "page3-monitor-results",
                           "page4-graph-temp", "page5-touch-extsens"};
    for (int page = 0; page < PAGE_COUNT; ++page) {
        frame->m_notebook->SetSelection(page);
        Capture(frame, pages[page]);
    }

    // A finished run on the tag: its report, graph and touch view.
    sim.Control("preset logged");
    const struct {
        int page;
        wxWindow* button;
        const char* name;
    } results[] = {
        {PAGE_MONITOR_RESULTS, frame->m_buttonGetMonitorResults, "page3-monitor-results-logged"},
        {PAGE_GRAPH_TEMP, frame->m_buttonGetMonitorGraphic, "page4-graph-temp-logged"},
        {PAGE_TOUCH_EXTSENS, frame->m_buttonGetTouchGraphic, "page5-touch-extsens-logged"},
    };
    for (const auto& r : results) {
        frame->m_notebook->SetSelection(r.page);
        Click(r.button);
        // The report from its registers on, where the degree signs are.
        if (r.page == PAGE_MONITOR_RESULTS) {
            Settle();  // laid out first, or the text cannot scroll
            frame->m_textReport->ShowPosition(frame->m_textReport->GetLastPosition());
            Settle();
            frame->m_textReport->ShowPosition(frame->m_textReport->GetValue().Find("Mon Size"));
        }
        Capture(frame, r.name);
    }
    SavePictures(*frame->LastReading());

    // The archive: every read above was kept. A second run of the tag, both listed, then
    // compared on one graph; and where the archive is.
    sim.WriteBlock(0xFF, sim.ReadBlock(0xFF) + 1440);
    frame->m_notebook->SetSelection(PAGE_MONITOR_RESULTS);
    Click(frame->m_buttonGetMonitorResults);
    CaptureDialog([&] { ChooseMenu(frame, frame->m_menuItemArchive); },
                  [&](wxDialog* d) {
                      auto& dialog = *dynamic_cast<CArchiveDialog*>(d);
                      for (long l = 0; l < dialog.m_listRuns->GetItemCount(); ++l)
                          dialog.m_listRuns->SetItemState(l, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
                      Capture(&dialog, "archive");
                      Click(dialog.m_buttonCompare);
                  });
    Capture(frame, "page4-graph-temp-compared");
    // One stored read opened: the line above the pages says which; the touch page keeps it.
    CaptureDialog([&] { ChooseMenu(frame, frame->m_menuItemArchive); },
                  [&](wxDialog* d) {
                      auto& dialog = *dynamic_cast<CArchiveDialog*>(d);
                      dialog.m_listRuns->SetItemState(1, wxLIST_STATE_SELECTED,
                                                      wxLIST_STATE_SELECTED);
                      Click(dialog.m_buttonOpen);
                  });
    Capture(frame, "page3-monitor-results-stored");
    frame->m_notebook->SetSelection(PAGE_TOUCH_EXTSENS);
    Capture(frame, "page5-touch-extsens-stored");
    CaptureServerAway(frame, *frame->LastReading());
    // Smaller than its controls need, a page scrolls.
    const wxSize normalSize = frame->GetSize();
    const wxSize leastSize = frame->GetMinSize();
    frame->SetMinSize(wxSize(520, 380));
    frame->SetSize(wxSize(520, 380));
    frame->m_notebook->SetSelection(PAGE_SENSOR_MONITOR);
    Capture(frame, "page2-sensor-monitor-small");
    frame->SetMinSize(leastSize);
    frame->SetSize(normalSize);

    // An outband run started from the page (limits 30 and 10 C): warm, in band, cold, in band,
    // warm again. The tag keeps only the excursions; the graph breaks at the gaps between them.
    frame->SetMonitorDelay([](unsigned) {});
    sim.WriteBlock(0x1B, (1968u << 16) | 2148u);  // calibrated: no question about the sensors
    frame->m_notebook->SetSelection(PAGE_SENSOR_MONITOR);
    if (!frame->m_checkTemperature->GetValue()) Click(frame->m_checkTemperature);
    if (frame->m_checkTouchSensors->GetValue()) Click(frame->m_checkTouchSensors);
    frame->m_radioLogMode->SetSelection(1);
    wxCommandEvent outband(wxEVT_RADIOBOX, frame->m_radioLogMode->GetId());
    outband.SetEventObject(frame->m_radioLogMode);
    outband.SetInt(1);
    frame->m_radioLogMode->ProcessWindowEvent(outband);
    frame->m_textStartupTime->ChangeValue("0");
    frame->m_textLogInterval->ChangeValue("1");
    frame->m_textLimitHigh->ChangeValue("30.0");
    frame->m_textLimitLow->ChangeValue("10.0");
    sim.Control("temp 35");
    {
        // The run the tag holds is in the archive (read above); should it not be, keep it.
        kest::test::AnswerMessageBoxes readFirst(wxID_YES);
        Click(frame->m_buttonStartMonitor);
    }
    for (const auto& [celsius, minutes] : {std::pair<const char*, int>{"35", 12},
                                           {"20", 40},
                                           {"4", 15},
                                           {"20", 30},
                                           {"33.5", 10},
                                           {"20", 20}}) {
        sim.Control(std::string("temp ") + celsius);
        sim.AdvanceMinutes(minutes);
    }
    Click(frame->m_buttonStopMonitor);
    frame->m_notebook->SetSelection(PAGE_GRAPH_TEMP);
    Click(frame->m_buttonGetMonitorGraphic);
    Capture(frame, "page4-graph-temp-outband");

    // A read waiting on a silent reader: the bar below the pages with its step and Cancel.
    sim.Control("fault silence 1000");
    kest::test::Press(frame->m_buttonGetMonitorGraphic);
    Settle();
    Capture(frame, "operation-running");
    Click(frame->m_buttonCancel);
    sim.Control("fault clear");
    frame->SetMonitorDelay(nullptr);
    CaptureDialog([&] { ChooseMenu(frame, frame->m_menuItemPorts); },
                  [&](wxDialog* dialog) {
                      Capture(dialog, "ports");
                      dialog->EndModal(wxID_CANCEL);
                  });
    CaptureDialog([&] { ChooseMenu(frame, frame->m_menuItemArchiveSettings); },
                  [&](wxDialog* dialog) {
                      Capture(dialog, "archive-settings");
                      dialog->EndModal(wxID_CANCEL);
                  });
    frame->m_notebook->SetSelection(PAGE_TAG_INVENTORY);

    frame->ShowConsole(true);
    frame->Console().SetPosition(frame->GetPosition() + wxPoint(40, 40));
    Capture(&frame->Console(), "console");
    frame->ShowConsole(false);

    CaptureDialog([&] { ChooseMenu(frame, frame->m_menuItemAbout); },
                  [&](wxDialog* dialog) {
                      Capture(dialog, "about");
                      dialog->Close();
                  });
    CaptureDialog([&] { ChooseMenu(frame, frame->m_menuItemHistory); },
                  [&](wxDialog* dialog) {
                      Capture(dialog, "history");
                      dialog->Close();
                  });

    // Disconnect, then a search with no reader anywhere.
    ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
    com.MapAllAway();
    CaptureDialog([&] { ClickTool(frame->m_toolBar, ID_TOOL_CONNECT); },
                  [&](wxDialog* d) {
                      auto& dialog = *dynamic_cast<CConnectDialog*>(d);
                      ScanToEnd(dialog);
                      Capture(&dialog, "connect-not-found");
                      dialog.Close();
                  });

    wxWeakRef<wxFrame> alive(frame);
    frame->Close(true);
    PumpUntil([&] { return !alive; }, 10000);
    return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_folder = wxString::FromUTF8(argv[1]);
    return kest::test::RunWithToolkit(argv[0], [&]() {
        if (wxFileName::Mkdir(g_folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) return Run();
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    });
}
