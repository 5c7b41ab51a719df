/*
 * Builds the history dialog: a bold, multi-line, read-only rich text area that takes all spare
 * height, above a full-width OK button. Close and OK are bound to virtual handlers that only skip;
 * because OK has wxID_ANY, only a derived OnOk can end the dialog from that button.
 */
#include "app/wxHistoryDialog.h"

#include <wx/sizer.h>

#include "app/Fonts.h"

namespace kest::ui {

wxHistoryDialog::wxHistoryDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(ArialNormal());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxTextCtrl(
        this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
        wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER);
    m_text->SetFont(Arial(10, wxFONTWEIGHT_BOLD));
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 5);

    m_buttonOk = new wxButton(this, wxID_ANY, wxS("OK"), wxDefaultPosition, wxSize(-1, 40), 0);
    m_buttonOk->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    sizer->Add(m_buttonOk, 0, wxEXPAND | wxALL, 5);

    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxHistoryDialog::OnClose, this);
    m_buttonOk->Bind(wxEVT_BUTTON, &wxHistoryDialog::OnOk, this);
}

wxHistoryDialog::~wxHistoryDialog() = default;

}  // namespace kest::ui
