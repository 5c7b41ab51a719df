// The archive's queries on one database, the same SQL for both engines. Throws
// DatabaseError; the Archive classes turn that into results.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "archive/Database.h"

namespace kest::archive {

// Every statement the store runs; SqlText (SqlStore.cpp) holds the one text of each.
enum class Sql {
    AddRun,
    FindRun,
    AddRead,
    FindRead,
    FindImage,
    AddSample,
    AddTouch,
    ReadIndex,
    Runs,
    CountReads,
    NthRead,
    Load,
    RunReads,
    RunCandidates,
    LatestOfRun,
    // the bench's file: reads waiting to be sent
    MarkUnsent,
    Unsent,
    UnsentWaiting,
    UnsentReads,
    UnsentReadsNoSpool,
    MarkSent,
    SetAside,
    ReadLabel,
    SpoolPresent,
    Count  // not a statement: how many there are
};

class SqlStore {
public:
    // Checks and migrates the schema first.
    explicit SqlStore(std::unique_ptr<Database> db);
    ~SqlStore();

    struct Added {
        std::int64_t readId = 0;
        std::int64_t run = 0;
        int readIndex = 0;
        bool already = false;  // the same read was stored before
    };
    // One transaction: the run, the read, its samples and touch events; with `unsent` also
    // the mark that it waits to be sent.
    Added Add(const monitor::TagReading& reading, const std::string& bench,
              const std::string& programVersion, bool unsent = false);

    std::vector<RunRow> Runs(const RunFilter& filter);
    // The read id of read `readIndex` (from 1; 0 = latest) of a run, if there is one.
    std::optional<std::int64_t> FindRead(std::int64_t run, int readIndex);
    StoredReading Load(std::int64_t readId);

    // Whether a stored read of the tag's run (its UID and start date word, the same counts or
    // more) holds the tag's logged MONDAT words as the tag holds them.
    bool HoldsLoggedWords(const monitor::TagReading& tag);

    // The table of reads set aside (`set_aside`) lives in the bench's file only, outside
    // the numbered schema, so that neither the server's schema nor older programs reading
    // the file are touched: created when `create`, else only looked for.
    void PrepareSpool(bool create);

    // Reads marked unsent and not yet marked sent nor set aside, oldest first.
    std::vector<std::int64_t> Unsent();
    // Reads marked unsent and not marked sent: the waiting, then the set aside.
    std::vector<UnsentRead> UnsentReads();
    void MarkSent(std::int64_t readId);
    // Keeps the read, unsent, and passes over it from now on.
    void SetAside(std::int64_t readId, const std::string& reason);
    // The UID and read time of a stored read, without decoding its banks.
    SetAsideRead Label(std::int64_t readId);

    Database& Db() { return *m_db; }

private:
    std::unique_ptr<Statement>& Prepared(Sql which);
    // (read id, run id) of the read with this identity, or of the first read of this image.
    std::optional<std::pair<std::int64_t, std::int64_t>> StoredRead(const std::string& sha,
                                                                    std::int64_t readTime,
                                                                    const std::string& bench);
    std::optional<std::pair<std::int64_t, std::int64_t>> StoredImage(const std::string& sha);
    std::int64_t RunOf(const monitor::TagReading& reading, const std::string& uid,
                       std::int64_t startWord);

    std::unique_ptr<Database> m_db;
    std::array<std::unique_ptr<Statement>, static_cast<std::size_t>(Sql::Count)> m_statements;
    bool m_spool = false;  // the bench's file has its set_aside table
};

}  // namespace kest::archive
