#include "archive/Schema.h"

#include <ctime>
#include <string>
#include <vector>

namespace kest::archive {
namespace {

// Stamped into every SQLite archive, so another program's database is told apart from an
// empty new file.
constexpr const char* kApplicationId = "1414354753";  // "TMXA"

// Each entry brings the schema from version i to i + 1. Only add entries; never edit one
// that has shipped. {ID} is the row id column, {BYTES} a byte column; text from
// "-- {SQLITE}" or "-- {POSTGRES}" to "-- {END}" is for that engine only.
const std::vector<const char*> kMigrations = {
    R"SQL(
CREATE TABLE schema_version (
    version INTEGER NOT NULL PRIMARY KEY,
    applied_at BIGINT NOT NULL
);
-- One tag's logging run: its UID and the start date word (minutes since 1970 UTC; -1 when
-- the tag has no USER block to hold one).
CREATE TABLE runs (
    id {ID},
    uid TEXT NOT NULL,
    start_date_word BIGINT NOT NULL,
    start_date BIGINT,
    UNIQUE (uid, start_date_word)
);
-- One read of the tag. A read is known by its image hash, read time and bench; the banks
-- are the bytes read, each 32-bit block big-endian.
CREATE TABLE reads (
    id {ID},
    run_id BIGINT NOT NULL REFERENCES runs (id),
    read_time BIGINT NOT NULL,
    bench TEXT NOT NULL,
    program_version TEXT NOT NULL,
    reader_name TEXT NOT NULL,
    port TEXT NOT NULL,
    whole_mondat INTEGER NOT NULL,
    image_sha256 TEXT NOT NULL,
    uid_bank {BYTES} NOT NULL,
    monreg_bank {BYTES} NOT NULL,
    mondat_bank {BYTES} NOT NULL,
    user_bank {BYTES} NOT NULL,
    log_mode TEXT NOT NULL,
    temperature_on INTEGER NOT NULL,
    x_on INTEGER NOT NULL,
    y_on INTEGER NOT NULL,
    interrupt_mode INTEGER NOT NULL,
    startup_minutes INTEGER NOT NULL,
    interval_minutes INTEGER NOT NULL,
    high_limit_celsius DOUBLE PRECISION NOT NULL,
    low_limit_celsius DOUBLE PRECISION NOT NULL,
    temp_adr_count INTEGER NOT NULL,
    touch_count INTEGER NOT NULL,
    sample_count INTEGER NOT NULL,
    min_celsius DOUBLE PRECISION,
    max_celsius DOUBLE PRECISION,
    UNIQUE (image_sha256, read_time, bench)
);
CREATE INDEX reads_by_run ON reads (run_id, read_time, id);
-- Derived from the banks, for plain SQL: dates are seconds since 1970 UTC, NULL without a
-- start date.
CREATE TABLE samples (
    read_id BIGINT NOT NULL REFERENCES reads (id),
    number INTEGER NOT NULL,
    minute BIGINT NOT NULL,
    taken_at BIGINT,
    raw INTEGER NOT NULL,
    celsius DOUBLE PRECISION NOT NULL,
    maybe_unwritten INTEGER NOT NULL,
    PRIMARY KEY (read_id, number)
);
CREATE TABLE touch_events (
    read_id BIGINT NOT NULL REFERENCES reads (id),
    number INTEGER NOT NULL,
    minute BIGINT NOT NULL,
    taken_at BIGINT,
    x_normalised INTEGER NOT NULL,
    y_normalised INTEGER NOT NULL,
    x_pf DOUBLE PRECISION NOT NULL,
    y_pf DOUBLE PRECISION NOT NULL,
    PRIMARY KEY (read_id, number)
);
-- The bench's own file keeps reads a server did not take; a row in sent marks one sent.
-- Both only grow.
CREATE TABLE unsent (
    read_id BIGINT NOT NULL PRIMARY KEY REFERENCES reads (id)
);
CREATE TABLE sent (
    read_id BIGINT NOT NULL PRIMARY KEY REFERENCES reads (id),
    sent_at BIGINT NOT NULL
);
)SQL",
    // Runs kept apart: a restart of the tag within the same minute, or with another mode,
    // interval or startup time, is a run of its own. `restart` counts the runs that share
    // the rest of the key. The runs so far keep their ids and reads; each takes its key from
    // its first read.
    R"SQL(
-- {SQLITE}
CREATE TABLE runs_v2 (
    id INTEGER PRIMARY KEY,
    uid TEXT NOT NULL,
    start_date_word BIGINT NOT NULL,
    start_date BIGINT,
    log_mode TEXT NOT NULL,
    interval_minutes INTEGER NOT NULL,
    startup_minutes INTEGER NOT NULL,
    restart INTEGER NOT NULL,
    UNIQUE (uid, start_date_word, log_mode, interval_minutes, startup_minutes, restart)
);
INSERT INTO runs_v2 (id, uid, start_date_word, start_date, log_mode, interval_minutes,
                     startup_minutes, restart)
SELECT ru.id, ru.uid, ru.start_date_word, ru.start_date, COALESCE(f.log_mode, 'continuous'),
       COALESCE(f.interval_minutes, 1), COALESCE(f.startup_minutes, 0), 0
FROM runs ru LEFT JOIN reads f ON f.id = (SELECT x.id FROM reads x WHERE x.run_id = ru.id
                                          ORDER BY x.read_time, x.id LIMIT 1);
DROP TABLE runs;
ALTER TABLE runs_v2 RENAME TO runs;
-- {END}
-- {POSTGRES}
ALTER TABLE runs ADD COLUMN log_mode TEXT, ADD COLUMN interval_minutes INTEGER,
    ADD COLUMN startup_minutes INTEGER, ADD COLUMN restart INTEGER NOT NULL DEFAULT 0;
UPDATE runs ru SET log_mode = f.log_mode, interval_minutes = f.interval_minutes,
    startup_minutes = f.startup_minutes
FROM reads f WHERE f.id = (SELECT x.id FROM reads x WHERE x.run_id = ru.id
                           ORDER BY x.read_time, x.id LIMIT 1);
UPDATE runs SET log_mode = COALESCE(log_mode, 'continuous'),
    interval_minutes = COALESCE(interval_minutes, 1), startup_minutes = COALESCE(startup_minutes, 0);
ALTER TABLE runs ALTER COLUMN log_mode SET NOT NULL, ALTER COLUMN interval_minutes SET NOT NULL,
    ALTER COLUMN startup_minutes SET NOT NULL, ALTER COLUMN restart DROP DEFAULT;
ALTER TABLE runs DROP CONSTRAINT runs_uid_start_date_word_key;
ALTER TABLE runs ADD UNIQUE (uid, start_date_word, log_mode, interval_minutes, startup_minutes,
                             restart);
-- {END}
CREATE INDEX runs_by_start ON runs (uid, start_date_word);
-- A note the person gave with the read; NULL without one.
ALTER TABLE reads ADD COLUMN note TEXT;
)SQL",
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
}

