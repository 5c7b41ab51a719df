#include "app/CArchiveDialog.h"

#include <wx/utils.h>

#include <algorithm>
#include <utility>

#include "render/RunColumns.h"

namespace kest::ui {

CArchiveDialog::CArchiveDialog(wxWindow* parent, archive::Archive* store,
                               const std::string& storeError)
    : wxArchiveDialog(parent), m_store(store), m_storeError(storeError) {
    for (std::size_t c = 0; c < render::kRunColumnCount; ++c)
        m_listRuns->AppendColumn(wxString::FromUTF8(render::kRunColumnHeadings[c]));
    // The window's own last column: the note given with the latest read.
    m_listRuns->AppendColumn(wxS("Note"));
    ReadRuns();
    Bind(wxEVT_SIZE, &CArchiveDialog::OnSize, this);
    for (std::size_t c = 0; c <= render::kRunColumnCount; ++c)
        m_listRuns->SetColumnWidth(static_cast<int>(c), wxLIST_AUTOSIZE_USEHEADER);
}

std::string CArchiveDialog::AwayNote(const std::string& name, const archive::Result<int>& waiting) {
    std::string wait;
    if (!waiting)
        wait = "how many reads wait to be sent is not known (" + waiting.error().message + ")";
    else if (*waiting == 0)
        wait = "no read waits to be sent";
    else if (*waiting == 1)
        wait = "1 read waits to be sent";
    else
        wait = std::to_string(*waiting) + " reads wait to be sent";
    return "The server " + name + " is not reached: the runs kept on this bench are shown; " +
           wait + ".";
}

void CArchiveDialog::ReadRuns(const std::string& said) {
    // Read here only: the filter narrows what is shown.
    m_rows.clear();
    m_benchFile = false;
    std::string line = m_storeError;
    wxString why;
    archive::Result<int> waiting = 0;
    if (m_store) {
        waiting = m_store->UnsentCount();
        archive::Result<archive::RunList> list = m_store->ListRunsOrLocal({});
        if (!list) {
            line = list.error().message;
        } else if (list->benchFile) {
            m_benchFile = true;
            line = AwayNote(m_store->Name(), list->waiting);
            why = wxString::FromUTF8(list->away);
        } else {
            line = m_store->Name();
            if (!waiting)
                line += "\nThe reads waiting on this bench cannot be counted (" +
                        waiting.error().message + ").";
        }
        if (list) m_rows = std::move(list->rows);
    }
    if (!said.empty()) line = said + "\n" + line;
    m_storeLine = wxString::FromUTF8(line);
    ShowStoreLine();
    m_labelStore->SetToolTip(why);
    m_buttonSend->Enable(m_store && waiting && *waiting > 0);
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
        if (!render::RunMatchesUid(row, filter)) continue;
        const auto texts = render::RunColumnTexts(row);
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
    const archive::Result<archive::Synced> result = m_store->Sync();
    m_sent = m_sent || result.has_value();
    std::string said;
    if (!result) {
        said = result.error().message;
    } else {
        said = std::to_string(result->sent) + " sent, " + std::to_string(result->remaining) +
               " waiting";
        for (const archive::SetAsideRead& r : result->setAside)
            said +=
                "\nRead " + std::to_string(r.readId) + " (" + r.uid + ") set aside: " + r.reason;
    }
    ReadRuns(said);
}

void CArchiveDialog::OnCloseButton(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace kest::ui
