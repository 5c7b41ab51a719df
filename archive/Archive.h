// The results archive: every read of the tag kept as it was read, grouped into runs (one
// start of the tag's logging: UID, start date word, mode, interval and startup time, and
// reads that only add to what the run logged; docs/archive.md has the rule), listed and
// re-opened later. One interface; behind it a SQLite file on the bench or a PostgreSQL
// database shared by several benches.
//
// The archive only appends: nothing here changes or deletes a stored read. A read is known
// by its image hash, read time and bench, so storing it twice stores it once; an imported
// dump (a reading without a port) by its image alone.
//
// None of the functions throw; every operation gives a Result: its value, or an Error that
// says where it failed (the bench's file, the server away, the server refusing) and why.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Expected.h"
#include "monitor/RunGuard.h"
#include "monitor/model/TagReading.h"

namespace kest::archive {

// Where reads go.
enum class ArchiveKind {
    Off,       // not kept at all
    Sqlite,    // a SQLite file on this bench
    Postgres,  // a PostgreSQL database; reads it cannot take wait in the local SQLite file
};

struct ArchiveSettings {
    ArchiveKind kind = ArchiveKind::Sqlite;
    // Sqlite: the file (empty: DefaultSqlitePath()). Postgres: a libpq connection string or
    // URI ("postgresql://bench@lab-db/tags", "host=lab-db dbname=tags"). Passwords are never
    // taken from here into a message; libpq reads them from ~/.pgpass or PGPASSWORD.
    std::string location;
    // Postgres only: where unsent reads wait (empty: DefaultSqlitePath()).
    std::string localPath;
    // Why the text names no usable store ("~user/..." or "~" without HOME); OpenArchive
    // refuses such settings with it. Empty: usable.
    std::string refusal;
};

// The environment variable naming the archive, read by SettingsFromEnvironment.
inline constexpr const char* kArchiveVariable = "TMX_ARCHIVE";

// $XDG_DATA_HOME/tmxmonitor/archive.sqlite, else ~/.local/share/tmxmonitor/archive.sqlite;
// empty when neither XDG_DATA_HOME nor HOME names a folder (never the working folder).
std::string DefaultSqlitePath();

// What a setting's text means:
//   ""                                    the default SQLite file
//   "off" (any case)                      no archive
//   "postgresql://..." / "postgres://..." a PostgreSQL URI
//   text holding "=" ("host=... dbname=...") a libpq key=value connection string
//   "sqlite:PATH" or any other text        that SQLite file; "~" and "~/..." are in HOME
ArchiveSettings ParseArchiveSetting(const std::string& text);
// ParseArchiveSetting of TMX_ARCHIVE (unset: the default SQLite file).
ArchiveSettings SettingsFromEnvironment();

// The archive as messages and lists may name it: the SQLite path, or the PostgreSQL
// connection with any password left out.
std::string DisplayName(const ArchiveSettings& settings);

// This machine's host name: the bench stored with each read.
std::string BenchName();

// Where an archive operation failed: what the person does next differs.
enum class Fault {
    Local,    // the bench's own store (the SQLite file) cannot be opened, read or written
    Away,     // the server was not reached: no route, refused connection, time-out, starting up
    Refused,  // the server answered and said no: the login, the role, no such database
    Missing,  // no such run or read
};

struct Error {
    Fault fault = Fault::Local;
    std::string message;  // for the person: names the store
};

// The one shape of every archive operation's result: a value, or an Error.
template <typename T>
using Result = kest::Expected<T, Error>;

inline kest::Unexpected<Error> Fail(Fault fault, std::string message) {
    return {Error{fault, std::move(message)}};
}

// A read waiting in the bench's file that cannot be sent: kept there (never deleted) with
// the reason, and passed over so that the reads after it go on to the server.
struct SetAsideRead {
    std::int64_t readId = 0;  // in the bench's file
    std::string uid;
    std::int64_t readTime = 0;  // seconds since 1970
    std::string reason;         // "damaged: ..." or "refused by the server: ..."
};

// "read 7 (E03E0A5C7B3D9F21, read 2026-01-01 10:00) set aside: damaged: ...", the read's time
// local; "?" for a UID the damaged read does not give.
std::string SetAsideText(const SetAsideRead& r);

// The reads of the bench's file that have not reached the server: those waiting, then those
// set aside, each oldest first.
struct UnsentRead {
    std::int64_t readId = 0;  // in the bench's file
    std::string uid;
    std::int64_t readTime = 0;
    std::string bench;
    std::string reason;  // empty: waiting to be sent; else why it was set aside
};

enum class AppendStatus {
    Stored,         // the read is in the archive
    AlreadyStored,  // the same read (image hash, read time, bench) was there already, or an
                    // imported dump whose image was
    KeptUnsent,     // the server did not take it: kept in the local file, sent later
};

struct Appended {
    AppendStatus status = AppendStatus::Stored;
    // KeptUnsent: the warning for the status line and standard error. Also a read of the
    // waiting ones set aside, or waiting reads the bench's file could not give. Else empty.
    std::string message;
    std::int64_t run = 0;  // the run the read belongs to (0 when KeptUnsent)
    int readIndex = 0;     // its number within the run, from 1 (0 when not known)
    int sentEarlier = 0;   // earlier unsent reads that went to the server with this one
    std::vector<SetAsideRead> setAside;  // waiting reads set aside on the way
    // KeptUnsent: the server answered and refused (the login, no such database or role, or
    // the read itself): an error to fix, not an outage to wait out. The read is kept locally.
    bool refused = false;
};

struct RunFilter {
    std::string uid;                    // hex, any case; empty: every tag
    std::optional<std::int64_t> since;  // seconds since 1970: runs with a read at or after it
};

// One run with its latest read.
struct RunRow {
    std::int64_t run = 0;
    std::string uid;                             // "%08X%08X", as the report shows it
    std::optional<std::uint32_t> startDateWord;  // minutes since 1970 UTC; none without USER
    int reads = 0;
    std::int64_t lastRead = 0;         // seconds since 1970, read time of the latest read
    int samples = 0;                   // temperature samples of the latest read
    std::optional<double> minCelsius;  // over those samples; none without samples
    std::optional<double> maxCelsius;
    std::string bench;  // of the latest read
    std::string note;   // of the latest read; empty: none
};

// A stored read brought back: `reading` equals the TagReading the live read gave (image,
// decoded state, read time, reader name and port), so every builder gives the same bytes.
struct StoredReading {
    monitor::TagReading reading;
    std::int64_t run = 0;
    int readIndex = 0;  // from 1
    int readCount = 0;  // reads in the run
    std::string bench;
    std::string programVersion;
    std::string sha256;  // of the image as stored, lower-case hex
};

// A list of runs that may come from the bench's own file: what the window shows while a
// PostgreSQL server is away.
struct RunList {
    std::vector<RunRow> rows;
    // The server was not reached: `rows` are the runs in this bench's file (the reads waiting
    // to be sent and whatever else it holds); load them with LoadLocalReading.
    bool benchFile = false;
    std::string away;         // benchFile: why the server was not reached
    Result<int> waiting = 0;  // benchFile: reads waiting to be sent
};

struct Synced {
    int sent = 0;                        // reads that reached the server now
    int remaining = 0;                   // reads still waiting
    std::vector<SetAsideRead> setAside;  // set aside now
};

class Archive {
public:
    virtual ~Archive() = default;

