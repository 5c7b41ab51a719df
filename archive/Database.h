// The little of a SQL connection the archive needs, the same for SQLite and PostgreSQL, so
// that every query is written once. Statements are prepared with $1, $2 ... parameters
// (both engines accept them) and values are only ever bound, never pasted into SQL.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kest::archive {

// A failed database call. `unreachable` is set when the server could not be reached or the
// connection broke: the read then waits locally instead of failing. `rowRefused` when the
// server took the statement but not its values (a constraint, a value out of range): that
// one row will never go in, others may.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& what, bool unreachable = false,
                           bool rowRefused = false)
        : std::runtime_error(what), m_unreachable(unreachable), m_rowRefused(rowRefused) {}
    bool Unreachable() const { return m_unreachable; }
    bool RowRefused() const { return m_rowRefused; }

private:
    bool m_unreachable;
    bool m_rowRefused;
};

// A stored read whose bytes are not what was stored (its banks do not decode, or do not
// match its SHA-256): it cannot be given back nor sent on.
class DamagedRead : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

enum class Dialect { Sqlite, Postgres };

class Statement {
public:
    virtual ~Statement() = default;
    // Parameters are numbered from 1, as $1 in the SQL text. Reset clears them.
    virtual void BindInt(int index, std::int64_t value) = 0;
    virtual void BindReal(int index, double value) = 0;
    virtual void BindText(int index, const std::string& value) = 0;
    virtual void BindBlob(int index, const std::string& bytes) = 0;
    virtual void BindNull(int index) = 0;
    // The next row: true when there is one. The first call runs the statement.
    virtual bool Step() = 0;
    // Makes the statement ready to run again with new values.
    virtual void Reset() = 0;
    // Columns of the current row, from 0.
    virtual bool IsNull(int column) = 0;
    virtual std::int64_t Int(int column) = 0;
    virtual double Real(int column) = 0;
    virtual std::string Text(int column) = 0;
    virtual std::string Blob(int column) = 0;
};

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect Kind() const = 0;
    // Runs the program's own fixed SQL (schema, transactions); never outside text.
    virtual void Execute(const char* sql) = 0;
    virtual std::unique_ptr<Statement> Prepare(const std::string& sql) = 0;
    // A transaction that writes: SQLite takes the write lock at once, so two writers wait
    // for each other instead of failing half-way.
    virtual void BeginWrite() = 0;
    virtual void Commit() { Execute("COMMIT"); }
    virtual void Rollback() = 0;
};

enum class SqliteAccess {
    Write,  // created with its folder when missing; refused unless the file and its folder
            // (where the journal goes) may be written
    Read,   // never created: a missing file is refused; read-only when it may not be written
};

// Opens a SQLite file as `access` says. The message of a refusal starts with the path.
std::unique_ptr<Database> OpenSqlite(const std::string& path,
                                     SqliteAccess access = SqliteAccess::Write);
// How long a PostgreSQL server may keep the archive waiting before it counts as away, each
// the default of a libpq key (docs/archive.md). A key the connection string sets wins, as do
// PGCONNECT_TIMEOUT and a statement_timeout in PGOPTIONS. A server frozen before or after the
// connection is made is away within 10 s; a statement that takes a few seconds still ends.
//
// connect_timeout: reaching the server and logging in, all of it.
inline constexpr int kConnectTimeoutSeconds = 4;
// statement_timeout (as "-c statement_timeout=" in `options`): the server cancels a longer
// statement, a lock waited for included.
inline constexpr int kStatementTimeoutMs = 5000;
// Beyond the statement time-out, how long the program itself waits for any answer: a
// frozen server cancels nothing, and its kernel still acknowledges what is sent, so neither
// TCP nor libpq would ever give up. A statement_timeout of 0 waits for ever.
inline constexpr int kAnswerGraceMs = 1000;
// keepalives, keepalives_idle, keepalives_interval, keepalives_count and tcp_user_timeout
// (TCP only): a server machine gone from the network, or an idle connection to it, is let
// go of by the system within about 10 s.
inline constexpr int kKeepalivesIdleSeconds = 4;
inline constexpr int kKeepalivesIntervalSeconds = 2;
inline constexpr int kKeepalivesCount = 3;
inline constexpr int kTcpUserTimeoutMs = 6000;

// Connects to a PostgreSQL server with the defaults above. Throws DatabaseError, unreachable
// when the server did not answer (no route, refused connection, time-out, starting up); a
// server that answered and refused the login or has no such database is an error of its
// own. On the connection, a statement the server cancels for its time-out, a server shutting
// down or out of resources, and a server that does not answer in time are unreachable too;
// after a time-out the connection is given up and every later call on it fails at once.
std::unique_ptr<Database> ConnectPostgres(const std::string& connection);

// Rolls back unless committed, so an exception leaves nothing half-written.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db) : m_db(db) { m_db.BeginWrite(); }
    ~WriteTransaction() {
        if (m_open) try {
                m_db.Rollback();
            } catch (...) {
            }
    }
    void Commit() {
        m_db.Commit();
        m_open = false;
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

private:
    Database& m_db;
    bool m_open = true;
};

}  // namespace kest::archive
