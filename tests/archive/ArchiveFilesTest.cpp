// The bench's SQLite file: created on first use in WAL mode, queried with plain SQL, and left
// untouched when it is not an archive this program may write.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>

#include "ArchiveTestSupport.h"
#include "archive/Schema.h"

namespace {

using namespace kest;

constexpr std::int64_t kReadTime = 1262300399;

// Runs one SQL text on a file directly, as another program or a person with sqlite3 would.
std::vector<std::string> Sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> values;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int n, char** v, char**) {
                for (int i = 0; i < n; ++i)
                    static_cast<std::vector<std::string>*>(out)->push_back(v[i] ? v[i] : "NULL");
                return 0;
            },
            &values, nullptr);
    sqlite3_close(db);
    return values;
}

// The store, or null with `error`.
std::unique_ptr<archive::Archive> Opened(
    const archive::ArchiveSettings& settings, std::string& error,
    archive::OpenPurpose purpose = archive::OpenPurpose::Write) {
    auto opened = archive::OpenArchive(settings, purpose);
    error = opened ? "" : opened.error().message;
    return opened ? std::move(*opened) : nullptr;
}

std::unique_ptr<archive::Archive> OpenFile(const std::string& path, std::string& error) {
    archive::ArchiveSettings settings;
    settings.location = path;
    return Opened(settings, error);
}

