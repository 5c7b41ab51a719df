#include "app/CConnectDialog.h"

#include <algorithm>

#include <wx/weakref.h>

#include "resources/Resources.h"

namespace kest::ui {

CConnectDialog::CConnectDialog(wxWindow* parent, ReaderLinkTasks& link)
    : wxConnectDialog(parent), m_link(link), m_timer(std::make_unique<wxTimer>(this)) {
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
    m_buttonOk->Disable();
    m_buttonScan->Disable();  // until the search is under way
    m_text->SetValue(wxS("Searching..."));
    ShowPicture("ICO_CONNECT_SEARCH");
    const auto arm = [this] {
        m_buttonScan->Enable();
        m_timer->StartOnce(kTickMs);
    };
    if (!start.disconnectReader) return arm();
    m_waiting = true;
    wxWeakRef<CConnectDialog> alive(this);
    m_link.DisconnectReader([alive, arm] {
        if (!alive) return;
        alive->m_waiting = false;
        if (alive->m_closing) return alive->EndDialog(wxID_CLOSE);
        arm();
    });
}

void CConnectDialog::OnTimer(wxTimerEvent&) {
    // Ports are tried on the first ticks only; the later ones fill the gauge.
    if (m_search.TickCounter() >= 0 && m_search.TickCounter() < ConnectSearch::kPortsTried) {
        m_waiting = true;
        m_buttonScan->Disable();  // a new search waits for this port's answer
        wxWeakRef<CConnectDialog> alive(this);
        m_link.ScanPort(static_cast<unsigned>(m_search.PortCounter() + 1),
                        [alive](bool found, const std::string& readerName) {
                            if (!alive) return;
                            alive->m_waiting = false;
                            alive->m_buttonScan->Enable();
                            if (alive->m_closing) return alive->EndDialog(wxID_CLOSE);
                            alive->TickAnswered(found, readerName);
                        });
        return;
    }
    TickAnswered(false, {});
}

void CConnectDialog::TickAnswered(bool found, const std::string& readerName) {
    const ConnectSearch::TickResult result = m_search.Tick([found](int) { return found; });
    switch (result) {
        case ConnectSearch::TickResult::Found:
            m_buttonOk->Enable();
            m_buttonScan->Enable();
            m_text->SetValue(wxString::FromAscii(readerName.c_str()));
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
    if (m_closing) return;
    m_closing = true;
    // A port under probe is given up at once; the dialog ends when its answer comes. The
    // window drops whatever reader the search left connected.
    if (m_waiting) return m_link.CancelScan();
    EndDialog(wxID_CLOSE);
}

}  // namespace kest::ui
