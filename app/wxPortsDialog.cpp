/*
 * Builds the ports dialog's widgets in code and stacks them in one vertical sizer: a four-column
 * report list, then a row with a port choice, an editable device combo and an Assign button, then
 * a result text and a Close button. The close event and both buttons are bound to virtual handlers
 * that only skip the event, so a derived class overrides them to act.
 */
#include "app/wxPortsDialog.h"

#include <wx/sizer.h>

#include "app/Fonts.h"

namespace kest::ui {

wxPortsDialog::wxPortsDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(ArialNormal());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxSUNKEN_BORDER);
    m_list->AppendColumn(wxS("Port"), wxLIST_FORMAT_LEFT, 60);
    m_list->AppendColumn(wxS("Device"), wxLIST_FORMAT_LEFT, 300);
    m_list->AppendColumn(wxS("Source"), wxLIST_FORMAT_LEFT, 80);
    m_list->AppendColumn(wxS("USB device"), wxLIST_FORMAT_LEFT, 180);
    // Proportion 1 gives the list all extra height when the dialog is resized; every other row
    // keeps its natural height.
    sizer->Add(m_list, 1, wxEXPAND | wxALL, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_choicePort = new wxChoice(this, wxID_ANY);
    row->Add(m_choicePort, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_comboDevice = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   0, nullptr, wxCB_DROPDOWN);
    row->Add(m_comboDevice, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_buttonAssign = new wxButton(this, wxID_ANY, wxS("Assign"));
    row->Add(m_buttonAssign, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(row, 0, wxEXPAND, 0);

    m_textResult = new wxStaticText(this, wxID_ANY, wxEmptyString);
    sizer->Add(m_textResult, 0, wxEXPAND | wxALL, 5);

    // A width of -1 keeps the default width, which wxEXPAND then stretches across the dialog; the
    // height is fixed at 40 pixels.
    m_buttonClose = new wxButton(this, wxID_ANY, wxS("Close"), wxDefaultPosition, wxSize(-1, 40));
    m_buttonClose->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    sizer->Add(m_buttonClose, 0, wxEXPAND | wxALL, 5);

    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    // The handlers are bound through pointers to virtual members, so events reach a derived
    // class's overrides.
    Bind(wxEVT_CLOSE_WINDOW, &wxPortsDialog::OnClose, this);
    m_buttonAssign->Bind(wxEVT_BUTTON, &wxPortsDialog::OnAssign, this);
    m_buttonClose->Bind(wxEVT_BUTTON, &wxPortsDialog::OnCloseButton, this);
}

wxPortsDialog::~wxPortsDialog() = default;

}  // namespace kest::ui
