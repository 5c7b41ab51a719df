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
#include "monitor/StartCheck.h"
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
      m_worker(std::make_unique<OperationWorker>(
          [this](OperationWorker::Task task) { CallAfter([task = std::move(task)] { task(); }); })),
      m_workerView(std::make_unique<WorkerMonitorView>(*m_worker, *m_monitorView)),
      m_workerResults(std::make_unique<WorkerResultsView>(*m_worker, *this)),
      m_operationTick(this),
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
    // The reader's own waits (around a reset) end at a cancel too.
    m_reader->SetDelayFunction([this](unsigned ms) { m_worker->Sleep(ms); });
    m_deviceWatch = std::make_unique<reader::DeviceWatch>();

    // Cancel reaches the exchange under way from the window's thread: the one call the reader
    // takes beside its worker.
    m_worker->SetCancelHook([this] { m_reader->Cancel(); });
    // A device that went away ends the operation now, not after the tries' time-outs; the
    // reader drops the link itself.
    m_reader->SetFailedTryFunction([this](int, reader::TagFailure) {
        const unsigned port = m_reader->GetPortNumber();
        if (port != 0 && !reader::DeviceWatch::DevicePresent(reader::ComDevicePath(port)))
            return CReader::AfterFailedTry::DeviceGone;
        return CReader::AfterFailedTry::TryAgain;
    });
    m_worker->SetBusyChanged([this](bool busy) { OnBusyChanged(busy); });
    const auto step = [this](const std::string& text) { m_operationStep = text; };
    m_workerView->SetStepListener(step);
    m_workerResults->SetStepListener(step);
    Bind(wxEVT_TIMER, &CMainFrame::OnOperationTick, this, m_operationTick.GetId());
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && m_worker->Busy())
            m_worker->Cancel();
        else
            event.Skip();
    });

    m_textMonitorStatus->SetValue(wxEmptyString);
    ShowConnected(false);
    ShowConsole(false);

    m_buttonGetMonitorResults->Enable();
    m_checkTouchSensors->SetValue(true);
}

CMainFrame::~CMainFrame() {
    // The operation under way ends first (cancelled): the reader is this thread's from here on.
    m_operationTick.Stop();
    m_worker->Stop();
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
    // Not connected needs no word from the reader, which an operation may hold.
    const std::string name =
        on ? m_reader->GetReaderName() : std::string(reader::kReaderTypes[0].displayName);
    m_statusBar->SetStatusText(wxString::FromAscii(name.c_str()), 0);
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
    if (m_worker->Busy()) return;  // greyed then; a stray event changes nothing
    // The person decides now: an unplugged reader is no longer waited for.
    StopWatchingDevice();
    const auto disconnect = [this] {
        ShowConnected(false);  // greyed at once; the name once the reader is let go
        RunLinkOperation(
            "Disconnect", [this] { m_reader->Disconnect(); }, [this] { ShowConnected(false); });
    };
    if (m_reader->IsConnected()) return disconnect();
    int result = wxID_CLOSE;
    {
        CConnectDialog dialog(this, *this);
        result = dialog.ShowModal();
    }
    if (result == wxID_OK) {
        ShowConnected(true);
        WatchConnectedDevice();
        return;
    }
    // A reader the search found and the person did not take is let go.
    if (m_reader->IsConnected()) return disconnect();
    ShowConnected(false);
}

void CMainFrame::ScanPort(unsigned port,
                          std::function<void(bool found, const std::string& readerName)> then) {
    auto found = std::make_shared<bool>(false);
    const bool started = RunLinkOperation(
        "Scan", [this, port, found] { *found = m_reader->Scan(port); },
        [this, found, then] { then(*found, m_reader->GetReaderName()); });
    if (!started) then(false, m_reader->GetReaderName());
}

