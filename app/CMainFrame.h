// The main window: owns the console window and the reader object, shows the
// connection and console states, and routes every user action to the
// operation behind it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include <wx/timer.h>

#include "app/CArchiveDialog.h"
#include "app/CConnectDialog.h"
#include "app/OperationWorker.h"
#include "app/ProgramSettings.h"
#include "app/WorkerViews.h"
#include "app/wxMainFrame.h"
#include "archive/Archive.h"
#include "monitor/model/MonitorState.h"
#include "monitor/ResultsOperations.h"
#include "monitor/ResultsView.h"
#include "monitor/MonitorView.h"
#include "monitor/model/TagMemory.h"
#include "monitor/model/TagReading.h"

namespace kest::reader {
class CReader;
class DeviceWatch;
}  // namespace kest::reader

namespace kest::monitor {
class MonitorView;
}

namespace kest::ui {

class CConsole;
class MainFrameMonitorView;

// Every operation that talks to the reader or the archive runs on the operation worker; the
// window's thread only shows. While one runs, the bar below the pages names its step, its
// gauge moves, Cancel (or Escape) ends it, and the buttons that would start another are greyed.
// The reader and the archive belong to the worker while it is busy and to the window's thread
// only while it is idle.
class CMainFrame : public wxMainFrame,
                   public kest::monitor::ResultsView,
                   private ReaderLinkTasks,
                   private ArchiveTasks {
public:
    explicit CMainFrame(wxWindow* parent);
    ~CMainFrame() override;

    // Connected (on) or not: menu check, tool 1000 and its icon, status field 0,
    // the two inventory-page buttons and the connected flag.
    void ShowConnected(bool on);
    // Console shown (on) or hidden: menu check, tool 1001 and its icon, the window.
    void ShowConsole(bool on);

    bool IsReaderConnected() const { return m_connected != 0; }
    reader::CReader& Reader() { return *m_reader; }
    CConsole& Console() { return *m_console; }
    monitor::TagMemoryImage& TagMemory() { return m_tagMemory; }
    monitor::MonitorState& Monitor() { return m_monitorState; }
    // The last successful read of the whole tag, if any.
    const std::optional<monitor::TagReading>& LastReading() const { return m_reading; }

    monitor::MonitorView& MonitorPages();

    // An operation runs on the worker (from its button until the window has shown its end).
    bool IsOperationRunning() const { return m_worker->Busy(); }
    // The operation under way ("Get Monitor Results"), empty when none.
    const std::string& OperationName() const { return m_worker->Name(); }
    // As the Cancel button does.
    void CancelOperation() { m_worker->Cancel(); }

    // ---- archive ------------------------------------------------------------------------
    // The archive the window keeps its reads in, opened on first use with the settings in
    // force, or why there is none (it is off, or cannot be opened).
    Expected<archive::Archive*> OpenedArchive();
    // What the last read's keeping said: empty when it was stored, else the warning or
    // error shown on the status line.
    const std::string& ArchiveMessage() const { return m_archiveMessage; }
    // A stored reading on the three result pages, as a live read shows it (no reader needed);
    // it becomes the last reading. The pages keep showing it when selected, and the line above
    // them says "stored read of <read time>, bench <bench>", until the next tag operation.
    void ShowStoredReading(const monitor::TagReading& reading);
    // The stored reading the pages show, if any.
    const std::optional<monitor::TagReading>& StoredReading() const { return m_storedRead; }
    // Several readings on "Graph Temp", one colour each, with a legend naming UID and start date.
    void CompareReadings(const std::vector<monitor::TagReading>& readings);
    // ---- end of archive -----------------------------------------------------------------

    // The fixed waits of the monitor operations (a real sleep by default) and
    // their clock (the current time by default); tests replace them.
    void SetMonitorDelay(monitor::MonitorSession::DelayFunction delay) {
        m_delay = std::move(delay);
    }
    void SetMonitorClock(monitor::MonitorSession::Clock now) { m_now = std::move(now); }

    // ---- result pages (ResultsView) ----------------------------------------------------
    void SetResultsGaugeRange(int range) override;
    void SetResultsGauge(int value) override;
    void SetReportText(const std::string& latin1) override;
    void SetGraphStartDate(const std::string& text) override;
    void AddGraphCurve(const kest::monitor::GraphCurve& curve) override;
    void SetTouchStartDate(const std::string& text) override;
    void ShowTouchSensor(kest::monitor::TouchSensor sensor,
                         const kest::monitor::TouchIndicator& indicator) override;
    // ---- end of result pages -----------------------------------------------------------

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnConnectReader(wxCommandEvent& event) override;
    void OnExit(wxCommandEvent& event) override;
    void OnReaderConsole(wxCommandEvent& event) override;
    void OnHistory(wxCommandEvent& event) override;
    void OnArchive(wxCommandEvent& event) override;
    void OnArchiveSettings(wxCommandEvent& event) override;
    void OnAbout(wxCommandEvent& event) override;
    void OnPageChanged(wxBookCtrlEvent& event) override;
    void OnTagInventory(wxCommandEvent& event) override;
    void OnReaderDefault(wxCommandEvent& event) override;
    void OnGetMonitorStatus(wxCommandEvent& event) override;
    void OnTouchSensorsCheck(wxCommandEvent& event) override;
    void OnTemperatureCheck(wxCommandEvent& event) override;
    void OnLogModeSelect(wxCommandEvent& event) override;
    void OnSettingFocus(wxFocusEvent& event) override;
    void OnStartMonitor(wxCommandEvent& event) override;
    void OnCalibration(wxCommandEvent& event) override;
    void OnStopMonitor(wxCommandEvent& event) override;
    void OnReadMonitorData(wxCommandEvent& event) override;
    void OnLoadPreset(wxCommandEvent& event) override;
    void OnSavePreset(wxCommandEvent& event) override;
    void OnGetMonitorResults(wxCommandEvent& event) override;
    void OnGetMonitorGraphic(wxCommandEvent& event) override;
    void OnGetTouchGraphic(wxCommandEvent& event) override;
    void OnSaveReportPdf(wxCommandEvent& event) override;
    void OnSaveGraph(wxCommandEvent& event) override;
    void OnPorts(wxCommandEvent& event) override;
    void OnCancelOperation(wxCommandEvent& event) override;

private:
    // ---- the operation worker ------------------------------------------------------------
    using Work = std::function<monitor::Outcome(monitor::MonitorSession& session)>;
    // Runs `work` on the worker with a session over the worker's views and copies of the tag's
    // memory and state, which the window takes back when it has ended; then `done` with its
    // outcome, on the window's thread. A failed step's status line gets the reader's cause.
    // False while another operation runs.
    bool RunOperation(const std::string& name, Work work,
                      std::function<void(const monitor::Outcome&)> done = {});
    // A link operation (scan, disconnect) on the worker, `done` after it on the window's thread.
    bool RunLinkOperation(const std::string& name, std::function<void()> work,
                          std::function<void()> done = {});
    // The sequences' fixed waits on the worker: the test's delay when set, else a real wait
    // that a cancel ends at once.
    monitor::MonitorSession::DelayFunction OperationDelay();
    // An operation starts (true) or has ended (false): the bar, the greyed buttons, the close.
    void OnBusyChanged(bool busy);
    // The buttons and menu items that start an operation, enabled or greyed as one.
    void EnableOperations(bool on);
    // The bar's step (the status line's text) and its moving gauge, every 100 ms.
    void OnOperationTick(wxTimerEvent& event);
    // An operation's outcome text with the reader's cause behind it, when it failed of one.
    std::string Explained(const monitor::Outcome& outcome) const;
    // The failing step's line, where it stands, with the reader's cause behind it.
    void ExplainFailure(const monitor::Outcome& outcome);

    // ReaderLinkTasks: the connect dialog's probes, on the worker.
    void ScanPort(unsigned port,
                  std::function<void(bool found, const std::string& readerName)> then) override;
    void DisconnectReader(std::function<void()> then) override;
    void CancelScan() override { m_worker->Cancel(); }
    // ArchiveTasks: the archive window's list and send, on the worker.
    void ListRuns(std::function<void(ArchiveListing listing)> then) override;
    void SendWaiting(std::function<void(bool sent, ArchiveListing listing)> then) override;

    // ---- reads and the archive on the worker ------------------------------------------------
    // What a whole-tag read made on the worker, for the window to take.
    struct KeptRead {
        monitor::ResultOutcome result;
        bool refused = false;  // the archive could not keep a read: the tag was not read
        bool kept = false;     // the archive kept it (also waiting to be sent)
    };
    // On the worker: opens the archive, reads the tag with `operation`, keeps the read. `shown`:
    // the read the pages show, which a failure leaves there (null: a failure is shown in place).
    template <typename Operation>
    KeptRead ReadAndKeep(monitor::MonitorSession& session, Operation operation,
                         const monitor::TagReading* shown);
    // On the window's thread: the read becomes the last reading; nothing shows an older one,
    // unless the read failed and `pagesKept` (the pages still show the read before).
    const monitor::TagReading* TakeRead(KeptRead& read, bool pagesKept);

    // ---- result pages -------------------------------------------------------------------
    // Runs a result operation on the worker; `then` on the window's thread with the reading it
    // made (kept as the last reading) or null, and the outcome's text. Ends a stored read's
    // showing first, keeps the reading in the archive, and leaves both pictures greyed until
    // `then` says which page shows it.
    template <typename Operation>
    void RunResultOperation(
        const std::string& name, Operation operation,
        std::function<void(const monitor::TagReading* read, const std::string& text)> then = {});
    // ---- end of result pages -----------------------------------------------------------

    // "Save Report as PDF..." and "Save Graph..." only while their page shows something they
    // can save: the report of a reading, the graph of a reading, or compared runs.
    void EnablePictures();
    // A tag operation begins: the pages no longer show a stored read as such.
    void EndStoredRead();

    // On the worker, before a read that is kept: opens the archive for writing. False, with
    // the reason on the status line and standard error, when it cannot keep a read: the tag is
    // then not read, so no read is made that is kept nowhere.
    bool ArchiveReadyToKeep();
    // On the worker: appends a successful read to the archive; a warning or error goes to the
    // status line and to standard error, and never costs the read. True when the archive kept
    // it (also locally, waiting to be sent).
    bool KeepReading(const monitor::TagReading& reading);
    // A warning or error of the archive: status field 1 (cut at its end when long) and its
    // tooltip (whole), and standard error.
    void ShowArchiveMessage(const std::string& message);
    // The archive's warning no longer holds (the archive changed, the waiting reads reached
    // the server): off the status line.
    void ClearArchiveWarning();

    // On the worker, before an operation that erases the tag's run: true to go on
    // (monitor::ClearToErase with this window's archive; "Read First" reads and keeps the run).
    bool ClearToErase(monitor::MonitorSession& session, const std::string& operation);

    // What one monitor operation works on, with the connected flag as it stands.
    monitor::MonitorSession Session();

    CConsole* m_console = nullptr;  // hidden top-level window, deleted by the destructor
    std::unique_ptr<reader::CReader> m_reader;  // writes its lines to m_console
    monitor::TagMemoryImage m_tagMemory;
    monitor::MonitorState m_monitorState;
    std::optional<monitor::TagReading> m_reading;
    bool m_lastReadKept = false;  // the archive kept m_reading (also waiting to be sent)
    // What the pictures are of: the reading whose report is on "Monitor Results", the reading
    // whose graph is on "Graph Temp" (or several compared runs), the stored read shown.
    std::optional<monitor::TagReading> m_reportReading;
    std::optional<monitor::TagReading> m_graphReading;
    bool m_graphCompared = false;
    std::optional<monitor::TagReading> m_storedRead;
    std::int32_t m_connected = 0;  // 1 while a reader is connected through the dialog
    std::unique_ptr<MainFrameMonitorView> m_monitorView;
    std::unique_ptr<OperationWorker> m_worker;  // stopped first in the destructor
    std::unique_ptr<WorkerMonitorView> m_workerView;
    std::unique_ptr<WorkerResultsView> m_workerResults;
    wxTimer m_operationTick;
    std::string m_operationStep;  // the last step the operation under way showed
    bool m_closing = false;       // closed: goes once the operation under way has ended
    bool m_saidGoodbye = false;   // the reader was let go (or given 300 ms to be)
    std::chrono::steady_clock::time_point m_goodbyeDeadline;  // then the window goes anyway
    bool m_deviceGoneDuringOp = false;  // the watched device went away while an operation ran
    monitor::MonitorSession::DelayFunction m_delay;  // empty: a real sleep
    monitor::MonitorSession::Clock m_now;            // empty: the current time
    std::string m_presetPath;    // of the last "Load Preset Data" dialog; proposed by the next
    std::string m_settingsPath;  // the program's settings file
    ProgramSettings m_settings;  // as saved there
    std::unique_ptr<archive::Archive> m_archive;  // opened on first use, by the worker
    std::string m_archiveMessage;
    bool m_archiveWarningShown = false;  // status field 1 holds an archive warning

    // ---- the connected reader's device: unplugged and plugged in again ------------------
    // Watches the device of the port the reader is connected on (a serial port only).
    void WatchConnectedDevice();
    void StopWatchingDevice();
    // On the window's thread: the watched device went away (present false) or came back.
    void OnDevicePresence(bool present);
    std::unique_ptr<reader::DeviceWatch> m_deviceWatch;
    unsigned m_watchedPort = 0;  // the COM number the reader was connected on
    std::string m_watchedDevice;
    bool m_readerUnplugged = false;  // it went away while connected: reconnect when it is back
};

}  // namespace kest::ui
