#include "app/CArchiveDialog.h"

#include "archive/RunColumns.h"

namespace kest::ui {

CArchiveDialog::CArchiveDialog(wxWindow* parent, archive::Archive* store,
                               const std::string& storeError)
    : wxArchiveDialog(parent) {
    for (std::size_t c = 0; c < archive::kRunColumnCount; ++c)
        m_listRuns->AppendColumn(wxString::FromUTF8(archive::kRunColumnNames[c]));
    // The window's own last column: the note given with the latest read.
    m_listRuns->AppendColumn(wxS("note"));
    std::string error = storeError;
    if (store) {
        // Read once: the filter only narrows what is shown.
        if (store->ListRuns({}, m_rows, error))
            m_labelStore->SetLabel(wxString::FromUTF8(store->Name()));
    }
    if (!error.empty()) m_labelStore->SetLabel(wxString::FromUTF8(error));
    ShowRuns();
    for (std::size_t c = 0; c <= archive::kRunColumnCount; ++c)
        m_listRuns->SetColumnWidth(static_cast<int>(c), wxLIST_AUTOSIZE_USEHEADER);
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

void CArchiveDialog::OnCloseButton(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace kest::ui