    // The DisplayName of the store.
    virtual std::string Name() const = 0;

    // Keeps one successful read. With a PostgreSQL store, earlier unsent reads are sent
    // first, then this one; a server that does not take it leaves this one unsent in the
    // local file (KeptUnsent), never lost. An error: kept nowhere.
    virtual Result<Appended> Append(const monitor::TagReading& reading, const std::string& bench,
                                    const std::string& programVersion) = 0;

    // The runs passing the filter, newest latest read first.
    virtual Result<std::vector<RunRow>> ListRuns(const RunFilter& filter) = 0;

    // ListRuns; a PostgreSQL store whose server is not reached (away, not refusing) lists
    // this bench's file instead and says so. A SQLite store is its own bench file: ListRuns.
    virtual Result<RunList> ListRunsOrLocal(const RunFilter& filter);

    // Read `readIndex` (from 1; 0 = the latest) of `run`. Fault::Missing when there is no
    // such run or read.
    virtual Result<StoredReading> LoadReading(std::int64_t run, int readIndex) = 0;

    // LoadReading of a run listed from the bench's file (RunList::benchFile): its run numbers
    // are the file's own. A SQLite store: LoadReading.
    virtual Result<StoredReading> LoadLocalReading(std::int64_t run, int readIndex);

    // Whether the store holds a read of the tag's run (same UID and start date word) whose
    // MONDAT holds every logged word the tag holds now (monitor::LoggedMondatWords), equal
    // there: the run is then safe to erase. A PostgreSQL store asks the server and also its
    // local file, where a read waiting to be sent is kept too. An error when it cannot tell
    // (the server away and the local file without the run, a store that cannot be read).
    virtual Result<bool> HoldsRun(const monitor::TagReading& tag) = 0;

    // Sends the reads waiting in the local file; those that cannot be sent (damaged, refused
    // by the server) are set aside and the rest go on. A SQLite store has none: 0 sent.
    virtual Result<Synced> Sync() = 0;

    // Reads waiting in the local file to be sent (not those set aside).
    virtual Result<int> UnsentCount() = 0;

    // The reads in the local file that have not reached the server, waiting or set aside.
    virtual Result<std::vector<UnsentRead>> Unsent() = 0;
};

enum class OpenPurpose {
    Write,  // to keep reads: created on first use; refused unless it may be written
    Read,   // to list and load: never created; a SQLite file that is not there is refused
};

// Opens the store the settings name, for `purpose`. SQLite: a file that is not an
// archive, or is of a newer schema, is refused and left untouched; for writing, so is one
// the program may not write (the file or its folder). PostgreSQL: succeeds also while the
// server is away (reads then wait locally); fails only when the local file cannot be
// opened. Off: null. Settings that name no usable place (ArchiveSettings::refusal) fail.
Result<std::unique_ptr<Archive>> OpenArchive(const ArchiveSettings& settings,
                                             OpenPurpose purpose = OpenPurpose::Write);

// The guard's question (monitor/RunGuard.h) put to the store the settings name, opened on the
// first question (a tag without samples never opens it). Off: an empty check, for which
// every run with samples is at risk. A store that cannot be opened cannot tell.
monitor::ArchivedRunCheck ArchivedRunCheckFor(const ArchiveSettings& settings);
// The same for a store already open; null is an archive that is off.
monitor::ArchivedRunCheck ArchivedRunCheckFor(Archive* store);

}  // namespace kest::archive
