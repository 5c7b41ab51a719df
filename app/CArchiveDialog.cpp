#include "app/CArchiveDialog.h"

#include <wx/utils.h>

#include <algorithm>
#include <utility>

#include "archive/RunColumns.h"

namespace kest::ui {

CArchiveDialog::CArchiveDialog(wxWindow* parent, archive::Archive* store,
                               const std::string& storeError)
    : wxArchiveDialog(parent), m_store(store), m_storeError(storeError) {
    for (std::size_t c = 0; c < archive::kRunColumnCount; ++c)
        m_listRuns->AppendColumn(wxString::FromUTF8(archive::kRunColumnNames[c]));
    // The window's own last column: the note given with the latest read.
    m_listRuns->AppendColumn(wxS("note"));
    ReadRuns();
    Bind(wxEVT_SIZE, &CArchiveDialog::OnSize, this);
    for (std::size_t c = 0; c <= archive::kRunColumnCount; ++c)
        m_listRuns->SetColumnWidth(static_cast<int>(c), wxLIST_AUTOSIZE_USEHEADER);
}

std::string CArchiveDialog::AwayNote(const std::string& name, int waiting) {
    std::string wait;
    if (waiting < 0)
        wait = "how many reads wait to be sent is not known";
    else if (waiting == 0)
        wait = "no read waits to be sent";
    else if (waiting == 1)
        wait = "1 read waits to be sent";
    else
        wait = std::to_string(waiting) + " reads wait to be sent";
    return "The server " + name + " is not reached: the runs kept on this bench are shown; " +
           wait + ".";
}

void CArchiveDialog::ReadRuns(const std::string& said) {
    // Read here only: the filter narrows what is shown.
    m_rows.clear();
    m_benchFile = false;
    std::string line = m_storeError;
    wxString why;
    if (m_store) {
        archive::RunList list = m_store->ListRunsOrLocal({});
        if (!list.ok) {
            line = list.error;
        } else if (list.benchFile) {
            m_benchFile = true;
            line = AwayNote(m_store->Name(), list.waiting);
            why = wxString::FromUTF8(list.error);
        } else {
            line = m_store->Name();
        }
        m_rows = std::move(list.rows);
    }
    if (!said.empty()) line = said + "\n" + line;
    m_storeLine = wxString::FromUTF8(line);
    ShowStoreLine();
    m_labelStore->SetToolTip(why);
    m_buttonSend->Enable(m_store && m_store->UnsentCount() > 0);
    ShowRuns();
    Layout();
}

void CArchiveDialog::ShowStoreLine() {
    // Text as it is (a connection URI may hold "&"), wrapped to the dialog's width: the note
    // of a server away is longer than one line.
    m_labelStore->SetLabelText(m_storeLine);
    m_labelStore->Wrap(std::max(GetClientSize().x - 10, 100));
}

void CArchiveDialog::OnSize(wxSizeEvent& event) {
    ShowStoreLine();  // wrapped anew to the new width
    event.Skip();
}

void CArchiveDialog::ShowRuns() {
    const std::string filter = m_textUid->GetValue().ToStdString();
    m_listRuns->DeleteAllItems();
    m_shown.clear();
    for (const archive::RunRow& row : m_rows) {
        if (!archive::RunMatchesUid(row, filter)) continue;
        const auto texts = archive::RunColumnTexts(row);
        const long line =
            m_listRuns->InsertItem(m_listRuns->GetItemCount(), wxString::FromUTF8(texts[0]));
        for (std::size_t c = 1; c < texts.size(); ++c)
            m_listRuns->SetItem(line, static_cast<int>(c), wxString::FromUTF8(texts[c]));
        m_listRuns->SetItem(line, static_cast<int>(texts.size()), wxString::FromUTF8(row.note));
        m_shown.push_back(row.run);
    }
    UpdateButtons();
}

std::vector<std::int64_t> CArchiveDialog::SelectedRuns() const {
    std::vector<std::int64_t> runs;
    for (long line = m_listRuns->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
         line != -1; line = m_listRuns->GetNextItem(line, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        runs.push_back(m_shown.at(static_cast<std::size_t>(line)));
    return runs;
}

void CArchiveDialog::UpdateButtons() {
    const std::size_t selected = SelectedRuns().size();
    m_buttonOpen->Enable(selected == 1);
    m_buttonCompare->Enable(selected >= 2);
}

void CArchiveDialog::Choose(int result) {
    m_chosen = SelectedRuns();
    EndModal(result);
}

void CArchiveDialog::OnUidFilter(wxCommandEvent&) { ShowRuns(); }
void CArchiveDialog::OnRunSelected(wxListEvent&) { UpdateButtons(); }

void CArchiveDialog::OnRunActivated(wxListEvent& event) {
    m_chosen = {m_shown.at(static_cast<std::size_t>(event.GetIndex()))};
    EndModal(ID_OPEN_RUN);
}

void CArchiveDialog::OnOpen(wxCommandEvent&) {
    if (SelectedRuns().size() == 1) Choose(ID_OPEN_RUN);
}

void CArchiveDialog::OnCompare(wxCommandEvent&) {
    if (SelectedRuns().size() >= 2) Choose(ID_COMPARE_RUNS);
}

void CArchiveDialog::OnSendWaiting(wxCommandEvent&) {
    if (!m_store) return;
    wxBusyCursor busy;
    const archive::SyncResult result = m_store->Sync();
    m_sent = m_sent || result.ok;
    std::string said = result.message;
    if (result.ok)
        said = std::to_string(result.sent) + " sent, " +
               (result.remaining < 0 ? std::string("how many wait is not known")
                                     : std::to_string(result.remaining) + " waiting");
    ReadRuns(said);
}

void CArchiveDialog::OnCloseButton(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace kest::ui
