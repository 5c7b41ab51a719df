/*
 * Builds the reader console frame: a flat toolbar with a check-style hold tool and a clear tool, a
 * multi-line read-only rich text area that fills the window, and a one-field status bar. Close and
 * the two tools are bound to virtual handlers that only skip.
 */
#include "app/wxConsoleFrame.h"

#include <wx/sizer.h>

#include "app/Fonts.h"
#include "resources/Resources.h"

namespace kest::ui {

wxConsoleFrame::wxConsoleFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(ArialNormal());

    m_toolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, wxID_ANY);
    m_toolBar->SetToolBitmapSize(wxSize(16, 16));
    m_toolHold = m_toolBar->AddTool(
        ID_CONSOLE_TOOL_HOLD, wxEmptyString, resources::ResourceBitmap("ICO_PAUSE", 16),
        wxNullBitmap, wxITEM_CHECK, wxS("Start / Stop Updating"), wxEmptyString, nullptr);
    m_toolClear = m_toolBar->AddTool(ID_CONSOLE_TOOL_CLEAR, wxEmptyString,
                                     resources::ResourceBitmap("ICO_CLEAR", 16), wxNullBitmap,
                                     wxITEM_NORMAL, wxS("Clear Console"), wxEmptyString, nullptr);
    // Realize must follow the last AddTool, or the tools are not shown.
    m_toolBar->Realize();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxTextCtrl(
        this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
        wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER);
    m_text->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                           wxEmptyString));
    sizer->Add(m_text, 1, wxEXPAND, 0);
    SetSizer(sizer);

    m_statusBar =
        CreateStatusBar(1, wxSTB_SIZEGRIP | wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END, wxID_ANY);

    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxConsoleFrame::OnClose, this);
    // Tool clicks are command events that reach the frame, so binding here with the tool id routes
    // each tool to its own handler. The two ids must stay distinct from those of any other control
    // in this frame.
    Bind(wxEVT_TOOL, &wxConsoleFrame::OnHoldToggle, this, ID_CONSOLE_TOOL_HOLD);
    Bind(wxEVT_TOOL, &wxConsoleFrame::OnClear, this, ID_CONSOLE_TOOL_CLEAR);
}

wxConsoleFrame::~wxConsoleFrame() = default;

}  // namespace kest::ui