TEST(ArchiveFile, IsCreatedWithItsFolderInWalModeAndAnswersPlainSql) {
    test::ScratchFolder folder;
    const std::string path = folder.Path("new/folder/archive.sqlite");
    std::string error;
    auto store = OpenFile(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(
        store->Append(test::GoldenReading("continuous", kReadTime), "bench-a", "1.0").has_value());
    store.reset();

    EXPECT_EQ(Sql(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(Sql(path, "SELECT MAX(version) FROM schema_version"),
              std::vector<std::string>{std::to_string(archive::CurrentSchemaVersion())});
    // The samples surely written of one tag, by plain SQL over the derived rows.
    EXPECT_EQ(Sql(path,
                  "SELECT COUNT(*), MIN(s.celsius), MAX(s.celsius) FROM samples s "
                  "JOIN reads r ON s.read_id = r.id JOIN runs u ON r.run_id = u.id "
                  "WHERE u.uid = 'E03E0A5C7B3D9F21' AND s.maybe_unwritten = 0"),
              (std::vector<std::string>{"13", "18.5", "30.5"}));
    EXPECT_EQ(Sql(path, "SELECT COUNT(*), MIN(taken_at) FROM touch_events"),
              (std::vector<std::string>{"2", std::to_string(1247558400 + 28 * 60)}));
    EXPECT_EQ(Sql(path, "SELECT log_mode, interval_minutes, length(mondat_bank) FROM reads"),
              (std::vector<std::string>{"continuous", "10", std::to_string(224 * 4)}));
}

// A file that is not an archive of this program, or of a newer one, is refused with a
// message naming it, and not one byte of it changes (no WAL file is left beside it either).
TEST(ArchiveFile, AFileThatIsNoArchiveOfOursIsRefusedAndLeftUntouched) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"text", [](const std::string& p) { std::ofstream(p) << "not a database at all\n"; },
         "file is not a database"},
        {"another program's database",
         [](const std::string& p) {
             Sql(p,
                 "CREATE TABLE contacts (name TEXT); "
                 "INSERT INTO contacts VALUES ('x')");
         },
         "not a tmxmonitor archive"},
        {"a newer archive",
         [](const std::string& p) {
             std::string error;
             OpenFile(p, error).reset();
             Sql(p,
                 "PRAGMA journal_mode=DELETE; "
                 "INSERT INTO schema_version (version, applied_at) VALUES (99, 0)");
         },
         "newer than this program's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchFolder folder;
        const std::string path = folder.Path("archive.sqlite");
        c.make(path);
        const std::string before = test::FileBytes(path);
        std::string error;
        EXPECT_FALSE(OpenFile(path, error));
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(test::FileBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
    // A folder where the file should be.
    test::ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("archive.sqlite"));
    std::string error;
    EXPECT_FALSE(OpenFile(folder.Path("archive.sqlite"), error));
    EXPECT_EQ(error.rfind(folder.Path("archive.sqlite") + ": ", 0), 0u) << error;
}

TEST(ArchiveSettings, TheSettingsTextNamesTheStore) {
    struct Case {
        const char* text;
        archive::ArchiveKind kind;
        const char* location;
    };
    for (const Case& c : std::vector<Case>{
             {"off", archive::ArchiveKind::Off, ""},
             {"OFF", archive::ArchiveKind::Off, ""},
             {"Off", archive::ArchiveKind::Off, ""},
             {"offline.sqlite", archive::ArchiveKind::Sqlite, "offline.sqlite"},
             {"postgresql://bench@lab-db/tags", archive::ArchiveKind::Postgres,
              "postgresql://bench@lab-db/tags"},
             {"postgres://lab-db/tags", archive::ArchiveKind::Postgres, "postgres://lab-db/tags"},
             {"host=lab-db dbname=tags", archive::ArchiveKind::Postgres, "host=lab-db dbname=tags"},
             {"/data/tags.sqlite", archive::ArchiveKind::Sqlite, "/data/tags.sqlite"},
             {"sqlite:tags.sqlite", archive::ArchiveKind::Sqlite, "tags.sqlite"},
             {"", archive::ArchiveKind::Sqlite, ""},
         }) {
        SCOPED_TRACE(c.text);
        const archive::ArchiveSettings s = archive::ParseArchiveSetting(c.text);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.location, c.location);
    }
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(archive::DefaultSqlitePath(), "/srv/data/tmxmonitor/archive.sqlite");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/eng", 1);
    EXPECT_EQ(archive::DefaultSqlitePath(), "/home/eng/.local/share/tmxmonitor/archive.sqlite");

    // "~" as the shell has it, from HOME; what cannot be expanded is refused, never a folder
    // named "~".
    struct Home {
        const char* text;
        const char* home;  // null: unset
        const char* location;
        const char* refusal;
    };
    for (const Home& c : std::vector<Home>{
             {"~/a.sqlite", "/home/eng", "/home/eng/a.sqlite", ""},
             {"sqlite:~/a.sqlite", "/home/eng", "/home/eng/a.sqlite", ""},
             {"~", "/home/eng", "/home/eng", ""},
             {"~/a.sqlite", nullptr, "~/a.sqlite", "HOME is not set"},
             {"~eng/a.sqlite", "/home/eng", "~eng/a.sqlite", "\"~user\" is not expanded"},
         }) {
        SCOPED_TRACE(c.text);
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        const archive::ArchiveSettings s = archive::ParseArchiveSetting(c.text);
        EXPECT_EQ(s.location, c.location);
        EXPECT_NE(s.refusal.find(c.refusal), std::string::npos) << s.refusal;
        EXPECT_EQ(s.refusal.empty(), *c.refusal == 0);
        std::string error;
        if (!s.refusal.empty()) {
            EXPECT_FALSE(Opened(s, error));
            EXPECT_EQ(error, s.refusal);
        }
    }
    // Neither XDG_DATA_HOME nor HOME: no default file, and never one in the working folder.
    ::unsetenv("HOME");
    EXPECT_EQ(archive::DefaultSqlitePath(), "");
    std::string error;
    EXPECT_FALSE(Opened(archive::ParseArchiveSetting(""), error));
    EXPECT_NE(error.find("neither XDG_DATA_HOME nor HOME is set"), std::string::npos) << error;
    ::setenv("HOME", "/home/eng", 1);
}

// Looking (list, show, export) never creates a store; keeping refuses one it may not write,
// before anything is kept, while looking still works. Root passes every permission check,
// so the file is made immutable.
TEST(ArchiveFile, LookingCreatesNothingAndKeepingNeedsAStoreItMayWrite) {
    test::ScratchFolder folder;
    const std::string path = folder.Path("archive.sqlite");
    archive::ArchiveSettings settings;
    settings.location = path;
    std::string error;
    EXPECT_FALSE(Opened(settings, error, archive::OpenPurpose::Read));
    EXPECT_EQ(error, path + ": no such file (no read was kept there)");
    EXPECT_FALSE(std::filesystem::exists(path));

    auto store = Opened(settings, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(
        store->Append(test::GoldenReading("continuous", kReadTime), "bench-a", "1.0").has_value());
    store.reset();
    struct Immutable {
        std::string path;
        bool made = std::system(("chattr +i " + path + " 2>/dev/null").c_str()) == 0;
        ~Immutable() {
            if (made) std::system(("chattr -i " + path).c_str());
        }
    } immutable{path};
    if (!immutable.made) GTEST_SKIP() << "chattr +i does not work here";
    EXPECT_FALSE(Opened(settings, error));
    EXPECT_EQ(error, path + ": cannot be written: Operation not permitted");
    store = Opened(settings, error, archive::OpenPurpose::Read);
    EXPECT_TRUE(store) << error;
    ASSERT_TRUE(store);
    const auto rows = store->ListRuns({});
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(rows->size(), 1u);
}

// Shown names never carry a password, whichever way the connection string spells it.
TEST(ArchiveSettings, DisplayNamesLeaveThePasswordOut) {
    for (const char* text : {"postgresql://bench:s3cret@lab-db:5433/tags",
                             "host=lab-db port=5433 user=bench password=s3cret dbname=tags"}) {
        SCOPED_TRACE(text);
        const std::string name = archive::DisplayName(archive::ParseArchiveSetting(text));
        EXPECT_EQ(name, "postgresql://bench@lab-db:5433/tags");
    }
    EXPECT_EQ(archive::DisplayName(archive::ParseArchiveSetting(
                  "host=/run/tags user=bench password=s3cret dbname=tags")),
              "postgresql://bench@/tags?host=/run/tags");
}

}  // namespace
