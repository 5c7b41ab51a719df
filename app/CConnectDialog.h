// The connect dialog: "Scan" tries COM1..COM9, one port per 100 ms tick, and
// shows the progress; "OK" accepts a found reader (5100), the close box or Escape
// drops it (5001).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ConnectSearch.h"
#include "app/wxConnectDialog.h"

namespace kest::ui {

// What the dialog asks of the reader: carried out off the window's thread (a silent port costs
// the library's time-out), each answer given later on the window's thread.
class ReaderLinkTasks {
public:
    virtual ~ReaderLinkTasks() = default;
    // Probes COM<port>; `then(found, readerName)`.
    virtual void ScanPort(unsigned port,
                          std::function<void(bool found, const std::string& readerName)> then) = 0;
    // Drops a reader found before (nothing when none), then `then`.
    virtual void DisconnectReader(std::function<void()> then) = 0;
    // Ends a probe under way at once.
    virtual void CancelScan() = 0;
};

class CConnectDialog : public wxConnectDialog {
public:
    static constexpr int kTickMs = 100;

    CConnectDialog(wxWindow* parent, ReaderLinkTasks& link);
    ~CConnectDialog() override;

    const ConnectSearch& Search() const { return m_search; }
    // A tick armed, a port being probed or a reader being dropped.
    bool IsSearching() const { return m_timer->IsRunning() || m_waiting; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnScan(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;
    void OnTimer(wxTimerEvent& event) override;

private:
    void ShowPicture(const char* resourceName);
    // The tick's end, once the port it tried (if any) has answered.
    void TickAnswered(bool found, const std::string& readerName);

    ReaderLinkTasks& m_link;
    bool m_waiting = false;            // for the reader's answer
    bool m_closing = false;            // closed while waiting: ends once the answer came
    std::unique_ptr<wxTimer> m_timer;  // the one-shot search tick
    ConnectSearch m_search;            // port and tick counters
};

}  // namespace kest::ui
