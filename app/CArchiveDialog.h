// File > "Archive...": the stored runs (the same columns as `tmxctl archive list`, headed in
// words, then the latest read's note), narrowed by a UID filter. "Open" (or a double click) chooses
// one run to show on the result pages; "Compare" chooses several to draw on one graph. With a
// PostgreSQL server away it lists the runs kept on this bench, says so and how many reads
// wait, and "Send waiting reads" sends them as `tmxctl archive sync` does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/wxArchiveDialog.h"
#include "archive/Archive.h"

namespace kest::ui {

// What the archive window lists: the runs and the line under them.
struct ArchiveListing {
    std::string line;        // the store's name, or why there is none, or the away note
    std::string away;        // why the server is not reached (the line's tooltip)
    bool benchFile = false;  // the runs are this bench's own (the server away)
    bool canSend = false;    // reads wait to be sent, and there is a store to send them with
    std::vector<archive::RunRow> rows;  // every run, newest first
};

// What the archive window asks of the archive: carried out off the window's thread (a server
// that does not answer costs its time-outs), each answer given later on the window's thread.
class ArchiveTasks {
public:
    virtual ~ArchiveTasks() = default;
    virtual void ListRuns(std::function<void(ArchiveListing listing)> then) = 0;
    // Sends the reads waiting on this bench, then lists again; `sent`: the server took them.
    virtual void SendWaiting(std::function<void(bool sent, ArchiveListing listing)> then) = 0;
};

class CArchiveDialog : public wxArchiveDialog {
public:
    // What ShowModal returns besides wxID_CANCEL.
    enum { ID_OPEN_RUN = wxID_HIGHEST + 100, ID_COMPARE_RUNS };

    // Lists the runs at once, through `tasks`.
    CArchiveDialog(wxWindow* parent, ArchiveTasks& tasks);

    // The runs chosen by "Open" (one) or "Compare" (several), in list order.
    const std::vector<std::int64_t>& ChosenRuns() const { return m_chosen; }
    // The list came from this bench's file (the server away): the chosen runs are numbered
    // there, for Archive::LoadLocalReading.
    bool ListsBenchFile() const { return m_benchFile; }
    // A "Send waiting reads" reached the server.
    bool SentWaiting() const { return m_sent; }
    // The archive has not answered yet (listing, or sending).
    bool IsWaiting() const { return m_waiting; }

    // What `store` lists (null: none, and `storeError` says why); `said` heads the line.
    static ArchiveListing List(archive::Archive* store, const std::string& storeError,
                               const std::string& said = {});
    // "Send waiting reads" with `store`: what the line under the list says of it, and whether
    // the server took them.
    static std::string SendWaitingReads(archive::Archive& store, bool& sent);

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
    // Shows what the archive listed.
    void ShowListing(ArchiveListing listing);
    void ShowStoreLine();
    void OnSize(wxSizeEvent& event);
    void ShowRuns();
    std::vector<std::int64_t> SelectedRuns() const;
    void UpdateButtons();
    void Choose(int result);

    ArchiveTasks& m_tasks;
    bool m_waiting = false;
    wxString m_storeLine;  // under the list: the store's name, or why not, or the note
    bool m_benchFile = false;
    bool m_sent = false;
    std::vector<archive::RunRow> m_rows;  // every run, newest first
    std::vector<std::int64_t> m_shown;    // run of each list line
    std::vector<std::int64_t> m_chosen;
};

}  // namespace kest::ui