// The highest version recorded, 0 when the table is there but empty.
int RecordedVersion(Database& db) {
    auto query = db.Prepare("SELECT MAX(version) FROM schema_version");
    return query->Step() && !query->IsNull(0) ? static_cast<int>(query->Int(0)) : 0;
}

// SQLite: whether the file is new (nothing in it), ours, or something else. Only reads.
enum class FileState { Empty, Archive, Foreign };

FileState SqliteFileState(Database& db) {
    auto id = db.Prepare("PRAGMA application_id");
    const std::int64_t applicationId = id->Step() ? id->Int(0) : 0;
    auto objects = db.Prepare("SELECT COUNT(*) FROM sqlite_master");
    const std::int64_t count = objects->Step() ? objects->Int(0) : 0;
    if (std::to_string(applicationId) == kApplicationId) return FileState::Archive;
    return count == 0 && applicationId == 0 ? FileState::Empty : FileState::Foreign;
}

void CheckNotNewer(int version) {
    if (version > CurrentSchemaVersion())
        throw DatabaseError("the archive has schema version " + std::to_string(version) +
                            ", newer than this program's " +
                            std::to_string(CurrentSchemaVersion()) + "; update the program");
}

void Migrate(Database& db, int from) {
    for (int v = from + 1; v <= CurrentSchemaVersion(); ++v) {
        db.Execute(SchemaSql(db.Kind(), v).c_str());
        // Prepared after the step: the first one creates the table.
        auto record =
            db.Prepare("INSERT INTO schema_version (version, applied_at) VALUES ($1, $2)");
        record->BindInt(1, v);
        record->BindInt(2, static_cast<std::int64_t>(std::time(nullptr)));
        record->Step();
    }
}

void PrepareSqlite(Database& db) {
    // Read first: a foreign or newer file must come out of this unchanged.
    FileState state = SqliteFileState(db);
    if (state == FileState::Foreign)
        throw DatabaseError("not a tmxmonitor archive (another program's database)");
    if (state == FileState::Archive) {
        const int version = RecordedVersion(db);
        CheckNotNewer(version);
        if (version == CurrentSchemaVersion()) return;
    }
    db.Execute("PRAGMA journal_mode=WAL");
    WriteTransaction tx(db);
    // Another process may have created it meanwhile.
    state = SqliteFileState(db);
    if (state == FileState::Foreign)
        throw DatabaseError("not a tmxmonitor archive (another program's database)");
    int version = 0;
    if (state == FileState::Archive) {
        version = RecordedVersion(db);
        CheckNotNewer(version);
    } else {
        db.Execute((std::string("PRAGMA application_id = ") + kApplicationId).c_str());
    }
    Migrate(db, version);
    tx.Commit();
}

void PreparePostgres(Database& db) {
    WriteTransaction tx(db);
    // Benches starting together: one migrates, the others wait and find it done.
    db.Execute("SELECT pg_advisory_xact_lock(74507450)");
    auto exists = db.Prepare("SELECT to_regclass('schema_version') IS NOT NULL");
    const bool present = exists->Step() && exists->Text(0) == "t";
    const int version = present ? RecordedVersion(db) : 0;
    CheckNotNewer(version);
    Migrate(db, version);
    tx.Commit();
}

}  // namespace

int CurrentSchemaVersion() { return static_cast<int>(kMigrations.size()); }

std::string SchemaSql(Dialect dialect, int version) {
    std::string sql = kMigrations.at(static_cast<std::size_t>(version - 1));
    const bool sqlite = dialect == Dialect::Sqlite;
    ReplaceAll(
        sql, "{ID}",
        sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    ReplaceAll(sql, "{BYTES}", sqlite ? "BLOB" : "BYTEA");
    // A part for one engine only, where the two cannot say it the same way.
    const std::string other = sqlite ? "-- {POSTGRES}" : "-- {SQLITE}";
    for (std::size_t at = sql.find(other); at != std::string::npos; at = sql.find(other, at)) {
        const std::size_t end = sql.find("-- {END}", at);
        sql.erase(at, end == std::string::npos ? std::string::npos : end + 8 - at);
    }
    return sql;
}

void PrepareSchema(Database& db) {
    if (db.Kind() == Dialect::Sqlite)
        PrepareSqlite(db);
    else
        PreparePostgres(db);
}

}  // namespace kest::archive
