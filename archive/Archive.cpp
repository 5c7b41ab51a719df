// The two archives behind the interface: a SQLite file alone, and a PostgreSQL database
// with the bench's SQLite file as the place where reads wait while the server is away.
#include "archive/Archive.h"

#include <filesystem>

#include "archive/SqlStore.h"

namespace kest::archive {
namespace {

// libpq's messages run over several lines; the first says what happened.
std::string FirstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

AppendResult FromAdded(const SqlStore::Added& added) {
    AppendResult result;
    result.status = added.already ? AppendStatus::AlreadyStored : AppendStatus::Stored;
    result.run = added.run;
    result.readIndex = added.readIndex;
    return result;
}

std::optional<StoredReading> LoadFrom(SqlStore& store, std::int64_t run, int readIndex,
                                      std::string& error, bool* missing) {
    const std::optional<std::int64_t> id = store.FindRead(run, readIndex);
    if (!id) {
        if (missing) *missing = true;
        error = readIndex == 0
                    ? "no run " + std::to_string(run)
                    : "run " + std::to_string(run) + " has no read " + std::to_string(readIndex);
        return std::nullopt;
    }
    return store.Load(*id);
}

class SqliteArchive : public Archive {
public:
    SqliteArchive(std::string path, OpenPurpose purpose)
        : m_path(path),
          m_store(OpenSqlite(
              path, purpose == OpenPurpose::Write ? SqliteAccess::Write : SqliteAccess::Read)) {
        if (purpose != OpenPurpose::Write) return;
        // The real test that a read can be kept: a write transaction, rolled back.
        WriteTransaction probe(m_store.Db());
    }

    std::string Name() const override { return m_path; }

    AppendResult Append(const monitor::TagReading& reading, const std::string& bench,
                        const std::string& programVersion) override {
        try {
            return FromAdded(m_store.Add(reading, bench, programVersion));
        } catch (const DatabaseError& e) {
            return {AppendStatus::Failed, m_path + ": " + e.what()};
        }
    }
    bool ListRuns(const RunFilter& filter, std::vector<RunRow>& rows, std::string& error) override {
        try {
            rows = m_store.Runs(filter);
            return true;
        } catch (const DatabaseError& e) {
            error = m_path + ": " + e.what();
            return false;
        }
    }
    std::optional<StoredReading> LoadReading(std::int64_t run, int readIndex, std::string& error,
                                             bool* missing) override {
        try {
            return LoadFrom(m_store, run, readIndex, error, missing);
        } catch (const DatabaseError& e) {
            error = m_path + ": " + e.what();
            return std::nullopt;
        }
    }
    std::optional<bool> HoldsRun(const monitor::TagReading& tag, std::string& error) override {
        try {
            return m_store.HoldsLoggedWords(tag);
        } catch (const DatabaseError& e) {
            error = m_path + ": " + e.what();
            return std::nullopt;
        }
    }
    SyncResult Sync() override { return {true, 0, UnsentCount(), {}}; }
    int UnsentCount() override {
        try {
            return static_cast<int>(m_store.Unsent().size());
        } catch (const DatabaseError&) {
            return -1;
        }
    }

    SqlStore& Store() { return m_store; }

private:
    std::string m_path;
    SqlStore m_store;
};

class FleetArchive : public Archive {
public:
    FleetArchive(const ArchiveSettings& settings, const std::string& localPath, OpenPurpose purpose)
        : m_name(DisplayName(settings)), m_connection(settings.location), m_localPath(localPath) {
        // For listing and loading the bench's file is opened only when it is there already.
        std::error_code ec;
        if (purpose == OpenPurpose::Write || std::filesystem::exists(localPath, ec))
            m_local = std::make_unique<SqliteArchive>(localPath, purpose);
    }

    std::string Name() const override { return m_name; }

