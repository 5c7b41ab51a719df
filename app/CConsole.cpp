#include "app/CConsole.h"

#include <wx/thread.h>

#include <string>

#include <wx/strconv.h>

#include "app/CMainFrame.h"
#include "app/Fonts.h"
#include "resources/Resources.h"

namespace kest::ui {

CConsole::CConsole(CMainFrame* owner)
    : wxConsoleFrame(owner),
      m_owner(owner),
      m_lineStyle(wxColour(wxS("BLUE")), wxNullColour, Teletype(8)) {
    SetIcon(resources::ResourceIcon("APPICON"));
    m_text->Clear();
    m_text->SetDefaultStyle(m_lineStyle);
}

void CConsole::Log(const char* line) {
    if (line == nullptr) return;
    if (!wxIsMainThread()) {
        // The reader logs from the operation worker: the line joins the window's queue, behind
        // what the operation showed before it and before the operation's end. The main window
        // deletes the console only after the worker has ended, and its queue goes with it.
        wxEvtHandler* queue = m_owner != nullptr ? static_cast<wxEvtHandler*>(m_owner) : this;
        queue->CallAfter([this, text = std::string(line)] { Log(text.c_str()); });
        return;
    }
    Display(m_lines.Append(line));
}

void CConsole::Display(const ConsoleUpdate& update) {
    if (!update.append) return;
    // The reader passes Latin-1 bytes through unchanged (answers may hold bytes above 0x7F).
    m_text->AppendText(wxString(update.text.data(), wxConvISO8859_1, update.text.size()));
    m_text->ScrollLines(1);
}

void CConsole::OnHoldToggle(wxCommandEvent& event) {
    if (event.IsChecked())
        m_lines.Stop();
    else
        Display(m_lines.Start());
}

void CConsole::OnClear(wxCommandEvent&) {
    m_lines.Clear();
    m_text->Clear();
    m_text->SetDefaultStyle(m_lineStyle);
}

void CConsole::OnClose(wxCloseEvent& event) {
    // Never destroyed here: the main window deletes the console after the reader,
    // which logs into it up to its last disconnect.
    if (event.CanVeto()) event.Veto();
    if (m_owner != nullptr)
        m_owner->ShowConsole(false);
    else
        Hide();
}

}  // namespace kest::ui
