// The two archives behind the interface: a SQLite file alone, and a PostgreSQL database
// with the bench's SQLite file as the place where reads wait while the server is away.
#include "archive/Archive.h"

#include <filesystem>

#include "archive/SqlStore.h"
#include "monitor/model/TextFormat.h"

namespace kest::archive {
namespace {

// libpq's messages run over several lines; the first says what happened.
std::string FirstLine(const std::string& text) {
    // Without a newline the whole text is kept, e.g. "timeout expired" stays as it is, while
    // "could not connect\nIs the server running" gives "could not connect".
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Only status, run and readIndex are set; the caller fills message, sentEarlier, setAside and
// refused when it needs them.
Appended FromAdded(const SqlStore::Added& added) {
    Appended result;
    result.status = added.already ? AppendStatus::AlreadyStored : AppendStatus::Stored;
    result.run = added.run;
    result.readIndex = added.readIndex;
    return result;
}

// A failure of the bench's own store, named by `where`.
Error LocalError(const std::string& where, const DatabaseError& e) {
    return {Fault::Local, where + ": " + e.what()};
}
// A failure talking to the server `name`: away, or refusing.
Error ServerError(const std::string& name, const DatabaseError& e) {
    // Unreachable errors become Fault::Away and all others Fault::Refused; unlike LocalError, only
    // the first line of the message is kept.
    return {e.Unreachable() ? Fault::Away : Fault::Refused, name + ": " + FirstLine(e.what())};
}

// The Missing message depends on the index: readIndex 0 gives "no run 12", while readIndex 3 gives
// "run 12 has no read 3".
Result<StoredReading> LoadFrom(SqlStore& store, std::int64_t run, int readIndex) {
    const std::optional<std::int64_t> id = store.FindRead(run, readIndex);
    if (!id)
        return Fail(Fault::Missing, readIndex == 0
                                        ? "no run " + std::to_string(run)
                                        : "run " + std::to_string(run) + " has no read " +
                                              std::to_string(readIndex));
    return store.Load(*id);
}

// The count is a Result so that a failed count still yields a phrase (e.g. "3 waiting") for the
// Append warning, not an error.
std::string WaitingText(const Result<int>& count) {
    return count ? std::to_string(*count) + " waiting"
                 : "the count of waiting reads unknown: " + count.error().message;
}

class SqliteArchive : public Archive {
public:
    // m_path is declared before m_store, so it is set first; the store is opened read-only unless
    // the purpose is Write.
    SqliteArchive(std::string path, OpenPurpose purpose)
        : m_path(path),
          m_store(OpenSqlite(
              path, purpose == OpenPurpose::Write ? SqliteAccess::Write : SqliteAccess::Read)) {
        if (purpose == OpenPurpose::Write) {
            // The real test that a read can be kept: a write transaction, rolled back.
            { WriteTransaction probe(m_store.Db()); }
        }
        m_store.PrepareSpool(purpose == OpenPurpose::Write);
    }

    std::string Name() const override { return m_path; }

    Result<Appended> Append(const monitor::TagReading& reading, const std::string& bench,
                            const std::string& programVersion) override {
        try {
            // Each method here wraps one SqlStore call and turns any DatabaseError into a
            // Fault::Local error prefixed with the file's path.
            return FromAdded(m_store.Add(reading, bench, programVersion));
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{LocalError(m_path, e)};
        }
    }
    Result<std::vector<RunRow>> ListRuns(const RunFilter& filter) override {
        try {
            return m_store.Runs(filter);
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{LocalError(m_path, e)};
        }
    }
    Result<StoredReading> LoadReading(std::int64_t run, int readIndex) override {
        try {
            return LoadFrom(m_store, run, readIndex);
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{LocalError(m_path, e)};
        }
    }
    Result<bool> HoldsRun(const monitor::TagReading& tag) override {
        try {
            return m_store.HoldsLoggedWords(tag);
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{LocalError(m_path, e)};
        }
    }
    // A SQLite store sends nothing: the result reports 0 sent, the current unsent count as
    // remaining, and no reads set aside.
    Result<Synced> Sync() override {
        const Result<int> count = UnsentCount();
        if (!count) return Unexpected<Error>{count.error()};
        return Synced{0, *count, {}};
    }
    Result<int> UnsentCount() override {
        try {
            // The count is the number of ids SqlStore::Unsent returns, narrowed to int.
            return static_cast<int>(m_store.Unsent().size());
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{LocalError(m_path, e)};
        }
    }
    Result<std::vector<UnsentRead>> Unsent() override {
        try {
            return m_store.UnsentReads();
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{LocalError(m_path, e)};
        }
    }

    // Used by FleetArchive to reach the bench file's SqlStore directly when it sends waiting reads
    // or keeps a new one.
    SqlStore& Store() { return m_store; }
    const std::string& Path() const { return m_path; }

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
        // The error_code overload makes a failed existence check count as absent instead of
        // throwing; m_local then stays null until Local() creates it.
        if (purpose == OpenPurpose::Write || std::filesystem::exists(localPath, ec))
            m_local = std::make_unique<SqliteArchive>(localPath, purpose);
    }

    std::string Name() const override { return m_name; }

    Result<Appended> Append(const monitor::TagReading& reading, const std::string& bench,
                            const std::string& programVersion) override {
        Error failed;
        Sent earlier;
        Result<SqlStore*> server = Server();
        if (server) {
            // The waiting reads first: a damaged or refused one is set aside, a failing
            // bench file is reported and the new read still goes to the server.
            earlier = SendWaiting(**server);
            // The new read still goes to the server when every waiting read was handled, or when
            // only the bench file failed; an Away or Refused stop skips the server.
            if (!earlier.stopped || earlier.stopped->fault == Fault::Local) {
                try {
                    Appended result = FromAdded((*server)->Add(reading, bench, programVersion));
                    result.sentEarlier = earlier.sent;
                    result.setAside = earlier.setAside;
                    result.message = earlier.Warning(m_name);
                    return result;
                } catch (const DatabaseError& e) {
                    // Dropping an unreachable connection makes the next call reconnect; rowRefused
                    // marks the new read itself as one the server will never take.
                    Forget(e);
                    failed = ServerError(m_name, e);
                    earlier.rowRefused = e.RowRefused();
                }
            } else {
                failed = *earlier.stopped;
            }
        } else {
            failed = server.error();
        }
        // Every server error starts with the server's name.
        const std::string reason = failed.message.substr(m_name.size() + 2);
        const bool refused = failed.fault == Fault::Refused;
        std::int64_t localId = 0;
        try {
            // Local() opens the bench file for writing if it is not open yet; a failure there also
            // throws DatabaseError and lands in the catch below.
            localId = Local().Store().Add(reading, bench, programVersion, true).readId;
            // The server's constraints refuse this read itself: waiting will not change that.
            if (earlier.rowRefused)
                Local().Store().SetAside(localId, "refused by the server: " + reason);
        } catch (const DatabaseError& e) {
            // Here neither the server nor the bench file took the read, so it is kept nowhere and
            // the message names both causes.
            return Fail(Fault::Local,
                        m_name + ": " + reason + "; and " + m_localPath + ": " + e.what());
        }
        Appended result;
        result.status = AppendStatus::KeptUnsent;
        result.sentEarlier = earlier.sent;
        result.setAside = earlier.setAside;
        result.refused = refused;
        // An example: "Archive lab-db not reached (timeout): the read is kept on this bench,
        // unsent (3 waiting)"; the count is taken after the local add.
        result.message =
            "Archive " + m_name + (refused ? " refused the read (" : " not reached (") + reason +
            "): the read is kept on this bench, unsent (" + WaitingText(UnsentCount()) + ")";
        if (const std::string more = earlier.Warning(m_name); !more.empty())
            result.message += "; " + more;
        return result;
    }

    Result<std::vector<RunRow>> ListRuns(const RunFilter& filter) override {
        Result<SqlStore*> server = Server();
        if (!server) return Unexpected<Error>{server.error()};
        try {
            // Listing asks only the server; falling back to the bench file is left to
            // ListRunsOrLocal.
            return (*server)->Runs(filter);
        } catch (const DatabaseError& e) {
            Forget(e);
            return Unexpected<Error>{ServerError(m_name, e)};
        }
    }
    Result<StoredReading> LoadReading(std::int64_t run, int readIndex) override {
        Result<SqlStore*> server = Server();
        if (!server) return Unexpected<Error>{server.error()};
        try {
            return LoadFrom(**server, run, readIndex);
        } catch (const DatabaseError& e) {
            Forget(e);
            return Unexpected<Error>{ServerError(m_name, e)};
        }
    }
    Result<bool> HoldsRun(const monitor::TagReading& tag) override {
        std::optional<Error> serverError;
        Result<SqlStore*> server = Server();
        if (!server) {
            serverError = server.error();
        } else {
            try {
                // A yes from the server settles the question; a no or a server error still
                // consults the bench file.
                if ((*server)->HoldsLoggedWords(tag)) return true;
            } catch (const DatabaseError& e) {
                Forget(e);
                serverError = ServerError(m_name, e);
            }
        }
        // A read waiting here to be sent is kept as surely as one on the server.
        const Result<bool> local = m_local ? m_local->HoldsRun(tag) : Result<bool>(false);
        if (local && *local) return true;
        // False is returned only when both stores answered; when both failed, the server's error
        // is the one reported.
        if (!serverError && local) return false;
        return Unexpected<Error>{serverError ? *serverError : local.error()};
    }

    Result<RunList> ListRunsOrLocal(const RunFilter& filter) override {
        Result<std::vector<RunRow>> rows = ListRuns(filter);
        if (rows) {
            RunList list;
            list.rows = std::move(*rows);
            return list;
        }
        // A server that answers and refuses is an error to fix, not an outage to wait out.
        if (rows.error().fault != Fault::Away) return Unexpected<Error>{rows.error()};
        RunList list;
        list.benchFile = true;
        list.away = rows.error().message;
        // With no bench file the list is marked as the bench's but stays empty.
        if (m_local) {
            Result<std::vector<RunRow>> local = m_local->ListRuns(filter);
            if (!local)
                return Fail(Fault::Local, rows.error().message + "; and " + local.error().message);
            list.rows = std::move(*local);
        }
        // waiting is a Result, so a failed count does not fail the whole list.
        list.waiting = UnsentCount();
        return list;
    }
    Result<StoredReading> LoadLocalReading(std::int64_t run, int readIndex) override {
        // Run numbers here are the bench file's own, not the server's.
        if (m_local) return m_local->LoadReading(run, readIndex);
        return Fail(Fault::Missing, m_localPath + ": no runs kept on this bench");
    }

    Result<Synced> Sync() override {
        Result<SqlStore*> server = Server();
        if (!server) return Unexpected<Error>{server.error()};
        Sent sent = SendWaiting(**server);
        // Unlike Append, Sync reports any stop as an error, including a failing bench file.
        if (sent.stopped) return Unexpected<Error>{*sent.stopped};
        const Result<int> remaining = UnsentCount();
        if (!remaining) return Unexpected<Error>{remaining.error()};
        return Synced{sent.sent, *remaining, std::move(sent.setAside)};
    }
    Result<int> UnsentCount() override { return m_local ? m_local->UnsentCount() : 0; }
    Result<std::vector<UnsentRead>> Unsent() override {
        if (!m_local) return std::vector<UnsentRead>{};
        return m_local->Unsent();
    }

private:
    // What a send of the waiting reads did.
    struct Sent {
        int sent = 0;
        std::vector<SetAsideRead> setAside;
        std::optional<Error> stopped;  // why the send stopped before the last waiting read
        bool rowRefused = false;       // Append: the server refused the new read's values

        // The warning the reads set aside and a bench file that failed leave.
        std::string Warning(const std::string& name) const {
            std::string text;
            for (const SetAsideRead& r : setAside)
                text += (text.empty() ? "" : "; ") + SetAsideText(r);
            if (stopped && stopped->fault == Fault::Local)
                text += (text.empty() ? "" : "; ") + std::string("the reads waiting for ") + name +
                        " were not sent (" + stopped->message + ")";
            return text;
        }
    };

    // Connected, or why not: the only place a failed connection is caught.
    Result<SqlStore*> Server() {
        // The connection is cached; once Forget has reset it, the next call tries to connect
        // again.
        if (m_server) return m_server.get();
        try {
            m_server = std::make_unique<SqlStore>(ConnectPostgres(m_connection));
            return m_server.get();
        } catch (const DatabaseError& e) {
            return Unexpected<Error>{ServerError(m_name, e)};
        }
    }
    SqliteArchive& Local() {
        if (!m_local) m_local = std::make_unique<SqliteArchive>(m_localPath, OpenPurpose::Write);
        return *m_local;
    }
    void Forget(const DatabaseError& e) {
        // Only unreachable errors drop the connection; a refusal keeps it for the next call.
        if (e.Unreachable()) m_server.reset();
    }
    // Oldest first; each is marked sent only after the server committed it, and a second
    // send of one the server has is harmless. A read that can never go (its bytes damaged,
    // or values the server's constraints refuse) is set aside, and the send goes on; the
    // server away or refusing, or the bench's file failing, stops it.
    Sent SendWaiting(SqlStore& server) {
        Sent result;
        // Without a bench file there is nothing waiting: 0 sent, nothing set aside, no stop.
        if (!m_local) return result;
        SqlStore& local = m_local->Store();
        std::vector<std::int64_t> waiting;
        try {
            waiting = local.Unsent();
        } catch (const DatabaseError& e) {
            result.stopped = LocalError(m_localPath, e);
            return result;
        }
        for (const std::int64_t id : waiting) {
            std::optional<StoredReading> read;
            std::string reason;
            try {
                read = local.Load(id);
            } catch (const DamagedRead& e) {
                reason = std::string("damaged: ") + e.what();
            } catch (const DatabaseError& e) {
                result.stopped = LocalError(m_localPath, e);
                return result;
            }
            // read is empty only when the load failed as damaged, and the reason is then already
            // set.
            if (read) {
                try {
                    server.Add(read->reading, read->bench, read->programVersion);
                } catch (const DatabaseError& e) {
                    Forget(e);
                    // A refusal of the row itself becomes a reason to set the read aside; any
                    // other server error stops the send, leaving this read and later ones waiting.
                    if (!e.RowRefused()) {
                        result.stopped = ServerError(m_name, e);
                        return result;
                    }
                    reason = "refused by the server: " + FirstLine(e.what());
                }
            }
            try {
                // An empty reason means the server took the read, so it is marked sent; otherwise
                // it is set aside below.
                if (reason.empty()) {
                    local.MarkSent(id);
                    ++result.sent;
                    continue;
                }
                local.SetAside(id, reason);
                // Label gives the read's id, UID and time; its reason is replaced with the one
                // found in this send.
                SetAsideRead aside = local.Label(id);
                aside.reason = reason;
                result.setAside.push_back(std::move(aside));
            } catch (const DatabaseError& e) {
                // If marking or setting aside fails, the read stays waiting and the next send
                // repeats it.
                result.stopped = LocalError(m_localPath, e);
                return result;
            }
        }
        return result;
    }

    std::string m_name;
    std::string m_connection;
    std::string m_localPath;
    std::unique_ptr<SqliteArchive> m_local;
    std::unique_ptr<SqlStore> m_server;
};

}  // namespace

std::string SetAsideText(const SetAsideRead& r) {
    // An empty UID, as a damaged read may give, prints as "?"; the read time is formatted in local
    // time.
    return "read " + std::to_string(r.readId) + " (" + (r.uid.empty() ? "?" : r.uid) + ", read " +
           monitor::FormatLocalTime(r.readTime, "%Y-%m-%d %H:%M") + ") set aside: " + r.reason;
}

// The default has no fallback: benchFile stays false and waiting stays 0.
Result<RunList> Archive::ListRunsOrLocal(const RunFilter& filter) {
    Result<std::vector<RunRow>> rows = ListRuns(filter);
    if (!rows) return Unexpected<Error>{rows.error()};
    RunList list;
    list.rows = std::move(*rows);
    return list;
}

Result<StoredReading> Archive::LoadLocalReading(std::int64_t run, int readIndex) {
    return LoadReading(run, readIndex);
}

Result<std::unique_ptr<Archive>> OpenArchive(const ArchiveSettings& settings, OpenPurpose purpose) {
    // A refusal recorded while parsing the settings is reported before any file or server is
    // touched.
    if (!settings.refusal.empty()) return Fail(Fault::Local, settings.refusal);
    // For PostgreSQL, where is the bench file that waiting reads use; for the other kinds it is
    // the display name.
    const std::string where =
        settings.kind == ArchiveKind::Postgres
            ? (settings.localPath.empty() ? DefaultSqlitePath() : settings.localPath)
            : DisplayName(settings);
    // An empty where means no place could be found; Off skips this check because it needs no
    // place.
    if (settings.kind != ArchiveKind::Off && where.empty())
        return Fail(
            Fault::Local,
            "no place for the archive: neither XDG_DATA_HOME nor HOME is set (and the working "
            "folder is not taken); name a file with --archive or TMX_ARCHIVE");
    try {
        switch (settings.kind) {
            case ArchiveKind::Off:
                return std::unique_ptr<Archive>();
            case ArchiveKind::Sqlite:
                return std::unique_ptr<Archive>(std::make_unique<SqliteArchive>(where, purpose));
            case ArchiveKind::Postgres:
                return std::unique_ptr<Archive>(
                    std::make_unique<FleetArchive>(settings, where, purpose));
        }
    } catch (const DatabaseError& e) {
        // The prefix test avoids doubling the name: an error already starting with
        // "/data/a.sqlite" is kept as is, and any other error gets "/data/a.sqlite: " put before
        // it.
        return Fail(Fault::Local, std::string(e.what()).rfind(where, 0) == 0
                                      ? e.what()
                                      : where + ": " + e.what());
    }
    // Reached only by a kind outside the three cases, which yields a null archive like Off.
    return std::unique_ptr<Archive>();
}

monitor::ArchivedRunCheck ArchivedRunCheckFor(Archive* store) {
    if (!store) return {};
    // The check keeps only the raw pointer, so the archive must outlive every copy of it.
    return [store](const monitor::TagReading& tag) -> Expected<bool> {
        const Result<bool> held = store->HoldsRun(tag);
        if (held) return *held;
        return Failure(held.error().message);
    };
}

monitor::ArchivedRunCheck ArchivedRunCheckFor(const ArchiveSettings& settings) {
    if (settings.kind == ArchiveKind::Off) return {};
    // Shared, so that the check can be copied and still opens the store once.
    auto store = std::make_shared<std::unique_ptr<Archive>>();
    auto openError = std::make_shared<std::string>();
    return [settings, store, openError](const monitor::TagReading& tag) -> Expected<bool> {
        // An open is tried only while nothing is open and no error is recorded, so after one
        // failure every later call repeats that failure without retrying.
        if (!*store && openError->empty()) {
            Result<std::unique_ptr<Archive>> opened = OpenArchive(settings);
            if (opened)
                *store = std::move(*opened);
            else
                *openError = opened.error().message;
            // The guard keeps the error non-empty if the open yielded neither an archive nor a
            // message, so the open is not tried again.
            if (!*store && openError->empty()) *openError = "not opened";
        }
        if (!*store) return Failure(*openError);
        // A fresh pointer-based check is built on each call and applied at once.
        return ArchivedRunCheckFor(store->get())(tag);
    };
}

}  // namespace kest::archive
