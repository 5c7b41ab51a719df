#include "app/CMainFrame.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>
#include <ctime>

#include "app/AppInfo.h"
#include "app/CAboutDialog.h"
#include "app/CArchiveDialog.h"
#include "app/CArchiveSettingsDialog.h"
#include "app/CConnectDialog.h"
#include "app/CConsole.h"
#include "app/CHistoryDialog.h"
#include "app/CPortsDialog.h"
#include "app/MainFrameMonitorView.h"
#include "monitor/Calibration.h"
#include "monitor/ConfigPage.h"
#include "monitor/Inventory.h"
#include "monitor/MonitorControl.h"
#include "render/RunCurves.h"
#include "monitor/Presets.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/ResultsOperations.h"
#include "monitor/RunGuard.h"
#include "monitor/Sequence.h"
#include "monitor/model/TextFormat.h"
#include "reader/CReader.h"
#include "render/SavePictures.h"
#include "render/TemperaturePlot.h"
#include "reader/DeviceWatch.h"
#include "reader/PortCheck.h"
#include "resources/Resources.h"

namespace kest::ui {

using reader::CReader;

namespace {
// The line above the pages: `text`, hidden when there is none.
void ShowBanner(wxMainFrame& frame, const std::string& text) {
    frame.m_labelStoredRead->SetLabel(wxString::FromUTF8(text));
    frame.m_panelStoredRead->Show(!text.empty());
    frame.Layout();
}

// While "Graph Temp" shows compared runs: the line says so there; elsewhere it names the stored
// read the other pages show, or nothing.
void ShowComparedBanner(wxMainFrame& frame, const std::optional<monitor::TagReading>& stored,
                        std::size_t runs) {
    if (frame.m_notebook->GetSelection() == PAGE_GRAPH_TEMP)
        ShowBanner(frame, std::to_string(runs) + " runs compared");
    else
        ShowBanner(frame, stored ? monitor::StoredReadText(*stored) : std::string());
}

}  // namespace

CMainFrame::CMainFrame(wxWindow* parent)
    : wxMainFrame(parent),
      m_monitorView(std::make_unique<MainFrameMonitorView>(*this)),
      m_settingsPath(ProgramSettingsPath()),
      m_settings(LoadProgramSettings(m_settingsPath)) {
    SetIcon(resources::ResourceIcon("APPICON"));
    SetTitle(wxString::FromUTF8(MainWindowTitle()));
    m_statusBar->SetStatusText(wxGetOsDescription(), 1);

    // No read yet: nothing to judge, so no verdict and the LEDs off.
    ShowTouchSensor(monitor::TouchSensor::X, monitor::NoTouchData());
    ShowTouchSensor(monitor::TouchSensor::Y, monitor::NoTouchData());

    // The console first: the reader logs into it from its first exchange on.
    m_console = new CConsole(this);
    m_reader = std::make_unique<CReader>(m_console);
    m_reader->SetScanShowsDevice(true);
    m_deviceWatch = std::make_unique<reader::DeviceWatch>();

    m_textMonitorStatus->SetValue(wxEmptyString);
    ShowConnected(false);
    ShowConsole(false);

    m_buttonGetMonitorResults->Enable();
    m_checkTouchSensors->SetValue(true);
}

CMainFrame::~CMainFrame() {
    // No word of the device may arrive for a window that is going.
    m_deviceWatch->Stop();
    // The reader says goodbye ("1000") into a console that still exists.
    m_reader->Disconnect();
    m_reader.reset();
    delete m_console;
    m_console = nullptr;
}

monitor::MonitorView& CMainFrame::MonitorPages() { return *m_monitorView; }

monitor::MonitorSession CMainFrame::Session() {
    return monitor::MonitorSession{*m_reader,        m_tagMemory, m_monitorState, *m_monitorView,
                                   m_connected != 0, m_delay,     m_now};
}

void CMainFrame::ShowConnected(bool on) {
    m_menuItemConnect->Check(on);
    m_toolBar->ToggleTool(ID_TOOL_CONNECT, on);
    m_toolBar->SetToolNormalBitmap(
        ID_TOOL_CONNECT, resources::ResourceBitmap(on ? "ICO_CONNECT_ON" : "ICO_CONNECT_OFF", 32));
    m_statusBar->SetStatusText(wxString::FromAscii(m_reader->GetReaderName().c_str()), 0);
    m_buttonReaderDefault->Enable(on);
    m_buttonInventory->Enable(on);
    m_connected = on ? 1 : 0;
}

void CMainFrame::ShowConsole(bool on) {
    m_menuItemConsole->Check(on);
    m_toolBar->ToggleTool(ID_TOOL_CONSOLE, on);
    m_toolBar->SetToolNormalBitmap(
        ID_TOOL_CONSOLE, resources::ResourceBitmap(on ? "ICO_CONSOLE_ON" : "ICO_CONSOLE_OFF", 32));
    m_console->Show(on);
}

void CMainFrame::OnConnectReader(wxCommandEvent&) {
    // The person decides now: an unplugged reader is no longer waited for.
    StopWatchingDevice();
    if (m_reader->IsConnected()) {
        m_reader->Disconnect();
        ShowConnected(false);
        return;
    }
    int result = wxID_CLOSE;
    {
        CConnectDialog dialog(this, m_reader.get());
        result = dialog.ShowModal();
    }
    ShowConnected(result == wxID_OK);
    if (result == wxID_OK) WatchConnectedDevice();
}

void CMainFrame::WatchConnectedDevice() {
    m_watchedPort = m_reader->GetPortNumber();
    if (m_watchedPort == 0) return;  // a network module has no device to watch
    m_watchedDevice = reader::ComDevicePath(m_watchedPort);
    m_deviceWatch->Start(m_watchedDevice, [this](bool present) {
        CallAfter([this, present] { OnDevicePresence(present); });
    });
}

void CMainFrame::StopWatchingDevice() {
    m_deviceWatch->Stop();
    m_readerUnplugged = false;
}

void CMainFrame::OnDevicePresence(bool present) {
    if (IsBeingDeleted() || !m_deviceWatch->IsWatching()) return;
    const std::string port = "COM" + std::to_string(m_watchedPort) + " (" + m_watchedDevice + ")\n";
    if (!present && m_reader->IsConnected()) {
        // Nothing is sent: nobody would answer, and waiting for it would cost the time-out.
        m_console->Log(("Reader disconnected: " + port).c_str());
        m_reader->DropLink();
        ShowConnected(false);
        m_readerUnplugged = true;
    } else if (present && m_readerUnplugged && !m_reader->IsConnected()) {
        if (!m_reader->Scan(m_watchedPort)) return;  // not answering yet: wait for the next change
        m_readerUnplugged = false;
        ShowConnected(true);
        m_console->Log(("Reader reconnected: " + port).c_str());
    }
}

void CMainFrame::OnReaderConsole(wxCommandEvent& event) { ShowConsole(event.IsChecked()); }

void CMainFrame::OnAbout(wxCommandEvent&) {
    CAboutDialog dialog(this);
    dialog.ShowModal();
}

void CMainFrame::OnPorts(wxCommandEvent&) {
    CPortsDialog dialog(this);
    dialog.ShowModal();
}

void CMainFrame::OnHistory(wxCommandEvent&) {
    CHistoryDialog dialog(this);
    dialog.ShowModal();
}

void CMainFrame::OnPageChanged(wxBookCtrlEvent& event) {
    // Each page's action belongs to the feature that owns the page.
    switch (m_notebook->GetSelection()) {
        case PAGE_TAG_INVENTORY:
            monitor::ResetInventoryPage(*m_monitorView);
            break;
        case PAGE_SENSOR_MONITOR:
            monitor::SensorMonitorPageShown(*m_monitorView, m_monitorState, m_tagMemory);
            break;
        case PAGE_MONITOR_RESULTS:
            m_gaugeResults->SetValue(0);
            break;
        case PAGE_GRAPH_TEMP:
            // A stored read or compared runs stay as they were opened.
            if (!m_storedRead && !m_graphCompared) m_textGraphStartDate->SetValue(wxEmptyString);
            break;
        case PAGE_TOUCH_EXTSENS:
            // Every read shows its verdicts here; before the first the page invites one.
            if (m_reader && !m_reading) {
                monitor::MonitorSession session = Session();
                monitor::ResultsSession results{session, *this};
                monitor::ResetTouchView(results);
            }
            break;
        default:
            break;
    }
    // Compared runs are on "Graph Temp" only: the other pages say what they show.
    if (m_graphCompared) ShowComparedBanner(*this, m_storedRead, m_plot->GetCurveCount());
    event.Skip();
}

void CMainFrame::OnExit(wxCommandEvent&) { Destroy(); }

void CMainFrame::OnClose(wxCloseEvent&) { Destroy(); }

// Tag operations block the window until they end; each shows its progress and
// its result on the page it belongs to.
void CMainFrame::OnTagInventory(wxCommandEvent&) {
    EndStoredRead();
    monitor::MonitorSession session = Session();
    monitor::RunInventory(session);
}

void CMainFrame::OnReaderDefault(wxCommandEvent&) {
    EndStoredRead();
    monitor::MonitorSession session = Session();
    monitor::RunReaderDefault(session);
}

void CMainFrame::OnGetMonitorStatus(wxCommandEvent&) {
    EndStoredRead();
    monitor::MonitorSession session = Session();
    monitor::GetMonitorStatus(session);
    EnablePictures();
}

void CMainFrame::OnTouchSensorsCheck(wxCommandEvent&) {
    monitor::ConfigChoiceChanged(*m_monitorView);
}

void CMainFrame::OnTemperatureCheck(wxCommandEvent&) {
    monitor::ConfigChoiceChanged(*m_monitorView);
}

void CMainFrame::OnLogModeSelect(wxCommandEvent&) { monitor::ConfigChoiceChanged(*m_monitorView); }

void CMainFrame::OnSettingFocus(wxFocusEvent& event) {
    // Focus moves while the window is torn down too; the pages are gone then.
    if (!IsBeingDeleted()) monitor::SettingFocusChanged(*m_monitorView, m_monitorState);
    // The native control needs the focus event too.
    event.Skip();
}

// The page's settings are taken once, before the operation starts: as normalised for what
// the tag is sent, as typed for a preset.
void CMainFrame::OnStartMonitor(wxCommandEvent&) {
    EndStoredRead();
    const monitor::MonitorConfig config =
        monitor::ReadNormalisedConfig(*m_monitorView, m_monitorState);
    // Limits the wrong way round are refused by the start before it touches the tag: nothing
    // to ask about the tag's run first.
    if (!monitor::FindMisorderedLimits(config) && !ClearToErase("Start Monitor")) return;
    monitor::MonitorSession session = Session();
    monitor::StartMonitor(session, config);
    EnablePictures();
}

void CMainFrame::OnCalibration(wxCommandEvent&) {
    EndStoredRead();
    const monitor::MonitorConfig page = monitor::ReadTypedConfig(*m_monitorView);
    if (!ClearToErase("Calibration")) return;
    monitor::MonitorSession session = Session();
    monitor::RunCalibration(session, page);
    EnablePictures();
}

// Both erase the tag's run: asked first when the archive lacks it. "Read First" is "Get
// Monitor Results" (the report page shows the run, the archive keeps it; no file to choose),
// and goes on only when the archive kept the read.
bool CMainFrame::ClearToErase(const std::string& operation) {
    monitor::ArchivedRunCheck archived;  // none: the archive is off, every run is at risk
    if (WindowArchiveSettings(m_settings).kind != archive::ArchiveKind::Off)
        archived = [this](const monitor::TagReading& tag) -> Expected<bool> {
            const Expected<archive::Archive*> store = OpenedArchive();
            if (!store) return Failure(store.error());
            return archive::ArchivedRunCheckFor(*store)(tag);
        };
    const auto readFirst = [this] {
        const monitor::TagReading* read = RunResultOperation(kest::monitor::GetMonitorResults);
        if (read) m_reportReading = *read;
        EnablePictures();
        return read != nullptr && m_lastReadKept;
    };
    monitor::MonitorSession session = Session();
    return monitor::ClearToErase(session, operation, archived, readFirst);
}

void CMainFrame::OnStopMonitor(wxCommandEvent&) {
    EndStoredRead();
    monitor::MonitorSession session = Session();
    monitor::StopMonitor(session, monitor::ReadTypedConfig(*m_monitorView));
    EnablePictures();
}

void CMainFrame::OnLoadPreset(wxCommandEvent&) {
    monitor::MonitorSession session = Session();
    monitor::LoadPreset(session, m_presetPath);
}

void CMainFrame::OnSavePreset(wxCommandEvent&) {
    monitor::MonitorSession session = Session();
    monitor::SavePreset(session, monitor::ReadTypedConfig(*m_monitorView));
}

// ---- result pages ------------------------------------------------------------------------

namespace {
// The result views hand over 8-bit Latin-1 texts (the report's degree sign is 0xB0).
wxString FromLatin1(const std::string& text) {
    return wxString(text.data(), wxCSConv(wxFONTENCODING_ISO8859_1), text.size());
}

wxColour CurveColour(kest::monitor::CurveColour colour) {
    const render::Colour c = render::ColourOf(colour);
    return wxColour(static_cast<unsigned char>(c.r * 255), static_cast<unsigned char>(c.g * 255),
                    static_cast<unsigned char>(c.b * 255));
}

// A curve of a reading (or of a compared run) as the plot draws it: its points and breaks, a
// solid pen, and its name for the key (none for a single run's curves).
widgets::PlotCurve PlotCurveOf(const std::vector<kest::monitor::CurvePoint>& points,
                               const std::vector<std::size_t>& breaks, const wxColour& colour,
                               int penWidth, const wxString& name = wxString()) {
    widgets::PlotCurve data(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) data.SetPoint(i, points[i].x, points[i].y);
    data.SetBreaks(breaks);
    data.SetPen(wxPen(colour, penWidth, wxPENSTYLE_SOLID));
    data.SetName(name);
    return data;
}
}  // namespace

template <typename Operation>
const monitor::TagReading* CMainFrame::RunResultOperation(Operation operation,
                                                          std::string* message) {
    if (!m_reader) return nullptr;  // not yet built
    // Every whole-tag read is kept: a store that cannot keep it costs the tag no read.
    if (!ArchiveReadyToKeep()) return nullptr;
    EndStoredRead();
    monitor::MonitorSession session = Session();
    monitor::ResultsSession results{session, *this};
    monitor::ResultOutcome outcome = operation(results);
    if (message) *message = outcome.outcome.text;
    // A page that shows an earlier read, or the previous tag's after a failure, saves nothing:
    // the operation's handler names the page that shows this read.
    m_reportReading.reset();
    m_graphReading.reset();
    m_graphCompared = false;
    if (!outcome.reading) {
        EnablePictures();
        return nullptr;
    }
    m_reading = std::move(outcome.reading);
    m_lastReadKept = KeepReading(*m_reading);
    return &*m_reading;
}

void CMainFrame::EnablePictures() {
    if (m_plot->GetCurveCount() == 0) {
        m_graphReading.reset();
        m_graphCompared = false;
    }
    m_buttonSaveReportPdf->Enable(m_reportReading.has_value());
    m_buttonSaveGraph->Enable(m_graphReading.has_value() || m_graphCompared);
}

void CMainFrame::EndStoredRead() {
    if (!m_storedRead && !m_panelStoredRead->IsShown()) return;
    m_storedRead.reset();
    m_panelStoredRead->Hide();
    Layout();
}

void CMainFrame::OnSaveReportPdf(wxCommandEvent&) {
    if (!m_reportReading) return;
    render::SaveReportPdf(MonitorPages(), *m_reportReading, monitor::Now(Session()));
}

void CMainFrame::OnSaveGraph(wxCommandEvent&) {
    const std::int64_t now = monitor::Now(Session());
    // A reading's graph as tmxctl --plot draws it, title block included; compared runs as
    // the plot shows them, names and key included.
    if (m_graphReading)
        render::SaveGraph(MonitorPages(), render::TemperaturePlot(*m_graphReading), now);
    else if (m_graphCompared)
        render::SaveGraph(MonitorPages(), m_plot->GetPlot(), now);
}

// Every read of the whole tag is kept, whichever page asked for it.
void CMainFrame::OnReadMonitorData(wxCommandEvent&) {
    RunResultOperation(kest::monitor::ReadMonitorData);
}
void CMainFrame::OnGetMonitorResults(wxCommandEvent&) {
    if (const monitor::TagReading* read = RunResultOperation(kest::monitor::GetMonitorResults))
        m_reportReading = *read;
    EnablePictures();
}
void CMainFrame::OnGetMonitorGraphic(wxCommandEvent&) {
    std::string shown;
    const monitor::TagReading* read = RunResultOperation(kest::monitor::GetMonitorGraphic, &shown);
    // "No Data on Tag" and "No Temp Mode" leave the earlier curves, which are not this read's.
    if (read && shown != monitor::ResultText::kNoData && shown != monitor::ResultText::kNoTempMode)
        m_graphReading = *read;
    EnablePictures();
}
void CMainFrame::OnGetTouchGraphic(wxCommandEvent&) {
    RunResultOperation(kest::monitor::GetTouchGraphic);
}

void CMainFrame::SetResultsGaugeRange(int range) { m_gaugeResults->SetRange(range); }
void CMainFrame::SetResultsGauge(int value) { m_gaugeResults->SetValue(value); }

void CMainFrame::SetReportText(const std::string& latin1) {
    m_textReport->Clear();
    m_textReport->SetValue(FromLatin1(latin1));
}

void CMainFrame::SetGraphStartDate(const std::string& text) {
    m_textGraphStartDate->SetValue(FromLatin1(text));
}

void CMainFrame::AddGraphCurve(const kest::monitor::GraphCurve& curve) {
    m_plot->AddCurve(
        PlotCurveOf(curve.points, curve.breaks, CurveColour(curve.colour), curve.penWidth));
}

void CMainFrame::SetTouchStartDate(const std::string& text) {
    m_textTouchStartDate->SetValue(FromLatin1(text));
}

void CMainFrame::ShowTouchSensor(kest::monitor::TouchSensor sensor,
                                 const kest::monitor::TouchIndicator& indicator) {
    const bool x = sensor == kest::monitor::TouchSensor::X;
    widgets::LedCtrl* led = x ? m_ledX : m_ledY;
    led->SetState(indicator.verdict ? widgets::LedState::On : widgets::LedState::Off);
    // Grey without a verdict: an unlit green would still read as "untouched".
    led->SetColour(!indicator.verdict ? *wxLIGHT_GREY : indicator.touched ? *wxRED : *wxGREEN);
    led->Redraw();
    (x ? m_labelXState : m_labelYState)->SetLabel(FromLatin1(indicator.stateText));
    (x ? m_labelXDate : m_labelYDate)->SetLabel(FromLatin1(indicator.dateText));
}

// ---- end of result pages -----------------------------------------------------------------

// ---- archive -----------------------------------------------------------------------------

Expected<archive::Archive*> CMainFrame::OpenedArchive() {
    if (m_archive) return m_archive.get();
    const archive::ArchiveSettings settings = WindowArchiveSettings(m_settings);
    if (settings.kind == archive::ArchiveKind::Off)
        return Failure("The archive is off (Options > Archive...).");
    archive::Result<std::unique_ptr<archive::Archive>> opened = archive::OpenArchive(settings);
    if (!opened) return Failure(opened.error().message);
    m_archive = std::move(*opened);
    if (!m_archive) return Failure("not opened");
    return m_archive.get();
}

bool CMainFrame::ArchiveReadyToKeep() {
    m_archiveMessage.clear();
    if (WindowArchiveSettings(m_settings).kind == archive::ArchiveKind::Off) return true;
    const Expected<archive::Archive*> store = OpenedArchive();
    if (store) return true;
    ShowArchiveMessage("The tag was not read: the archive cannot keep it (" + store.error() + ").");
    return false;
}

bool CMainFrame::KeepReading(const monitor::TagReading& reading) {
    m_archiveMessage.clear();
    if (WindowArchiveSettings(m_settings).kind == archive::ArchiveKind::Off) return false;
    std::string error;
    bool kept = false;
    const Expected<archive::Archive*> store = OpenedArchive();
    if (!store) {
        error = store.error();
    } else {
        const archive::Result<archive::Appended> result =
            (*store)->Append(reading, archive::BenchName(), monitor::kProgramVersion);
        kept = result.has_value();
        if (!result)
            error = result.error().message;
        else if (!result->message.empty())
            error = result->message;  // kept unsent, or waiting reads set aside
        else
            ClearArchiveWarning();  // the server took it, and whatever waited
    }
    if (!error.empty()) ShowArchiveMessage(error);
    return kept;
}

void CMainFrame::ShowArchiveMessage(const std::string& message) {
    m_archiveMessage = message;
    // The field cuts a long warning at its end; the tooltip holds it whole.
    const wxString text = wxString::FromUTF8(message);
    m_statusBar->SetStatusText(text, 1);
    m_statusBar->SetToolTip(text);
    m_archiveWarningShown = true;
    std::fprintf(stderr, "tmxmonitor: %s\n", message.c_str());
}

void CMainFrame::ClearArchiveWarning() {
    m_archiveMessage.clear();
    if (!m_archiveWarningShown) return;
    // The field's own text comes back: the system's description, as at start-up.
    m_statusBar->SetStatusText(wxGetOsDescription(), 1);
    m_statusBar->UnsetToolTip();
    m_archiveWarningShown = false;
}

void CMainFrame::ShowStoredReading(const monitor::TagReading& reading) {
    monitor::MonitorSession session = Session();
    monitor::ResultsSession results{session, *this};
    monitor::ShowStoredReading(results, reading);
    m_reading = reading;
    m_reportReading = reading;
    m_graphCompared = false;
    // The graph was emptied first: curves now are this read's.
    if (m_plot->GetCurveCount() > 0)
        m_graphReading = reading;
    else
        m_graphReading.reset();
    m_storedRead = reading;
    ShowBanner(*this, monitor::StoredReadText(reading));
    EnablePictures();
}

void CMainFrame::CompareReadings(const std::vector<monitor::TagReading>& readings) {
    m_monitorView->ClearGraph();
    for (const render::LabelledCurve& curve : render::CompareCurves(readings))
        m_plot->AddCurve(
            PlotCurveOf(curve.points, curve.breaks,
                        wxColour(curve.colour.red, curve.colour.green, curve.colour.blue), 2,
                        wxString::FromUTF8(curve.legend)));
    // The key names each run in its colour; "Temp = red" holds for a single run only.
    m_plot->SetShowKey(true);
    m_labelTempRed->Hide();
    m_pageGraph->Layout();
    // Several curves end in the same corner: the key goes where it hides fewest points.
    m_plot->SetKeyAvoidsCurves(true);
    m_textGraphStartDate->SetValue(wxString::Format(wxS("%zu runs compared"), readings.size()));
    // The compared runs save as any graph does, legend included.
    m_graphReading.reset();
    m_graphCompared = true;
    ShowComparedBanner(*this, m_storedRead, readings.size());
    EnablePictures();
}

void CMainFrame::OnArchive(wxCommandEvent&) {
    const Expected<archive::Archive*> opened = OpenedArchive();
    archive::Archive* store = opened ? *opened : nullptr;
    const std::string error = opened ? std::string() : opened.error();
    std::vector<std::int64_t> runs;
    int choice = wxID_CANCEL;
    bool benchFile = false;
    {
        CArchiveDialog dialog(this, store, error);
        choice = dialog.ShowModal();
        runs = dialog.ChosenRuns();
        benchFile = dialog.ListsBenchFile();
        if (dialog.SentWaiting()) ClearArchiveWarning();
    }
    if (choice == wxID_CANCEL || runs.empty() || !store) return;
    std::vector<monitor::TagReading> readings;
    for (const std::int64_t run : runs) {
        archive::Result<archive::StoredReading> stored =
            benchFile ? store->LoadLocalReading(run, 0) : store->LoadReading(run, 0);
        if (!stored) {
            wxMessageBox(wxString::FromUTF8(stored.error().message), wxS("Archive"),
                         wxOK | wxICON_ERROR, this);
            return;
        }
        readings.push_back(std::move(stored->reading));
    }
    // The page first: selecting a page resets what it shows.
    if (choice == CArchiveDialog::ID_OPEN_RUN) {
        m_notebook->SetSelection(PAGE_MONITOR_RESULTS);
        ShowStoredReading(readings.front());
    } else {
        m_notebook->SetSelection(PAGE_GRAPH_TEMP);
        CompareReadings(readings);
    }
}

void CMainFrame::OnArchiveSettings(wxCommandEvent&) {
    CArchiveSettingsDialog dialog(this, m_settings, WindowArchiveSettings(m_settings),
                                  m_settingsPath);
    if (dialog.ShowModal() != wxID_OK) return;
    m_settings = dialog.Saved();
    m_archive.reset();      // the next read opens the archive now named
    ClearArchiveWarning();  // it spoke of the archive left
}

// ---- end of archive ----------------------------------------------------------------------

}  // namespace kest::ui
