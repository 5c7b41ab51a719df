// tmxctl and the results archive: each read kept, found again by `archive list`, written again
// by `archive show` byte for byte, old dumps imported, and a server that is away.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <regex>

#include <set>

#include "TmxctlBench.h"
#include "archive/Database.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/PostgresServer.h"

namespace {

namespace fs = std::filesystem;
using kest::test::Outcome;
using kest::test::ReadFile;
using kest::test::SplitLines;

class TmxctlArchive : public kest::test::Tmxctl {
protected:
    // Reads within one second of the same image are one read (same hash, time and bench):
    // a test that wants two waits for the next second.
    void NextSecond() {
        const std::time_t now = std::time(nullptr);
        kest::test::WaitUntil([&] { return std::time(nullptr) != now; }, 2000);
    }
};

// The environment and working folder of one case, put back afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::string& workingFolder) : m_cwd(fs::current_path()) {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "TMX_ARCHIVE"})
            if (const char* value = std::getenv(name))
                m_saved.emplace_back(name, value);
            else
                m_unset.push_back(name);
        fs::current_path(workingFolder);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : m_unset) ::unsetenv(name.c_str());
        fs::current_path(m_cwd);
    }
    static void Set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    fs::path m_cwd;
    std::vector<std::pair<std::string, std::string>> m_saved;
    std::vector<std::string> m_unset;
};

// A file or folder even root may not write, for as long as it lives.
struct Immutable {
    explicit Immutable(std::string p) : path(std::move(p)) {
        made = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    ~Immutable() {
        if (made) std::system(("chattr -i '" + path + "'").c_str());
    }
    std::string path;
    bool made = false;
};

TEST_F(TmxctlArchive, AReadIsListedAndShownAgainByteForByte) {
    StartSim(kest::sim::TagPreset::Logged);
    // The pictures too: the run report as PDF and the graph as SVG.
    const std::vector<std::string> outputs = {"--report", "--dump", "--csv", "--touch-csv",
                                              "--json",   "--pdf",  "--plot"};
    const auto name = [&](const char* prefix, const std::string& option) {
        return Path(prefix + option + (option == "--plot" ? ".svg" : ""));
    };
    std::vector<std::string> args = {"read"};
    for (const std::string& o : outputs) args.insert(args.end(), {o, name("live", o)});
    Outcome run = Tmx(args);
    ASSERT_EQ(run.status, 0) << run.err;

    run = Tmx({"archive", "list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].rfind("run   uid               start_date", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("E03E0A5C7B3D9F21"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("  240  "), std::string::npos) << lines[1];

    run = Tmx({"archive", "list", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json runs = nlohmann::json::parse(run.out).at("runs");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].at("run"), 1);
    EXPECT_EQ(runs[0].at("reads"), 1);
    EXPECT_EQ(runs[0].at("samples"), 240);

    args = {"archive", "show", "1"};
    for (const std::string& o : outputs) args.insert(args.end(), {o, name("stored", o)});
    run = Tmx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& o : outputs) {
        SCOPED_TRACE(o);
        EXPECT_FALSE(ReadFile(name("live", o)).empty());
        EXPECT_EQ(ReadFile(name("stored", o)), ReadFile(name("live", o)));
    }
    // The saved report equals the window's own, the "Date:" row aside.
    const auto stored = SplitLines(ReadFile(Path("stored--report")));
    auto window = SplitLines(WindowSavedReport());
    ASSERT_EQ(stored.size(), window.size());
    window[2] = stored[2];
    EXPECT_EQ(stored, window);

    // A second read of the same run, later: two reads of one run.
    NextSecond();
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);
    run = Tmx({"archive", "list", "--uid", "e03e0a5c7b3d9f21", "--json"});
    EXPECT_EQ(nlohmann::json::parse(run.out).at("runs").at(0).at("reads"), 2) << run.out;
    EXPECT_EQ(Tmx({"archive", "show", "1", "--read", "3"}).err, "tmxctl: run 1 has no read 3\n");
    // --json alone: the reading on standard output, as with read.
    run = Tmx({"archive", "show", "1", "--read", "1", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(Path("live--json")));
}

TEST_F(TmxctlArchive, NoArchiveKeepsNothing) {
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"--no-archive", "-q", "read"}).status, 0);
    ::setenv("TMX_ARCHIVE", "off", 1);
    const Outcome run = Tmx({"-q", "read"});
    ::unsetenv("TMX_ARCHIVE");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(ArchivePath()));
    // --archive names another file.
    ASSERT_EQ(Tmx({"--archive", Path("other.sqlite"), "-q", "read"}).status, 0);
    EXPECT_TRUE(fs::exists(Path("other.sqlite")));
    EXPECT_FALSE(fs::exists(ArchivePath()));
}