    AppendResult Append(const monitor::TagReading& reading, const std::string& bench,
                        const std::string& programVersion) override {
        std::string reason;
        bool refused = false;
        int sentEarlier = 0;
        try {
            SqlStore& server = Server();
            sentEarlier = SendWaiting(server);
            AppendResult result = FromAdded(server.Add(reading, bench, programVersion));
            result.sentEarlier = sentEarlier;
            return result;
        } catch (const DatabaseError& e) {
            Forget(e);
            reason = FirstLine(e.what());
            refused = !e.Unreachable();
        }
        try {
            Local().Store().Add(reading, bench, programVersion, true);
        } catch (const DatabaseError& e) {
            return {AppendStatus::Failed,
                    m_name + ": " + reason + "; and " + m_localPath + ": " + e.what()};
        }
        AppendResult result;
        result.status = AppendStatus::KeptUnsent;
        result.sentEarlier = sentEarlier;
        result.refused = refused;
        result.message =
            "Archive " + m_name + (refused ? " refused the read (" : " not reached (") + reason +
            "): the read is kept on this bench, unsent (" + WaitingText(UnsentCount()) + ")";
        return result;
    }

    bool ListRuns(const RunFilter& filter, std::vector<RunRow>& rows, std::string& error) override {
        try {
            rows = Server().Runs(filter);
            return true;
        } catch (const DatabaseError& e) {
            Forget(e);
            error = m_name + ": " + FirstLine(e.what());
            return false;
        }
    }
    std::optional<StoredReading> LoadReading(std::int64_t run, int readIndex, std::string& error,
                                             bool* missing) override {
        try {
            return LoadFrom(Server(), run, readIndex, error, missing);
        } catch (const DatabaseError& e) {
            Forget(e);
            error = m_name + ": " + FirstLine(e.what());
            return std::nullopt;
        }
    }
    std::optional<bool> HoldsRun(const monitor::TagReading& tag, std::string& error) override {
        std::string serverError;
        try {
            if (Server().HoldsLoggedWords(tag)) return true;
        } catch (const DatabaseError& e) {
            Forget(e);
            serverError = m_name + ": " + FirstLine(e.what());
        }
        // A read waiting here to be sent is kept as surely as one on the server.
        std::string localError;
        const std::optional<bool> local =
            m_local ? m_local->HoldsRun(tag, localError) : std::optional<bool>(false);
        if (local && *local) return true;
        if (serverError.empty() && local) return false;
        error = !serverError.empty() ? serverError : localError;
        return std::nullopt;
    }

    RunList ListRunsOrLocal(const RunFilter& filter) override {
        RunList list;
        try {
            list.rows = Server().Runs(filter);
            list.ok = true;
            return list;
        } catch (const DatabaseError& e) {
            Forget(e);
            list.error = m_name + ": " + FirstLine(e.what());
            // A server that answers and refuses is an error to fix, not an outage to wait out.
            if (!e.Unreachable()) return list;
        }
        list.benchFile = true;
        std::string localError;
        if (m_local && !m_local->ListRuns(filter, list.rows, localError)) {
            list.error += "; and " + localError;
            return list;
        }
        list.ok = true;
        list.waiting = UnsentCount();
        return list;
    }
    std::optional<StoredReading> LoadLocalReading(std::int64_t run, int readIndex,
                                                  std::string& error, bool* missing) override {
        if (m_local) return m_local->LoadReading(run, readIndex, error, missing);
        if (missing) *missing = true;
        error = m_localPath + ": no runs kept on this bench";
        return std::nullopt;
    }

