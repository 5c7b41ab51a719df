#include "app/CConnectDialog.h"

#include <algorithm>

#include "reader/CReader.h"
#include "resources/Resources.h"

namespace kest::ui {

using reader::CReader;

CConnectDialog::CConnectDialog(wxWindow* parent, CReader* reader)
    : wxConnectDialog(parent), m_reader(reader), m_timer(std::make_unique<wxTimer>(this)) {
    SetIcon(resources::ResourceIcon("APPICON"));
    Bind(wxEVT_TIMER, &CConnectDialog::OnTimer, this, m_timer->GetId());
    // Escape leaves as the close box does (the dialog has no Cancel button to stand for).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });

    m_gauge->SetValue(0);
    m_gauge->SetRange(m_search.GaugeRange());
    m_buttonOk->Disable();
    m_buttonScan->Enable();
    m_text->SetValue(wxS("Press Scan"));
    ShowPicture("ICO_CONNECT_SEARCH");
}

CConnectDialog::~CConnectDialog() {
    m_timer->Stop();
    Unbind(wxEVT_TIMER, &CConnectDialog::OnTimer, this, m_timer->GetId());
}

void CConnectDialog::ShowPicture(const char* resourceName) {
    m_bitmap->SetBitmap(resources::ResourceBitmap(resourceName, 128));
}

void CConnectDialog::OnScan(wxCommandEvent&) {
    const ConnectSearch::ScanStart start = m_search.Scan();
    if (start.resetGauge) {
        m_gauge->SetValue(0);
        m_gauge->SetRange(m_search.GaugeRange());
    }
    if (start.disconnectReader && m_reader != nullptr) m_reader->Disconnect();
    m_buttonOk->Disable();
    m_buttonScan->Enable();
    m_text->SetValue(wxS("Searching..."));
    ShowPicture("ICO_CONNECT_SEARCH");
    m_timer->StartOnce(kTickMs);
}

void CConnectDialog::OnTimer(wxTimerEvent&) {
    const ConnectSearch::TickResult result = m_search.Tick([this](int port) {
        return m_reader != nullptr && m_reader->Scan(static_cast<unsigned>(port));
    });
    switch (result) {
        case ConnectSearch::TickResult::Found:
            m_buttonOk->Enable();
            m_buttonScan->Enable();
            m_text->SetValue(wxString::FromAscii(m_reader->GetReaderName().c_str()));
            ShowPicture("ICO_CONNECT_FOUND");
            break;
        case ConnectSearch::TickResult::NotFound:
            m_buttonOk->Disable();
            m_buttonScan->Enable();
            m_text->SetValue(wxS("Not Found"));
            ShowPicture("ICO_CONNECT_FAIL");
            return;
        case ConnectSearch::TickResult::Continue:
            m_timer->StartOnce(kTickMs);
            break;
    }
    // A gauge value above its range shows a full gauge.
    m_gauge->SetValue(std::min(m_search.TickCounter(), m_gauge->GetRange()));
}

void CConnectDialog::OnOk(wxCommandEvent&) {
    m_timer->Stop();
    EndDialog(wxID_OK);
}

void CConnectDialog::OnClose(wxCloseEvent&) {
    m_timer->Stop();
    if (m_reader != nullptr) m_reader->Disconnect();
    EndDialog(wxID_CLOSE);
}

}  // namespace kest::ui