// A file in the archive's place that is no archive: the read stops before the tag is read,
// with the file named, and the file stays as it was.
TEST_F(TmxctlArchive, AForeignFileInTheArchivesPlaceCostsNoRead) {
    StartSim(kest::sim::TagPreset::Logged);
    fs::create_directories(fs::path(ArchivePath()).parent_path());
    std::ofstream(ArchivePath()) << "my notes\n";
    const Outcome run = Tmx({"read", "--csv", Path("run.csv")});
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.err, "tmxctl: " + ArchivePath() + ": file is not a database\n");
    EXPECT_FALSE(fs::exists(Path("run.csv")));
    EXPECT_EQ(ReadFile(ArchivePath()), "my notes\n");
}

// Old dumps join the archive; one file that is no dump stops the import and nothing is stored.
TEST_F(TmxctlArchive, ImportStoresDumpsAndRefusesAllWhenOneIsNoDump) {
    const std::string golden = std::string(PROJECT_SOURCE_DIR) + "/tests/monitor/golden/";
    fs::copy_file(golden + "continuous.dump.txt", Path("a.txt"));
    fs::copy_file(golden + "outband.dump.txt", Path("b.txt"));
    fs::copy_file(golden + "outband.saved.txt", Path("report.txt"));

    Outcome run = Tmx({"archive", "import", Path("a.txt"), Path("report.txt"), Path("b.txt")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tmxctl: " + Path("report.txt") +
                           ": line 1: expected \"UID Bank:\"\nnot a memory dump: nothing was "
                           "imported\n");
    run = Tmx({"archive", "list"});
    EXPECT_EQ(SplitLines(run.out).size(), 1u) << run.out;  // the header only

    run = Tmx({"archive", "import", Path("a.txt"), Path("b.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The golden runs share tag and start date, but not the mode: two runs.
    EXPECT_EQ(run.out, Path("a.txt") + ": run 1, read 1\n" + Path("b.txt") + ": run 2, read 1\n");

    // The same file again, and a copy of it with another file time: the read stored before.
    fs::copy_file(Path("a.txt"), Path("copy.txt"));
    fs::last_write_time(Path("copy.txt"),
                        fs::last_write_time(Path("a.txt")) + std::chrono::hours(30));
    run = Tmx({"archive", "import", Path("a.txt"), Path("copy.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("a.txt") + ": run 1, read 1 (already stored)\n" + Path("copy.txt") +
                           ": run 1, read 1 (already stored)\n");

    // Each run's latest read, oldest run first; the mode and interval last.
    run = Tmx({"archive", "export", "--csv", Path("all.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = SplitLines(ReadFile(Path("all.csv")));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "uid,run,number,minute,date,raw,celsius,written,mode,interval");
    EXPECT_EQ(rows[1].rfind("E03E0A5C7B3D9F21,1,1,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[1].substr(rows[1].size() - 14), ",continuous,10") << rows[1];
    EXPECT_EQ(rows.back().rfind("E03E0A5C7B3D9F21,2,", 0), 0u) << rows.back();
    EXPECT_NE(rows.back().find(",outband,"), std::string::npos) << rows.back();
}

// The server goes away between reads: the reads and their files succeed, a warning says the
// reading waits on the bench, and `archive sync` sends each waiting read once.
TEST_F(TmxctlArchive, AServerOutageCostsNoReadAndSyncSendsEachOnce) {
    kest::test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    const std::string url = server.NewDatabase();
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"--archive", url, "-q", "read"}).status, 0);

    ASSERT_TRUE(server.Stop());
    for (int n = 1; n <= 2; ++n) {
        NextSecond();
        const Outcome run = Tmx({"--archive", url, "-q", "read", "--csv", Path("run.csv")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(Path("run.csv")));
        EXPECT_NE(run.err.find("the read is kept on this bench, unsent (" + std::to_string(n) +
                               " waiting)"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(Tmx({"--archive", url, "archive", "sync"}).status, 6);

    ASSERT_TRUE(server.Start());
    ::setenv("TMX_ARCHIVE", url.c_str(), 1);
    Outcome run = Tmx({"archive", "sync"});
    EXPECT_EQ(run.out, "2 sent, 0 waiting\n") << run.err;
    run = Tmx({"archive", "sync"});
    EXPECT_EQ(run.out, "0 sent, 0 waiting\n") << run.err;
    run = Tmx({"archive", "list", "--json"});
    ::unsetenv("TMX_ARCHIVE");
    EXPECT_EQ(nlohmann::json::parse(run.out).at("runs").at(0).at("reads"), 3) << run.out;
}

// A server that stops answering (its processes frozen, its socket open) costs the read at
// most 10 s more than the link and the read take: the read and its files succeed, the
// reading waits on the bench with the warning, and `archive sync` sends it once the server
// answers again.
TEST_F(TmxctlArchive, AFrozenServerCostsAReadAtMostTenSeconds) {
    kest::test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    const std::string url = server.NewDatabase();
    StartSim(kest::sim::TagPreset::Logged);
    const auto timed = [&](const std::vector<std::string>& args, Outcome& run) {
        const auto start = std::chrono::steady_clock::now();
        run = Tmx(args);
        return std::chrono::steady_clock::now() - start;
    };
    Outcome run;
    const auto linkAndRead = timed({"--no-archive", "-q", "read"}, run);
    ASSERT_EQ(run.status, 0) << run.err;
    {
        kest::test::FrozenServer frozen(server);
        ASSERT_TRUE(frozen.Frozen()) << server.Error();
        const auto took = timed({"--archive", url, "-q", "read", "--csv", Path("run.csv")}, run);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(Path("run.csv")));
        EXPECT_NE(run.err.find("not reached (the server did not answer within"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("the read is kept on this bench, unsent (1 waiting)"),
                  std::string::npos)
            << run.err;
        EXPECT_LT(took, linkAndRead + std::chrono::seconds(10))
            << std::chrono::duration<double>(took).count() << " s, the read alone "
            << std::chrono::duration<double>(linkAndRead).count() << " s";
    }
    run = Tmx({"--archive", url, "archive", "sync"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 sent, 0 waiting\n") << run.err;
}

// A waiting read that cannot be sent (its bytes damaged) is set aside: `archive sync` sends the
// other, names the damaged one and why on standard error and ends with status 6, for not all
// was sent; `archive list --unsent` keeps showing it with its reason, as text and as JSON.
TEST_F(TmxctlArchive, ADamagedWaitingReadIsSetAsideNamedAndListed) {
    kest::test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    const std::string url = server.NewDatabase();
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_TRUE(server.Stop());
    for (int n = 0; n < 2; ++n) {
        NextSecond();
        ASSERT_EQ(Tmx({"--archive", url, "-q", "read"}).status, 0);
    }
    std::int64_t damaged = 0;
    {
        const auto bench = kest::archive::OpenSqlite(ArchivePath());
        const auto oldest = bench->Prepare("SELECT MIN(read_id) FROM unsent");
        ASSERT_TRUE(oldest->Step());
        damaged = oldest->Int(0);
        bench->Execute(
            ("UPDATE reads SET image_sha256 = 'damaged' WHERE id = " + std::to_string(damaged))
                .c_str());
    }
    const std::string id = std::to_string(damaged);
    const std::string reason = "damaged: read " + id + " does not match its SHA-256";
    ASSERT_TRUE(server.Start());

    Outcome run = Tmx({"--archive", url, "archive", "sync"});
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.out, "1 sent, 0 waiting, 1 set aside\n");
    EXPECT_TRUE(std::regex_match(run.err, std::regex("tmxctl: read " + id +
                                                     " \\([0-9A-F]{16}, read [0-9-]{10} "
                                                     "[0-9:]{5}\\) set aside: " +
                                                     reason + "\n")))
        << run.err;
    run = Tmx({"--archive", url, "archive", "list", "--json"});
    EXPECT_EQ(nlohmann::json::parse(run.out).at("runs").at(0).at("reads"), 1) << run.out;

    run = Tmx({"--archive", url, "archive", "list", "--unsent"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "read  uid               read_time         state      reason");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(id +
                                                      " +[0-9A-F]{16}  [0-9-]{10} [0-9:]{5}  "
                                                      "set_aside  " +
                                                      reason)))
        << lines[1];

    run = Tmx({"--archive", url, "archive", "list", "--unsent", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json unsent = nlohmann::json::parse(run.out).at("unsent");
    ASSERT_EQ(unsent.size(), 1u) << run.out;
    EXPECT_EQ(unsent[0].at("read"), damaged);
    EXPECT_EQ(unsent[0].at("state"), "set_aside");
    EXPECT_EQ(unsent[0].at("reason"), reason);
}

// A tag restarted twice within the minute keeps its start date word; each start is a run of
// its own, and the export gives every run.
TEST_F(TmxctlArchive, ThreeRunsStartedInOneMinuteAreThreeRunsAndExportGivesAll) {
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);
    // Restarted: it logged less since ...
    const std::uint32_t status = sim->ReadBlock(0x10);
    sim->WriteBlock(0x10, (status & ~0xFFu) | ((status & 0xFF) - 10));
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);
    // ... and again: other temperatures.
    const unsigned a = sim->ReadBlock(0x14) >> 24;
    sim->WriteBlock(0x1C + a, sim->ReadBlock(0x1C + a) ^ 0x01010101);
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);

    Outcome run = Tmx({"archive", "list", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json runs = nlohmann::json::parse(run.out).at("runs");
    ASSERT_EQ(runs.size(), 3u) << run.out;
    std::size_t samples = 0;
    for (const auto& r : runs) {
        EXPECT_EQ(r.at("reads"), 1);
        EXPECT_EQ(r.at("start_date"), runs[0].at("start_date"));
        samples += r.at("samples").get<std::size_t>();
    }

    run = Tmx({"archive", "export", "--csv", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = SplitLines(run.out);
    EXPECT_EQ(rows.size(), 1 + samples);
    std::set<std::string> exported;
    for (std::size_t i = 1; i < rows.size(); ++i)
        exported.insert(rows[i].substr(0, rows[i].find(',', 17)));
    EXPECT_EQ(exported.size(), 3u);
    // --since as with list: runs read at or after the date.
    EXPECT_EQ(Tmx({"archive", "export", "--csv", "-", "--since", "2000-01-01"}).out, run.out);
    run = Tmx({"archive", "export", "--csv", "-", "--since", "2999-01-01"});
    EXPECT_EQ(run.out, "uid,run,number,minute,date,raw,celsius,written,mode,interval\n");
    EXPECT_EQ(Tmx({"archive", "export", "--csv", "-", "--since", "yesterday"}).status, 2);
}

// A note goes with the read: into the archive, back out with `archive show` and in the JSON
// of both, word for word.
TEST_F(TmxctlArchive, ANoteIsKeptWithTheRead) {
    StartSim(kest::sim::TagPreset::Logged);
    const std::string note = "oven 3', second batch\"; DROP TABLE reads; --";
    Outcome run = Tmx({"-q", "read", "--note", note, "--json", Path("live.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(ReadFile(Path("live.json"))).at("note"), note);

    run = Tmx({"archive", "show", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = SplitLines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "note: " + note);
    run = Tmx({"archive", "show", "1", "--json"});
    EXPECT_EQ(run.out, ReadFile(Path("live.json")));
    // Without a note there is neither line nor member.
    NextSecond();
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);
    run = Tmx({"archive", "show", "1", "--json"});
    EXPECT_FALSE(nlohmann::json::parse(run.out).contains("note"));
    EXPECT_EQ(Tmx({"archive", "show", "1"}).out.find("note:"), std::string::npos);
}

// A store the user may not write stops the read before the tag is read (no output written),
// naming the file and why. Root may write anything, so the file or its folder is made
// immutable.
TEST_F(TmxctlArchive, AnArchiveThatCannotBeWrittenStopsTheReadBeforeTheTag) {
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);
    struct Case {
        const char* what;
        std::string immutable;
        std::string says;
        bool listed;  // SQLite reads a WAL file only where it may make its shared-memory file
    };
    const std::vector<Case> cases = {
        {"the file", ArchivePath(), ": cannot be written: Operation not permitted", true},
        {"its folder", fs::path(ArchivePath()).parent_path().string(),
         ": its folder cannot be written (the journal goes there): Operation not permitted", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const Immutable guard(c.immutable);
            if (!guard.made) GTEST_SKIP() << "chattr +i does not work here";
            const Outcome run = Tmx({"read", "--csv", Path("run.csv")});
            EXPECT_EQ(run.status, 6);
            EXPECT_EQ(run.err, "tmxctl: " + ArchivePath() + c.says + "\n");
            EXPECT_FALSE(fs::exists(Path("run.csv")));
            // Looking needs no writing.
            if (c.listed) {
                EXPECT_EQ(Tmx({"archive", "list"}).status, 0);
            }
        }
    }
    const Outcome run = Tmx({"archive", "list", "--json"});
    EXPECT_EQ(nlohmann::json::parse(run.out).at("runs").at(0).at("reads"), 1) << run.out;
}

// Where the archive setting leads: "off" in any case keeps nothing, "~" is the home folder,
// and without a home folder nothing lands in the working folder.
TEST_F(TmxctlArchive, TheArchiveSettingNamesTheStoreAndNeverTheWorkingFolder) {
    StartSim(kest::sim::TagPreset::Logged);
    fs::create_directory(Path("work"));
    struct Case {
        const char* what;
        const char* tmxArchive;  // null: unset
        const char* option;      // --archive; null: none
        const char* home;        // "FOLDER": the scratch folder; null: unset
        int status;
        const char* kept;  // the file the read went to, in the scratch folder; "" none there
        const char* says;  // in standard error
    };
    const std::vector<Case> cases = {
        {"OFF", "OFF", nullptr, "FOLDER", 0, "", ""},
        {"Off", "Off", nullptr, "FOLDER", 0, "", ""},
        {"off", "off", nullptr, "FOLDER", 0, "", ""},
        {"~/ in --archive", nullptr, "~/home.sqlite", "FOLDER", 0, "home.sqlite", ""},
        {"~/ in TMX_ARCHIVE", "sqlite:~/env.sqlite", nullptr, "FOLDER", 0, "env.sqlite", ""},
        {"~/ without HOME", nullptr, "~/home.sqlite", nullptr, 6, "",
         "~/home.sqlite: HOME is not set, so \"~\" names no folder; give the whole path"},
        {"no HOME, no XDG_DATA_HOME", nullptr, nullptr, nullptr, 6, "",
         "no place for the archive: neither XDG_DATA_HOME nor HOME is set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnvironment environment(Path("work"));
        ScopedEnvironment::Set("TMX_ARCHIVE", c.tmxArchive);
        ScopedEnvironment::Set("HOME", c.home ? folder.c_str() : nullptr);
        if (!c.home) ::unsetenv("XDG_DATA_HOME");
        std::vector<std::string> args;
        if (c.option) args = {"--archive", c.option};
        args.insert(args.end(), {"-q", "read", "--csv", Path("run.csv")});
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // A read that is refused is refused before the tag is read.
        EXPECT_EQ(fs::exists(Path("run.csv")), c.status == 0);
        if (*c.kept) {
            EXPECT_TRUE(fs::exists(Path(c.kept)));
        }
        EXPECT_TRUE(fs::is_empty(Path("work")));
        EXPECT_FALSE(fs::exists(ArchivePath()));
        fs::remove(Path("run.csv"));
    }
}

// list, show and export look, and never create a store; numbers the archive does not have are
// bad arguments; sync on a SQLite file says there is no server.
TEST_F(TmxctlArchive, LookingAtAnArchiveCreatesNoneAndNamesWhatIsNotThere) {
    const std::string typo = Path("typo.sqlite");
    const std::string absent = "tmxctl: " + typo + ": no such file (no read was kept there)\n";
    for (const std::vector<std::string>& look : {std::vector<std::string>{"archive", "list"},
                                                 {"archive", "show", "1"},
                                                 {"archive", "export", "--csv", Path("all.csv")}}) {
        std::vector<std::string> args = {"--archive", typo};
        args.insert(args.end(), look.begin(), look.end());
        const Outcome run = Tmx(args);
        SCOPED_TRACE(look[1]);
        EXPECT_EQ(run.status, 6);
        EXPECT_EQ(run.err, absent);
        EXPECT_FALSE(fs::exists(typo));
    }

    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    for (const Case& c : std::vector<Case>{
             {{"archive", "show", "99"}, 2, "tmxctl: no run 99\n"},
             {{"archive", "show", "1", "--read", "2"}, 2, "tmxctl: run 1 has no read 2\n"},
             {{"archive", "show", "1", "--read", "1"}, 0, ""},
         }) {
        SCOPED_TRACE(c.args.at(2));
        const Outcome run = Tmx(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }
    const Outcome run = Tmx({"archive", "sync"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "nothing to send: the archive is the SQLite file " + ArchivePath() +
                           ", not a server\n");
}

// A server that answers but refuses (no such database) is no outage: the read and its files
// succeed and the read waits on the bench, but tmxctl ends with status 6 and the server's words.
TEST_F(TmxctlArchive, AServerThatRefusesIsAnErrorAndTheReadWaits) {
    kest::test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    const std::string url = server.Connection("no_such_archive");
    StartSim(kest::sim::TagPreset::Logged);
    Outcome run = Tmx({"--archive", url, "-q", "read", "--csv", Path("run.csv")});
    EXPECT_EQ(run.status, 6);
    EXPECT_TRUE(fs::exists(Path("run.csv")));
    EXPECT_NE(run.err.find("database \"no_such_archive\" does not exist"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the read is kept on this bench, unsent (1 waiting)"), std::string::npos)
        << run.err;
    run = Tmx({"--archive", url, "archive", "sync"});
    EXPECT_EQ(run.status, 6);
    EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(1 waiting)"), std::string::npos) << run.err;
}

// Runs compared as the archive window compares them: the latest read of each on one graph,
// one colour and one key line each, the key naming UID and start date.
TEST_F(TmxctlArchive, CompareDrawsTheLatestReadOfEachRun) {
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);  // run 1: the simulator's tag, started today
    const std::string golden = std::string(PROJECT_SOURCE_DIR) + "/tests/monitor/golden/";
    // Run 2: the golden tag, started on 14.07.2009.
    ASSERT_EQ(Tmx({"archive", "import", golden + "continuous.dump.txt"}).status, 0);
    const nlohmann::json runs =
        nlohmann::json::parse(Tmx({"archive", "list", "--json"}).out).at("runs");
    ASSERT_EQ(runs.size(), 2u);

    Outcome run =
        Tmx({"archive", "compare", "1", "2", "--plot", Path("runs.svg"), "--plot-size", "800x500"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string svg = ReadFile(Path("runs.svg"));
    EXPECT_NE(svg.find("width=\"800\""), std::string::npos);
    // Per run a stroke in its palette colour: the curve (many points) and the key's sample.
    for (const char* colour : {"rgb(80%,0%,0%)", "rgb(0%,44.705882%,69.803922%)"}) {
        SCOPED_TRACE(colour);
        // Scanned by hand: std::regex recurses per character and a curve's path data is long
        // enough to overflow the stack under the address sanitizer.
        std::vector<std::size_t> points;
        for (std::size_t at = svg.find("<path"); at != std::string::npos;
             at = svg.find("<path", at + 1)) {
            const std::string element = svg.substr(at, svg.find('>', at) - at);
            const std::size_t d = element.find(" d=\"");
            if (element.find(std::string("stroke:") + colour) == std::string::npos ||
                d == std::string::npos)
                continue;
            const std::string data = element.substr(d + 4, element.find('"', d + 4) - d - 4);
            points.push_back(std::count(data.begin(), data.end(), 'L') + 1);
        }
        std::sort(points.begin(), points.end());
        ASSERT_EQ(points.size(), 2u) << svg.size();
        EXPECT_EQ(points[0], 2u);  // the key's sample line
        EXPECT_GT(points[1], 2u);  // the curve
    }
    // The key's texts, as a PDF of the same graph keeps them.
    ASSERT_EQ(Tmx({"archive", "compare", "1", "2", "--plot", Path("runs.pdf")}).status, 0);
    const std::string text = kest::test::PdfText(Path("runs.pdf"));
    const nlohmann::json& first = runs.at(0).at("run") == 1 ? runs.at(0) : runs.at(1);
    const std::string started = first.at("start_date");
    const std::string today = started.substr(8, 2) + "." + started.substr(5, 2) + "." +
                              started.substr(0, 4) + " " + started.substr(11, 5);
    EXPECT_NE(text.find("E03E0A5C7B3D9F21 " + today), std::string::npos) << text;
    EXPECT_NE(text.find("E03E0A5C7B3D9F21 14.07.2009 "), std::string::npos) << text;

    // An outband run is drawn in its pieces, as the window draws it: no line across the
    // hours between its two excursions (3 and 5 samples); the key's sample is a piece of 2.
    ASSERT_EQ(Tmx({"archive", "import", golden + "outband.dump.txt"}).status, 0);
    ASSERT_EQ(Tmx({"archive", "compare", "3", "--plot", Path("outband.svg")}).status, 0);
    std::vector<std::size_t> pieces;
    for (const auto& piece :
         kest::test::SvgCurvePieces(ReadFile(Path("outband.svg")), "rgb(80%,0%,0%)"))
        pieces.push_back(piece.size());
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, (std::vector<std::size_t>{2, 3, 5}));

    // A run the archive does not hold is a mistake of the call, and nothing is written.
    run = Tmx({"archive", "compare", "1", "7", "--plot", Path("none.svg")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tmxctl: no run 7\n");
    EXPECT_FALSE(fs::exists(Path("none.svg")));
    // The output is checked before anything is drawn, as every output is.
    run = Tmx({"archive", "compare", "1", "--plot", Path("no/runs.png")});
    EXPECT_EQ(run.status, 5);
    run = Tmx({"archive", "compare", "1", "--plot", Path("runs.jpg")});
    EXPECT_EQ(run.status, 2);
}

}  // namespace