    SyncResult Sync() override {
        SyncResult result;
        try {
            result.sent = SendWaiting(Server());
            result.ok = true;
        } catch (const DatabaseError& e) {
            Forget(e);
            result.message = m_name + ": " + FirstLine(e.what());
        }
        result.remaining = UnsentCount();
        return result;
    }
    int UnsentCount() override { return m_local ? m_local->UnsentCount() : 0; }

private:
    SqlStore& Server() {
        if (!m_server) m_server = std::make_unique<SqlStore>(ConnectPostgres(m_connection));
        return *m_server;
    }
    SqliteArchive& Local() {
        if (!m_local) m_local = std::make_unique<SqliteArchive>(m_localPath, OpenPurpose::Write);
        return *m_local;
    }
    void Forget(const DatabaseError& e) {
        if (e.Unreachable()) m_server.reset();
    }
    static std::string WaitingText(int count) {
        return count < 0 ? "the count of waiting reads unknown"
                         : std::to_string(count) + " waiting";
    }
    // Oldest first; each is marked sent only after the server committed it, and a second
    // send of one the server has is harmless.
    int SendWaiting(SqlStore& server) {
        if (!m_local) return 0;
        int sent = 0;
        for (const std::int64_t id : m_local->Store().Unsent()) {
            const StoredReading waiting = m_local->Store().Load(id);
            server.Add(waiting.reading, waiting.bench, waiting.programVersion);
            m_local->Store().MarkSent(id);
            ++sent;
        }
        return sent;
    }

    std::string m_name;
    std::string m_connection;
    std::string m_localPath;
    std::unique_ptr<SqliteArchive> m_local;
    std::unique_ptr<SqlStore> m_server;
};

}  // namespace

RunList Archive::ListRunsOrLocal(const RunFilter& filter) {
    RunList list;
    list.ok = ListRuns(filter, list.rows, list.error);
    return list;
}

std::optional<StoredReading> Archive::LoadLocalReading(std::int64_t run, int readIndex,
                                                       std::string& error, bool* missing) {
    return LoadReading(run, readIndex, error, missing);
}

std::unique_ptr<Archive> OpenArchive(const ArchiveSettings& settings, std::string& error,
                                     OpenPurpose purpose) {
    error.clear();
    if (!settings.refusal.empty()) {
        error = settings.refusal;
        return nullptr;
    }
    const std::string where =
        settings.kind == ArchiveKind::Postgres
            ? (settings.localPath.empty() ? DefaultSqlitePath() : settings.localPath)
            : DisplayName(settings);
    if (settings.kind != ArchiveKind::Off && where.empty()) {
        error =
            "no place for the archive: neither XDG_DATA_HOME nor HOME is set (and the working "
            "folder is not taken); name a file with --archive or TMX_ARCHIVE";
        return nullptr;
    }
    try {
        switch (settings.kind) {
            case ArchiveKind::Off:
                return nullptr;
            case ArchiveKind::Sqlite:
                return std::make_unique<SqliteArchive>(where, purpose);
            case ArchiveKind::Postgres:
                return std::make_unique<FleetArchive>(settings, where, purpose);
        }
    } catch (const DatabaseError& e) {
        error = std::string(e.what()).rfind(where, 0) == 0 ? e.what() : where + ": " + e.what();
    }
    return nullptr;
}

monitor::ArchivedRunCheck ArchivedRunCheckFor(Archive* store) {
    if (!store) return {};
    return [store](const monitor::TagReading& tag, std::string& error) {
        return store->HoldsRun(tag, error);
    };
}

monitor::ArchivedRunCheck ArchivedRunCheckFor(const ArchiveSettings& settings) {
    if (settings.kind == ArchiveKind::Off) return {};
    // Shared, so that the check can be copied and still opens the store once.
    auto store = std::make_shared<std::unique_ptr<Archive>>();
    auto openError = std::make_shared<std::string>();
    return [settings, store, openError](const monitor::TagReading& tag,
                                        std::string& error) -> std::optional<bool> {
        if (!*store && openError->empty()) {
            *store = OpenArchive(settings, *openError);
            if (!*store && openError->empty()) *openError = "not opened";
        }
        if (!*store) {
            error = *openError;
            return std::nullopt;
        }
        return (*store)->HoldsRun(tag, error);
    };
}

}  // namespace kest::archive
