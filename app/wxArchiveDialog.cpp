/*
 * Lays out the archive dialog: a UID filter row, a report-style list of runs that takes all spare
 * height, a status label, and a button row with Close pushed to the right by a stretch spacer.
 * After layout, each input is bound to a virtual handler. The base handlers only skip, so the
 * filter, the selection and the buttons do nothing until a derived class overrides them.
 */
#include "app/wxArchiveDialog.h"

#include <wx/sizer.h>

#include "app/Fonts.h"

namespace kest::ui {

wxArchiveDialog::wxArchiveDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    // The dialog can never be shrunk below 600 by 300 pixels; there is no maximum.
    SetSizeHints(wxSize(600, 300), wxDefaultSize);
    SetFont(ArialNormal());

    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* filterSizer = new wxBoxSizer(wxHORIZONTAL);
    m_labelUid = new wxStaticText(this, wxID_ANY, wxS("UID"));
    filterSizer->Add(m_labelUid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_textUid = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    // Limits only what the user types, to 16 characters; SetValue from code also raises wxEVT_TEXT
    // and so reaches OnUidFilter, which ChangeValue would not.
    m_textUid->SetMaxLength(16);
    filterSizer->Add(m_textUid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(filterSizer, 0, wxEXPAND, 5);

    m_listRuns = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_HRULES | wxSUNKEN_BORDER);
    sizer->Add(m_listRuns, 1, wxEXPAND | wxALL, 5);

    m_labelStore = new wxStaticText(this, wxID_ANY, wxEmptyString);
    sizer->Add(m_labelStore, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonOpen = new wxButton(this, wxID_ANY, wxS("Open"));
    buttons->Add(m_buttonOpen, 0, wxALL, 5);
    m_buttonCompare = new wxButton(this, wxID_ANY, wxS("Compare"));
    buttons->Add(m_buttonCompare, 0, wxALL, 5);
    m_buttonSend = new wxButton(this, wxID_ANY, wxS("Send waiting reads"));
    buttons->Add(m_buttonSend, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    // wxID_CANCEL ties this button to Escape and to the dialog's default cancel handling, which
    // the skipping OnCloseButton lets through.
    m_buttonClose = new wxButton(this, wxID_CANCEL, wxS("Close"));
    buttons->Add(m_buttonClose, 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND, 5);

    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    m_textUid->Bind(wxEVT_TEXT, &wxArchiveDialog::OnUidFilter, this);
    // Selection and deselection share one handler, so it runs on every change to the set of
    // selected runs.
    m_listRuns->Bind(wxEVT_LIST_ITEM_SELECTED, &wxArchiveDialog::OnRunSelected, this);
    m_listRuns->Bind(wxEVT_LIST_ITEM_DESELECTED, &wxArchiveDialog::OnRunSelected, this);
    m_listRuns->Bind(wxEVT_LIST_ITEM_ACTIVATED, &wxArchiveDialog::OnRunActivated, this);
    m_buttonOpen->Bind(wxEVT_BUTTON, &wxArchiveDialog::OnOpen, this);
    m_buttonCompare->Bind(wxEVT_BUTTON, &wxArchiveDialog::OnCompare, this);
    m_buttonSend->Bind(wxEVT_BUTTON, &wxArchiveDialog::OnSendWaiting, this);
    m_buttonClose->Bind(wxEVT_BUTTON, &wxArchiveDialog::OnCloseButton, this);
}

wxArchiveDialog::~wxArchiveDialog() = default;

}  // namespace kest::ui
