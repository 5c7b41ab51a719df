// The connect dialog: "Scan" tries COM1..COM9, one port per 100 ms tick, and
// shows the progress; "OK" accepts a found reader (5100), the close box or Escape
// drops it (5001).
#pragma once

#include <memory>

#include "app/ConnectSearch.h"
#include "app/wxConnectDialog.h"

namespace kest::reader {
class CReader;
}  // namespace kest::reader

namespace kest::ui {

class CConnectDialog : public wxConnectDialog {
public:
    static constexpr int kTickMs = 100;

    CConnectDialog(wxWindow* parent, reader::CReader* reader);
    ~CConnectDialog() override;

    const ConnectSearch& Search() const { return m_search; }
    bool IsSearching() const { return m_timer->IsRunning(); }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnScan(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;
    void OnTimer(wxTimerEvent& event) override;

private:
    void ShowPicture(const char* resourceName);

    reader::CReader* m_reader;         // not owned
    std::unique_ptr<wxTimer> m_timer;  // the one-shot search tick
    ConnectSearch m_search;            // port and tick counters
};

}  // namespace kest::ui
