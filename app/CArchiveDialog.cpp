/*
 * Lists the archive's runs and turns a selection into the run numbers that ShowModal's caller
 * reads. Listing and sending go through ArchiveTasks, whose answers arrive later; a weak reference
 * drops any answer that comes after the dialog is gone. ShowListing stores every row, and ShowRuns
 * rebuilds the visible lines from them through the UID filter. It keeps m_shown parallel to the
 * list lines, so a line index maps to its run. List, AwayNote and SendWaitingReads are static, so
 * a task can call them without the dialog.
 */
#include "app/CArchiveDialog.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <utility>

#include "render/RunColumns.h"

namespace kest::ui {

CArchiveDialog::CArchiveDialog(wxWindow* parent, ArchiveTasks& tasks)
    : wxArchiveDialog(parent), m_tasks(tasks) {
    for (std::size_t c = 0; c < render::kRunColumnCount; ++c)
        m_listRuns->AppendColumn(wxString::FromUTF8(render::kRunColumnHeadings[c]));
    // The window's own last column: the note given with the latest read.
    m_listRuns->AppendColumn(wxS("Note"));
    Bind(wxEVT_SIZE, &CArchiveDialog::OnSize, this);
    // The `<=` also sizes the Note column: kRunColumnCount headed columns plus one, indices 0 to
    // kRunColumnCount.
    for (std::size_t c = 0; c <= render::kRunColumnCount; ++c)
        m_listRuns->SetColumnWidth(static_cast<int>(c), wxLIST_AUTOSIZE_USEHEADER);
    m_storeLine = wxS("Reading the archive...");
    ShowStoreLine();
    // Send stays greyed until a listing says reads wait; with no rows yet, UpdateButtons greys
    // Open and Compare.
    m_buttonSend->Disable();
    UpdateButtons();
    // Set before the request goes out, so a Send pressed while the first listing is still out
    // returns at once.
    m_waiting = true;
    wxWeakRef<CArchiveDialog> alive(this);
    m_tasks.ListRuns([alive](ArchiveListing listing) {
        if (alive) alive->ShowListing(std::move(listing));
    });
}

// A known count of 3 gives "3 reads wait to be sent"; an error result puts its message in
// parentheses instead of a count.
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

ArchiveListing CArchiveDialog::List(archive::Archive* store, const std::string& storeError,
                                    const std::string& said) {
    // Read here only: the filter narrows what is shown.
    ArchiveListing listing;
    listing.line = storeError;
    // Starts at a known zero, so with no store canSend stays false.
    archive::Result<int> waiting = 0;
    if (store) {
        waiting = store->UnsentCount();
        archive::Result<archive::RunList> list = store->ListRunsOrLocal({});
        if (!list) {
            listing.line = list.error().message;
        } else if (list->benchFile) {
            listing.benchFile = true;
            listing.line = AwayNote(store->Name(), list->waiting);
            listing.away = list->away;
        } else {
            listing.line = store->Name();
            if (!waiting)
                listing.line += "\nThe reads waiting on this bench cannot be counted (" +
                                waiting.error().message + ").";
        }
        // Rows are taken whenever the list call succeeded, from the server or the bench file
        // alike.
        if (list) listing.rows = std::move(list->rows);
    }
    // For example, after a send the line reads "2 sent, 0 waiting", then the store's name on the
    // next line.
    if (!said.empty()) listing.line = said + "\n" + listing.line;
    // Send is offered only with a store and a count that is known and above zero; a failed count
    // keeps it greyed.
    listing.canSend = store && waiting && *waiting > 0;
    return listing;
}

void CArchiveDialog::ShowListing(ArchiveListing listing) {
    m_waiting = false;
    m_rows = std::move(listing.rows);
    m_benchFile = listing.benchFile;
    m_storeLine = wxString::FromUTF8(listing.line);
    ShowStoreLine();
    m_labelStore->SetToolTip(wxString::FromUTF8(listing.away));
    m_buttonSend->Enable(listing.canSend);
    ShowRuns();
    Layout();
}

void CArchiveDialog::ShowStoreLine() {
    // Text as it is (a connection URI may hold "&"), wrapped to the dialog's width: the note
    // of a server away is longer than one line.
    m_labelStore->SetLabelText(m_storeLine);
    // Wraps at the client width less 10 pixels, never under 100: a client 80 pixels wide still
    // wraps at 100.
    m_labelStore->Wrap(std::max(GetClientSize().x - 10, 100));
}

void CArchiveDialog::OnSize(wxSizeEvent& event) {
    ShowStoreLine();  // wrapped anew to the new width
    event.Skip();
}

void CArchiveDialog::ShowRuns() {
    const std::string filter = m_textUid->GetValue().ToStdString();
    // The list and m_shown are cleared together, so line i of the list is always m_shown[i].
    m_listRuns->DeleteAllItems();
    m_shown.clear();
    for (const archive::RunRow& row : m_rows) {
        if (!render::RunMatchesUid(row, filter)) continue;
        const auto texts = render::RunColumnTexts(row);
        const long line =
            m_listRuns->InsertItem(m_listRuns->GetItemCount(), wxString::FromUTF8(texts[0]));
        for (std::size_t c = 1; c < texts.size(); ++c)
            m_listRuns->SetItem(line, static_cast<int>(c), wxString::FromUTF8(texts[c]));
        // The row's note goes into the extra column after the headed ones.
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
    // Copied before EndModal, because the caller reads ChosenRuns only after ShowModal has
    // returned.
    m_chosen = SelectedRuns();
    EndModal(result);
}

void CArchiveDialog::OnUidFilter(wxCommandEvent&) { ShowRuns(); }
void CArchiveDialog::OnRunSelected(wxListEvent&) { UpdateButtons(); }

void CArchiveDialog::OnRunActivated(wxListEvent& event) {
    // A double click opens the activated line alone, whatever else is selected.
    m_chosen = {m_shown.at(static_cast<std::size_t>(event.GetIndex()))};
    EndModal(ID_OPEN_RUN);
}

void CArchiveDialog::OnOpen(wxCommandEvent&) {
    // These checks repeat the buttons' enable rules, so an event that arrives with the wrong
    // selection does nothing.
    if (SelectedRuns().size() == 1) Choose(ID_OPEN_RUN);
}

void CArchiveDialog::OnCompare(wxCommandEvent&) {
    if (SelectedRuns().size() >= 2) Choose(ID_COMPARE_RUNS);
}

void CArchiveDialog::OnSendWaiting(wxCommandEvent&) {
    // One request at a time: a press while listing or sending is ignored.
    if (m_waiting) return;
    m_waiting = true;
    m_buttonSend->Disable();
    wxWeakRef<CArchiveDialog> alive(this);
    m_tasks.SendWaiting([alive](bool sent, ArchiveListing listing) {
        if (!alive) return;
        // Once any send has reached the server, m_sent stays true, even when a later send fails.
        alive->m_sent = alive->m_sent || sent;
        alive->ShowListing(std::move(listing));
    });
}

std::string CArchiveDialog::SendWaitingReads(archive::Archive& store, bool& sent) {
    const archive::Result<archive::Synced> result = store.Sync();
    // Counts as sent whenever Sync returned a value, even when some reads were set aside.
    sent = result.has_value();
    std::string said;
    if (!result) {
        said = result.error().message;
    } else {
        // For example, "4 sent, 1 waiting", followed by one line for each read set aside, with its
        // id, UID and reason.
        said = std::to_string(result->sent) + " sent, " + std::to_string(result->remaining) +
               " waiting";
        for (const archive::SetAsideRead& r : result->setAside)
            said +=
                "\nRead " + std::to_string(r.readId) + " (" + r.uid + ") set aside: " + r.reason;
    }
    return said;
}

void CArchiveDialog::OnCloseButton(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace kest::ui
