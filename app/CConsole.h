// The reader console window: shows every line the reader object writes, can
// hold lines back while updating is stopped, and hides instead of closing.
#pragma once

#include <wx/textctrl.h>

#include "app/ConsoleLog.h"
#include "app/wxConsoleFrame.h"
#include "reader/ConsoleSink.h"

namespace kest::ui {

class CMainFrame;

class CConsole : public wxConsoleFrame, public reader::ConsoleSink {
public:
    // `owner` is the main window, asked to switch the console off when its close
    // box is used; it may be null (the console then just hides).
    explicit CConsole(CMainFrame* owner);

    // One complete line, Latin-1, with its line feed. From any thread: a line from another
    // thread is shown later, in order, on the window's thread.
    void Log(const char* line) override;

    bool IsUpdatingStopped() const { return m_lines.IsStopped(); }
    // The whole text shown, as the control holds it.
    wxString GetShownText() const { return m_text->GetValue(); }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnHoldToggle(wxCommandEvent& event) override;
    void OnClear(wxCommandEvent& event) override;

private:
    void Display(const ConsoleUpdate& update);

    CMainFrame* m_owner;
    ConsoleLog m_lines;      // the held text and the stopped flag
    wxTextAttr m_lineStyle;  // blue, 8-point fixed pitch
};

}  // namespace kest::ui