void CMainFrame::DisconnectReader(std::function<void()> then) {
    if (!RunLinkOperation(
            "Disconnect", [this] { m_reader->Disconnect(); }, then))
        then();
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
    if (IsBeingDeleted() || m_closing || !m_deviceWatch->IsWatching()) return;
    const std::string port = "COM" + std::to_string(m_watchedPort) + " (" + m_watchedDevice + ")\n";
    if (!present && m_connected != 0) {
        m_console->Log(("Reader disconnected: " + port).c_str());
        m_readerUnplugged = true;
        ShowConnected(false);
        // Nothing is sent: nobody would answer, and waiting for it would cost the time-out.
        // An operation under way ends at once; the link is dropped after it.
        const auto drop = [this] { m_reader->DropLink(); };
        if (m_worker->Busy()) {
            m_deviceGoneDuringOp = true;
            m_worker->Cancel();
        } else {
            RunLinkOperation("Disconnect", drop, [this] { ShowConnected(false); });
        }
    } else if (present && m_readerUnplugged && m_connected == 0 && !m_worker->Busy()) {
        auto found = std::make_shared<bool>(false);
        RunLinkOperation(
            "Scan", [this, found] { *found = m_reader->Scan(m_watchedPort); },
            [this, found, port] {
                // Not answering yet: wait for the next change.
                if (!*found || !m_readerUnplugged) return;
                m_readerUnplugged = false;
                ShowConnected(true);
                m_console->Log(("Reader reconnected: " + port).c_str());
            });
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

void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

// The operation under way is cancelled and the reader let go, each within a bound, before the
// window goes: closing never waits on a silent reader.
void CMainFrame::OnClose(wxCloseEvent&) {
    if (m_closing) return;
    m_closing = true;
    Hide();
    if (m_worker->Busy()) return m_worker->Cancel();  // OnBusyChanged goes on
    OnBusyChanged(false);
}

void CMainFrame::OnCancelOperation(wxCommandEvent&) { m_worker->Cancel(); }

// ---- the operation worker ----------------------------------------------------------------

monitor::MonitorSession::DelayFunction CMainFrame::OperationDelay() {
    return [this](unsigned ms) {
        if (m_worker->Cancelled()) return;
        if (m_delay)
            m_delay(ms);
        else
            m_worker->Sleep(ms);
    };
}

bool CMainFrame::RunOperation(const std::string& name, Work work,
                              std::function<void(const monitor::Outcome&)> done) {
    if (m_worker->Busy() || m_closing) return false;
    // The worker changes copies; the window's own stay as they were until the operation ends.
    auto image = std::make_shared<monitor::TagMemoryImage>(m_tagMemory);
    auto state = std::make_shared<monitor::MonitorState>(m_monitorState);
    auto outcome = std::make_shared<monitor::Outcome>();
    const bool connected = m_connected != 0;
    return m_worker->Start(
        name,
        [this, image, state, outcome, connected, work = std::move(work)] {
            m_reader->ResetCancel();
            monitor::MonitorSession session{*m_reader, *image,           *state, *m_workerView,
                                            connected, OperationDelay(), m_now};
            *outcome = work(session);
        },
        [this, image, state, outcome, done = std::move(done)] {
            m_tagMemory = std::move(*image);
            m_monitorState = std::move(*state);
            ExplainFailure(*outcome);
            if (done) done(*outcome);
        });
}

bool CMainFrame::RunLinkOperation(const std::string& name, std::function<void()> work,
                                  std::function<void()> done) {
    if (m_worker->Busy()) return false;
    return m_worker->Start(
        name,
        [this, work = std::move(work)] {
            m_reader->ResetCancel();
            work();
        },
        std::move(done));
}

std::string CMainFrame::Explained(const monitor::Outcome& outcome) const {
    if (outcome.text.empty() || outcome.kind == monitor::Outcome::Completed) return outcome.text;
    // The reader's device went away: the operation was ended for it, or failed of it.
    const reader::TagResult& last = m_reader->LastTagResult();
    if (m_deviceGoneDuringOp || last.cause == reader::TagFailure::DeviceGone)
        return outcome.kind == monitor::Outcome::Cancelled
                   ? outcome.text + " (the reader's device went away)"
                   : outcome.text + ": the reader's device went away";
    const std::string cause = reader::DescribeTagFailure(last);
    if (outcome.kind != monitor::Outcome::Failed || cause.empty()) return outcome.text;
    return outcome.text + ": " + cause;
}

void CMainFrame::ExplainFailure(const monitor::Outcome& outcome) {
    const std::string explained = Explained(outcome);
    if (explained == outcome.text) return;
    // Only where the failing step's own line stands; a line the operation wrote itself stays.
    const wxString shown = wxString::FromUTF8(outcome.text);
    if (m_textMonitorStatus->GetValue() == shown) m_monitorView->SetMonitorStatus(explained);
    for (wxTextCtrl* field : {m_textReport, m_textGraphStartDate, m_textTouchStartDate})
        if (field->GetValue() == shown) field->ChangeValue(wxString::FromUTF8(explained));
}

void CMainFrame::OnBusyChanged(bool busy) {
    EnableOperations(!busy);
    m_operationStep.clear();
    if (busy) {
        m_labelOperation->SetLabel(wxString::FromUTF8(m_worker->Name() + "..."));
        m_gaugeOperation->Pulse();
        m_panelOperation->Show();
        m_buttonCancel->Enable();
        Layout();
        m_operationTick.Start(100);
        return;
    }
    m_operationTick.Stop();
    m_panelOperation->Hide();
    Layout();
    if (m_connected != 0 && !m_reader->IsConnected()) {
        // The operation found the device gone before its watch said so: the link is down.
        ShowConnected(false);
        m_readerUnplugged = m_deviceWatch->IsWatching();
    }
    if (m_deviceGoneDuringOp) {
        // The reader's device went away during it: the link goes now, without a word.
        m_deviceGoneDuringOp = false;
        RunLinkOperation(
            "Disconnect", [this] { m_reader->DropLink(); }, [this] { ShowConnected(false); });
        return;
    }
    if (!m_closing) return;
    // Going: the reader hears its goodbye if it answers within 300 ms.
    if (m_reader->IsConnected() && !m_saidGoodbye) {
        m_saidGoodbye = true;
        m_goodbyeDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        RunLinkOperation("Disconnect", [this] { m_reader->Disconnect(); });
        return;
    }
    Destroy();
}

void CMainFrame::OnOperationTick(wxTimerEvent&) {
    if (m_closing) {
        // The goodbye takes too long: the window goes without it.
        if (std::chrono::steady_clock::now() >= m_goodbyeDeadline) m_worker->Cancel();
        return;
    }
    m_gaugeOperation->Pulse();
    // The step the operation stands in, as it last showed it.
    const wxString step = wxString::FromUTF8(m_operationStep);
    const wxString label = wxString::FromUTF8(m_worker->Name()) +
                           (step.empty() ? wxString(wxS("...")) : wxS(": ") + step);
    if (m_labelOperation->GetLabel() != label) m_labelOperation->SetLabel(label);
}

void CMainFrame::EnableOperations(bool on) {
    for (wxWindow* button : std::initializer_list<wxWindow*>{
             m_buttonGetMonitorStatus, m_buttonStartMonitor, m_buttonCalibration,
             m_buttonStopMonitor, m_buttonReadMonitorData, m_buttonLoadPreset, m_buttonSavePreset,
             m_buttonGetMonitorResults, m_buttonGetMonitorGraphic, m_buttonGetTouchGraphic})
        button->Enable(on);
    const bool connected = m_connected != 0;
    m_buttonInventory->Enable(on && connected);
    m_buttonReaderDefault->Enable(on && connected);
    m_toolBar->EnableTool(ID_TOOL_CONNECT, on);
    for (wxMenuItem* item :
         {m_menuItemConnect, m_menuItemArchive, m_menuItemArchiveSettings, m_menuItemPorts})
        item->Enable(on);
    if (on) {
        EnablePictures();
    } else {
        m_buttonSaveReportPdf->Disable();
        m_buttonSaveGraph->Disable();
    }
}

// Tag operations run on the worker; each shows its progress and its result on the page it
// belongs to.
void CMainFrame::OnTagInventory(wxCommandEvent&) {
    EndStoredRead();
    RunOperation("Inventory",
                 [](monitor::MonitorSession& s) { return monitor::RunInventory(s).outcome; });
}

void CMainFrame::OnReaderDefault(wxCommandEvent&) {
    EndStoredRead();
    RunOperation("Reader Default",
                 [](monitor::MonitorSession& s) { return monitor::RunReaderDefault(s); });
}

void CMainFrame::OnGetMonitorStatus(wxCommandEvent&) {
    EndStoredRead();
    RunOperation(
        "Get Monitor Status",
        [](monitor::MonitorSession& s) { return monitor::GetMonitorStatus(s).outcome; },
        [this](const monitor::Outcome&) { EnablePictures(); });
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
    RunOperation(
        "Start Monitor",
        [this, config](monitor::MonitorSession& s) -> monitor::Outcome {
            // What the start would refuse is refused before anybody decides about the tag's
            // run: nothing is asked for a start that cannot go on.
            if (monitor::Outcome refused = monitor::CheckStartAgainstTag(s, config); !refused.Ok())
                return refused;
            if (!ClearToErase(s, "Start Monitor"))
                return {monitor::Outcome::Cancelled, m_workerView->GetMonitorStatus()};
            return monitor::StartMonitor(s, config);
        },
        [this](const monitor::Outcome&) { EnablePictures(); });
}

void CMainFrame::OnCalibration(wxCommandEvent&) {
    EndStoredRead();
    const monitor::MonitorConfig page = monitor::ReadTypedConfig(*m_monitorView);
    RunOperation(
        "Calibration",
        [this, page](monitor::MonitorSession& s) -> monitor::Outcome {
            if (!ClearToErase(s, "Calibration"))
                return {monitor::Outcome::Cancelled, m_workerView->GetMonitorStatus()};
            return monitor::RunCalibration(s, page);
        },
        [this](const monitor::Outcome&) { EnablePictures(); });
}

// Both erase the tag's run: asked first when the archive lacks it. "Read First" is "Get
// Monitor Results" (the report page shows the run, the archive keeps it; no file to choose),
// and goes on only when the archive kept the read.
bool CMainFrame::ClearToErase(monitor::MonitorSession& session, const std::string& operation) {
    monitor::ArchivedRunCheck archived;  // none: the archive is off, every run is at risk
    if (WindowArchiveSettings(m_settings).kind != archive::ArchiveKind::Off)
        archived = [this](const monitor::TagReading& tag) -> Expected<bool> {
            const Expected<archive::Archive*> store = OpenedArchive();
            if (!store) return Failure(store.error());
            return archive::ArchivedRunCheckFor(*store)(tag);
        };
    const auto readFirst = [this, &session] {
        auto read =
            std::make_shared<KeptRead>(ReadAndKeep(session, monitor::GetMonitorResults, nullptr));
        const bool kept = read->result.reading.has_value() && read->kept;
        m_worker->Show([this, read] {
            if (const monitor::TagReading* taken = TakeRead(*read, false)) m_reportReading = *taken;
            EnablePictures();
        });
        return kept;
    };
    return monitor::ClearToErase(session, operation, archived, readFirst);
}

void CMainFrame::OnStopMonitor(wxCommandEvent&) {
    EndStoredRead();
    const monitor::MonitorConfig page = monitor::ReadTypedConfig(*m_monitorView);
    RunOperation(
        "Stop Monitor",
        [page](monitor::MonitorSession& s) { return monitor::StopMonitor(s, page); },
        [this](const monitor::Outcome&) { EnablePictures(); });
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
CMainFrame::KeptRead CMainFrame::ReadAndKeep(monitor::MonitorSession& session, Operation operation,
                                             const monitor::TagReading* shown) {
    KeptRead read;
    // Every whole-tag read is kept: a store that cannot keep it costs the tag no read.
    if (!ArchiveReadyToKeep()) {
        read.refused = true;
        return read;
    }
    monitor::ResultsSession results{session, *m_workerResults};
    results.shown = shown;
    read.result = operation(results);
    if (read.result.reading) read.kept = KeepReading(*read.result.reading);
    return read;
}

const monitor::TagReading* CMainFrame::TakeRead(KeptRead& read, bool pagesKept) {
    // A failed read that left the pages of the read before keeps what they save.
    if (!read.result.reading && pagesKept) return nullptr;
    // A page that shows an earlier read, or the previous tag's after a failure, saves nothing:
    // the operation's handler names the page that shows this read.
    m_reportReading.reset();
    m_graphReading.reset();
    m_graphCompared = false;
    if (!read.result.reading) {
        EnablePictures();
        return nullptr;
    }
    m_reading = std::move(read.result.reading);
    m_lastReadKept = read.kept;
    return &*m_reading;
}

template <typename Operation>
void CMainFrame::RunResultOperation(
    const std::string& name, Operation operation,
    std::function<void(const monitor::TagReading* read, const std::string& text)> then) {
    EndStoredRead();
    m_archiveMessage.clear();
    auto read = std::make_shared<KeptRead>();
    // The pages keep the read they show until this one succeeds: the worker's own copy.
    std::shared_ptr<const monitor::TagReading> shown;
    if (m_reading) shown = std::make_shared<const monitor::TagReading>(*m_reading);
    RunOperation(
        name,
        [this, operation, read, shown](monitor::MonitorSession& s) {
            *read = ReadAndKeep(s, operation, shown.get());
            return read->result.outcome;
        },
        [this, read, shown, then](const monitor::Outcome& outcome) {
            if (read->refused) return;
            const bool pagesKept =
                shown && !read->result.reading && outcome.kind != monitor::Outcome::NotConnected;
            const monitor::TagReading* taken = TakeRead(*read, pagesKept);
            // The line above the pages says they show the read before, and why this one failed.
            if (pagesKept) ShowBanner(*this, monitor::PreviousReadText(*shown, Explained(outcome)));
            if (then) then(taken, outcome.text);
        });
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
    RunResultOperation("Read Monitor Data", kest::monitor::ReadMonitorData);
}
void CMainFrame::OnGetMonitorResults(wxCommandEvent&) {
    RunResultOperation("Get Monitor Results", kest::monitor::GetMonitorResults,
                       [this](const monitor::TagReading* read, const std::string&) {
                           if (read) m_reportReading = *read;
                           EnablePictures();
                       });
}
void CMainFrame::OnGetMonitorGraphic(wxCommandEvent&) {
    RunResultOperation("Get Monitor Graphic", kest::monitor::GetMonitorGraphic,
                       [this](const monitor::TagReading* read, const std::string& shown) {
                           // "No Data on Tag" and "No Temp Mode" leave the earlier curves, which
                           // are not this read's.
                           if (read && shown != monitor::ResultText::kNoData &&
                               shown != monitor::ResultText::kNoTempMode)
                               m_graphReading = *read;
                           EnablePictures();
                       });
}
void CMainFrame::OnGetTouchGraphic(wxCommandEvent&) {
    RunResultOperation("Get Touch Graphic", kest::monitor::GetTouchGraphic);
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
    if (WindowArchiveSettings(m_settings).kind == archive::ArchiveKind::Off) return true;
    const Expected<archive::Archive*> store = OpenedArchive();
    if (store) return true;
    const std::string message =
        "The tag was not read: the archive cannot keep it (" + store.error() + ").";
    m_worker->Show([this, message] { ShowArchiveMessage(message); });
    return false;
}

bool CMainFrame::KeepReading(const monitor::TagReading& reading) {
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
            m_worker->Show([this] { ClearArchiveWarning(); });  // the server took it, and all
    }
    if (!error.empty()) m_worker->Show([this, error] { ShowArchiveMessage(error); });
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

namespace {
// The archive window's answer while another operation holds the worker.
ArchiveListing Refused() {
    ArchiveListing listing;
    listing.line = "Another operation is under way.";
    return listing;
}
}  // namespace

void CMainFrame::ListRuns(std::function<void(ArchiveListing listing)> then) {
    auto listing = std::make_shared<ArchiveListing>();
    const bool started = RunLinkOperation(
        "Reading the archive",
        [this, listing] {
            const Expected<archive::Archive*> opened = OpenedArchive();
            *listing = CArchiveDialog::List(opened ? *opened : nullptr,
                                            opened ? std::string() : opened.error());
        },
        [listing, then] { then(std::move(*listing)); });
    if (!started) then(Refused());
}

void CMainFrame::SendWaiting(std::function<void(bool sent, ArchiveListing listing)> then) {
    auto listing = std::make_shared<ArchiveListing>();
    auto sent = std::make_shared<bool>(false);
    const bool started = RunLinkOperation(
        "Sending waiting reads",
        [this, listing, sent] {
            const Expected<archive::Archive*> opened = OpenedArchive();
            std::string said;
            if (opened) said = CArchiveDialog::SendWaitingReads(**opened, *sent);
            *listing = CArchiveDialog::List(opened ? *opened : nullptr,
                                            opened ? std::string() : opened.error(), said);
        },
        [this, listing, sent, then] {
            if (*sent) ClearArchiveWarning();
            then(*sent, std::move(*listing));
        });
    if (!started) then(false, Refused());
}

void CMainFrame::OnArchive(wxCommandEvent&) {
    if (m_worker->Busy()) return;
    std::vector<std::int64_t> runs;
    int choice = wxID_CANCEL;
    bool benchFile = false;
    {
        CArchiveDialog dialog(this, *this);
        choice = dialog.ShowModal();
        runs = dialog.ChosenRuns();
        benchFile = dialog.ListsBenchFile();
    }
    if (choice == wxID_CANCEL || runs.empty()) return;
    auto readings = std::make_shared<std::vector<monitor::TagReading>>();
    auto error = std::make_shared<std::string>();
    RunLinkOperation(
        choice == CArchiveDialog::ID_OPEN_RUN ? "Opening the run" : "Comparing the runs",
        [this, runs, benchFile, readings, error] {
            const Expected<archive::Archive*> store = OpenedArchive();
            if (!store) {
                *error = store.error();
                return;
            }
            for (const std::int64_t run : runs) {
                if (m_worker->Cancelled()) return;
                archive::Result<archive::StoredReading> stored =
                    benchFile ? (*store)->LoadLocalReading(run, 0) : (*store)->LoadReading(run, 0);
                if (!stored) {
                    *error = stored.error().message;
                    return;
                }
                readings->push_back(std::move(stored->reading));
            }
        },
        [this, choice, runs, readings, error] {
            if (!error->empty()) {
                wxMessageBox(wxString::FromUTF8(*error), wxS("Archive"), wxOK | wxICON_ERROR, this);
                return;
            }
            if (readings->size() != runs.size()) return;  // cancelled
            // The page first: selecting a page resets what it shows.
            if (choice == CArchiveDialog::ID_OPEN_RUN) {
                m_notebook->SetSelection(PAGE_MONITOR_RESULTS);
                ShowStoredReading(readings->front());
            } else {
                m_notebook->SetSelection(PAGE_GRAPH_TEMP);
                CompareReadings(*readings);
            }
        });
}

void CMainFrame::OnArchiveSettings(wxCommandEvent&) {
    if (m_worker->Busy()) return;  // the archive is the worker's until it is idle
    CArchiveSettingsDialog dialog(this, m_settings, WindowArchiveSettings(m_settings),
                                  m_settingsPath);
    if (dialog.ShowModal() != wxID_OK) return;
    m_settings = dialog.Saved();
    m_archive.reset();      // the next read opens the archive now named
    ClearArchiveWarning();  // it spoke of the archive left
}

// ---- end of archive ----------------------------------------------------------------------

}  // namespace kest::ui
