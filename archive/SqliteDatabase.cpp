// The SQLite side of Database, on SQLite's own C interface.
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/Database.h"

namespace kest::archive {
namespace {

// Several processes may write one file at once; a writer waits this long for the others.
constexpr int kBusyTimeoutMs = 30000;

// Another writer holds the file (a station's workers store at the same moment): try again
// soon. SQLite's own timed handler sleeps ever longer (up to 100 ms) between tries, longer than
// most writes hold the lock; here every 1 ms for the first 100 ms, then every 10 ms, until
// kBusyTimeoutMs in all.
int WaitForTheLock(void*, int tries) {
    // `waited` is roughly the milliseconds already slept: tries 0–99 each slept 1 ms and later
    // tries each slept 10 ms. For example, tries 250 gives 100 + 150 × 10 = 1600. At tries 3090 it
    // reaches 30000 and returns 0, so SQLite stops waiting and the step fails with SQLITE_BUSY,
    // which Step turns into a DatabaseError.
    const int waited = tries < 100 ? tries : 100 + (tries - 100) * 10;
    if (waited >= kBusyTimeoutMs) return 0;
    ::usleep(tries < 100 ? 1000 : 10000);
    return 1;
}

// Owns one prepared statement and finalizes it when destroyed. It keeps the connection only to
// read its error message, and it binds through Slot so that callers number parameters as $1, $2
// and so on.
class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    void BindInt(int index, std::int64_t value) override {
        Check(sqlite3_bind_int64(m_stmt, Slot(index), value));
    }
    void BindReal(int index, double value) override {
        Check(sqlite3_bind_double(m_stmt, Slot(index), value));
    }
    void BindText(int index, const std::string& value) override {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away as soon as the
        // call returns; the same holds for BindBlob.
        Check(sqlite3_bind_text(m_stmt, Slot(index), value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
    }
    void BindBlob(int index, const std::string& bytes) override {
        Check(sqlite3_bind_blob(m_stmt, Slot(index), bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(m_stmt, Slot(index))); }

    // Gives true for each row and false once the statement is done. Any other code, including
    // SQLITE_BUSY after WaitForTheLock gives up, throws with the connection's message.
    bool Step() override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DatabaseError(sqlite3_errmsg(m_db));
    }
    // Clearing the bindings after the reset means a reused statement starts with every parameter
    // NULL, not with the values from the last use.
    void Reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    bool IsNull(int column) override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t Int(int column) override { return sqlite3_column_int64(m_stmt, column); }
    double Real(int column) override { return sqlite3_column_double(m_stmt, column); }
    // A NULL column gives an empty string, the same as empty text, so callers tell the two apart
    // with IsNull. The length is asked after the text, so it is the length of the converted text
    // and keeps any zero bytes.
    std::string Text(int column) override {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }
    // A NULL or zero-length blob comes back as a null pointer and so as an empty string.
    std::string Blob(int column) override {
        const void* bytes = sqlite3_column_blob(m_stmt, column);
        return bytes ? std::string(static_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }

private:
    // "$1" is a named parameter to SQLite; its slot is looked up, not assumed.
    int Slot(int index) {
        // Zero in m_slots means not yet looked up, since SQLite slots start at 1. For example, a
        // first BindInt(3, …) looks up "$3", grows m_slots to 4 entries and stores the slot it
        // found for later calls.
        if (index < static_cast<int>(m_slots.size()) && m_slots[index] != 0) return m_slots[index];
        const std::string name = "$" + std::to_string(index);
        const int slot = sqlite3_bind_parameter_index(m_stmt, name.c_str());
        // A statement with no such parameter throws instead of leaving the value unbound.
        if (slot == 0) throw DatabaseError("no parameter " + name);
        if (index >= static_cast<int>(m_slots.size())) m_slots.resize(index + 1, 0);
        m_slots[index] = slot;
        return slot;
    }
    void Check(int rc) {
        if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(m_db));
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    std::vector<int> m_slots;  // by parameter number, looked up once
};

// Owns the connection and closes it with sqlite3_close_v2. That call puts off the real close while
// any statement is still not finalized.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(sqlite3* db) : m_db(db) {}
    ~SqliteDatabase() override { sqlite3_close_v2(m_db); }

    Dialect Kind() const override { return Dialect::Sqlite; }
    // sqlite3_exec may run several statements separated by semicolons. Its own message is copied
    // before sqlite3_free, and the connection's message is used if there is none.
    void Execute(const char* sql) override {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(m_db);
            sqlite3_free(message);
            throw DatabaseError(text);
        }
    }
    std::unique_ptr<Statement> Prepare(const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused, as
        // SqlStore keeps one per Sql.
        if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(m_db));
        return std::make_unique<SqliteStatement>(m_db, stmt);
    }
    // IMMEDIATE takes the write lock at BEGIN, so any wait for other writers happens here and not
    // at a later write inside the transaction.
    void BeginWrite() override { Execute("BEGIN IMMEDIATE"); }
    void Rollback() override {
        // Rolls back only while a transaction is open, so it may be called after any failure, even
        // one in BEGIN itself.
        if (!sqlite3_get_autocommit(m_db)) Execute("ROLLBACK");
    }

private:
    sqlite3* m_db;
};

}  // namespace

// Checks access with the file system before opening, so that the error names the actual cause. For
// Read the file must already exist. For Write the folder is created, the file and its folder must
// be writable, and a missing file is created.
std::unique_ptr<Database> OpenSqlite(const std::string& path, SqliteAccess access) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    int flags = SQLITE_OPEN_READWRITE;
    if (access == SqliteAccess::Read) {
        if (!exists) throw DatabaseError(path + ": no such file (no read was kept there)");
        // A file that exists but can't be written is still opened for reading, as read-only.
        if (::access(path.c_str(), W_OK) != 0) flags = SQLITE_OPEN_READONLY;
    } else {
        if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            if (ec) throw DatabaseError(path + ": cannot create its folder: " + ec.message());
        }
        // Asked now, not at the first write: a read must not be made for a store that
        // cannot keep it.
        if (exists && !std::filesystem::is_directory(path, ec) && ::access(path.c_str(), W_OK) != 0)
            throw DatabaseError(path + ": cannot be written: " + std::strerror(errno));
        // An empty parent means a bare file name in the current directory. Write and search rights
        // are both needed to create files there.
        const std::string where = folder.empty() ? "." : folder.string();
        if (::access(where.c_str(), W_OK | X_OK) != 0)
            throw DatabaseError(path + ": its folder cannot be written (the journal goes there): " +
                                std::strerror(errno));
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // If SQLite could not even allocate the handle, db is null and the message comes from the
        // result code instead. Closing a null handle does nothing.
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError(path + ": " + text);
    }
    // SQLite may fall back to read-only even when asked for read-write, so this is checked again
    // after opening.
    if (access == SqliteAccess::Write && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw DatabaseError(path + ": cannot be written (opened read-only)");
    }
    // Set on each new connection. It takes the place of any busy timeout.
    sqlite3_busy_handler(db, WaitForTheLock, nullptr);
    return std::make_unique<SqliteDatabase>(db);
}

}  // namespace kest::archive
