// The archive's queries on one database, the same SQL for both engines. Throws
// DatabaseError; the Archive classes turn that into results.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "archive/Database.h"

namespace kest::archive {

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

    // Reads marked unsent and not yet marked sent, oldest first.
    std::vector<std::int64_t> Unsent();
    void MarkSent(std::int64_t readId);

    Database& Db() { return *m_db; }

private:
    std::unique_ptr<Statement>& Prepared(std::unique_ptr<Statement>& slot, const char* sql);
    // (read id, run id) of the read with this identity, or of the first read of this image.
    std::optional<std::pair<std::int64_t, std::int64_t>> StoredRead(const std::string& sha,
                                                                    std::int64_t readTime,
                                                                    const std::string& bench);
    std::optional<std::pair<std::int64_t, std::int64_t>> StoredImage(const std::string& sha);
    std::int64_t RunOf(const monitor::TagReading& reading, const std::string& uid,
                       std::int64_t startWord);

    std::unique_ptr<Database> m_db;
    std::unique_ptr<Statement> m_addRun, m_findRun, m_addRead, m_findRead, m_addSample, m_addTouch,
        m_readIndex, m_runs, m_nthRead, m_countReads, m_load, m_markUnsent, m_unsent, m_markSent;
    std::unique_ptr<Statement> m_findImage, m_runCandidates, m_latestOfRun;
    std::unique_ptr<Statement> m_runReads;  // HoldsLoggedWords
};

}  // namespace kest::archive
