// File > "Archive...": the stored runs (the same columns as `tmxctl archive list`, headed in
// words, then the latest read's note), narrowed by a UID filter. "Open" (or a double click) chooses
// one run to show on the result pages; "Compare" chooses several to draw on one graph. With a
// PostgreSQL server away it lists the runs kept on this bench, says so and how many reads
// wait, and "Send waiting reads" sends them as `tmxctl archive sync` does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/wxArchiveDialog.h"
#include "archive/Archive.h"

namespace kest::ui {

class CArchiveDialog : public wxArchiveDialog {
public:
    // What ShowModal returns besides wxID_CANCEL.
    enum { ID_OPEN_RUN = wxID_HIGHEST + 100, ID_COMPARE_RUNS };

    // `store` may be null: the list stays empty and `storeError` says why.
    CArchiveDialog(wxWindow* parent, archive::Archive* store, const std::string& storeError);

    // The runs chosen by "Open" (one) or "Compare" (several), in list order.
    const std::vector<std::int64_t>& ChosenRuns() const { return m_chosen; }
    // The list came from this bench's file (the server away): the chosen runs are numbered
    // there, for Archive::LoadLocalReading.
    bool ListsBenchFile() const { return m_benchFile; }
    // A "Send waiting reads" reached the server.
    bool SentWaiting() const { return m_sent; }

    // The line under the list while the server `name` is away.
    static std::string AwayNote(const std::string& name, const archive::Result<int>& waiting);

protected:
    void OnUidFilter(wxCommandEvent& event) override;
    void OnRunSelected(wxListEvent& event) override;
    void OnRunActivated(wxListEvent& event) override;
    void OnOpen(wxCommandEvent& event) override;
    void OnCompare(wxCommandEvent& event) override;
    void OnSendWaiting(wxCommandEvent& event) override;
    void OnCloseButton(wxCommandEvent& event) override;

private:
    // Asks the store for its runs again; `said` (the outcome of a send) heads the line under
    // the list.
    void ReadRuns(const std::string& said = {});
    void ShowStoreLine();
    void OnSize(wxSizeEvent& event);
    void ShowRuns();
    std::vector<std::int64_t> SelectedRuns() const;
    void UpdateButtons();
    void Choose(int result);

    archive::Archive* m_store;
    std::string m_storeError;
    wxString m_storeLine;  // under the list: the store's name, or why not, or the note
    bool m_benchFile = false;
    bool m_sent = false;
    std::vector<archive::RunRow> m_rows;  // every run, newest first
    std::vector<std::int64_t> m_shown;    // run of each list line
    std::vector<std::int64_t> m_chosen;
};

}  // namespace kest::ui
