/*
 * Builds the connect dialog as a column: a 128-pixel search picture, a read-only bold text line, a
 * 0 to 100 gauge that starts empty, and a row where Scan and OK share the width equally. Close,
 * Scan and OK are bound to virtual handlers that only skip; OnTimer is left unbound here.
 */
#include "app/wxConnectDialog.h"

#include <wx/sizer.h>

#include "app/Fonts.h"
#include "resources/Resources.h"

namespace kest::ui {

wxConnectDialog::wxConnectDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(ArialNormal());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_bitmap =
        new wxStaticBitmap(this, wxID_ANY, resources::ResourceBitmap("ICO_CONNECT_SEARCH", 128),
                           wxDefaultPosition, wxSize(128, 128), 0);
    sizer->Add(m_bitmap, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_READONLY | wxTE_RICH | wxSUNKEN_BORDER);
    m_text->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    // Proportion 1 gives the text line all the height beyond the picture, gauge and buttons when
    // the dialog is resized.
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 5);

    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 20), wxGA_HORIZONTAL);
    m_gauge->SetValue(0);
    sizer->Add(m_gauge, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonScan = new wxButton(this, wxID_ANY, wxS("Scan"), wxDefaultPosition, wxSize(-1, 40), 0);
    m_buttonScan->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    buttons->Add(m_buttonScan, 1, wxEXPAND | wxALL, 5);
    // Created with wxID_ANY, so pressing OK does not end the dialog unless a derived OnOk does so.
    m_buttonOk = new wxButton(this, wxID_ANY, wxS("OK"), wxDefaultPosition, wxSize(-1, 40), 0);
    m_buttonOk->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    buttons->Add(m_buttonOk, 1, wxEXPAND | wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND, 5);

    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxConnectDialog::OnClose, this);
    m_buttonScan->Bind(wxEVT_BUTTON, &wxConnectDialog::OnScan, this);
    m_buttonOk->Bind(wxEVT_BUTTON, &wxConnectDialog::OnOk, this);
}

wxConnectDialog::~wxConnectDialog() = default;

}  // namespace kest::ui
