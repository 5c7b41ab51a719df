// A station's files per tag: three simulated readers whose tags the test swaps while the
// station runs. Each tag's files must be those `archive show` writes for its stored read (the
// same bytes as a live `tmxctl read`), with links that spoil answers too, and a name that two
// tags could share is refused before any reader is touched.
#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "TmxctlBench.h"

namespace kest::test {
namespace {

using Json = nlohmann::json;

// Every output of `read`, as the station and `archive show` take them.
const std::vector<std::string> kOutputs{"--report", "--dump", "--csv", "--touch-csv",
                                        "--json",   "--pdf",  "--plot"};
// The text outputs alone: what the reading holds, without the time pictures take to draw.
const std::vector<std::string> kTextOutputs{"--report", "--dump", "--csv", "--touch-csv", "--json"};

class TmxctlStationOutputs : public Tmxctl {
protected:
    struct Reader {
        sim::Simulator* sim;
        std::vector<std::string> placed;  // UIDs in the order put on the reader
    };

    void TearDown() override {
        for (auto& s : m_more) s->Stop();
        Tmxctl::TearDown();
    }

    // COM3 to COM5, each simulator drawing UIDs of its own, with a random logged tag.
    void StartReaders() {
        StartSim(sim::TagPreset::Logged);
        m_readers["COM3"] = {sim.get(), {}};
        for (unsigned n : {4u, 5u}) {
            sim::Options options;
            options.preset = sim::TagPreset::Logged;
            options.uidSeed = n;
            m_more.push_back(std::make_unique<sim::Simulator>(options));
            ASSERT_TRUE(m_more.back()->Start());
            com.Map(n, m_more.back()->DevicePath());
            m_readers["COM" + std::to_string(n)] = {m_more.back().get(), {}};
        }
        for (auto& [port, r] : m_readers) PlaceTag(r);
    }

    // A new logged tag on `r`; its start date word is kept as the truth about it.
    void PlaceTag(Reader& r) {
        const std::string answer = r.sim->Control("tag new random logged");
        ASSERT_EQ(answer.rfind("ok tag ", 0), 0u) << answer;
        r.placed.push_back(answer.substr(7, 16));
        m_startWords[r.placed.back()] = r.sim->ReadBlock(0xFF);
    }

    // The station with every output as a template in out/, tags swapped once the station has
    // ended the current one (done or failed), `perReader` tags each; its events.
    std::vector<Json> RunStation(std::vector<std::string> args, std::size_t perReader,
                                 const std::vector<std::string>& outputs) {
        fs::create_directory(Path("out"));
        const std::map<std::string, std::string> names{{"--report", "{port}-{uid}-{start}.txt"},
                                                       {"--dump", "{uid}-dump.txt"},
                                                       {"--csv", "{uid}.csv"},
                                                       {"--touch-csv", "{uid}-touch.csv"},
                                                       {"--json", "{uid}.json"},
                                                       {"--pdf", "{uid}.pdf"},
                                                       {"--plot", "{uid}-{read}.svg"}};
        args.insert(args.begin(), {"--port", "COM3", "--port", "COM4", "--port", "COM5"});
        args.insert(args.end(), {"station", "read", "--events", "json", "--poll", "100", "--count",
                                 std::to_string(3 * perReader)});
        for (const std::string& o : outputs)
            args.insert(args.end(), {o, Path("out/" + names.at(o))});
        const pid_t pid = LaunchTmx(args, "station");
        const int status = WaitForEnd(pid, [&] {
            const std::vector<Json> events = Events();
            for (auto& [port, r] : m_readers) {
                if (r.placed.size() >= perReader) continue;
                for (const Json& e : events)
                    if (e.value("port", "") == port && e.value("uid", "") == r.placed.back() &&
                        (e.value("event", "") == "done" || e.value("event", "") == "failed")) {
                        PlaceTag(r);
                        break;
                    }
            }
        });
        const std::vector<Json> events = Events();
        EXPECT_NE(status, -1) << ReadFile(Path("station.out")) << ReadFile(Path("station.err"));
        EXPECT_EQ(status, Failed(events) == 0 ? 0 : 4) << ReadFile(Path("station.err"));
        return events;
    }

    std::vector<Json> Events() {
        std::vector<Json> events;
        for (const std::string& line : SplitLines(ReadFile(Path("station.out"))))
            events.push_back(Json::parse(line, nullptr, false));
        return events;
    }

    static int Failed(const std::vector<Json>& events) {
        int failed = 0;
        for (const Json& e : events) failed += e.value("event", "") == "failed";
        return failed;
    }

    // UID -> {run, reads} as the archive lists them.
    std::map<std::string, std::pair<int, int>> Runs() {
        const Outcome list = Tmx({"archive", "list", "--json"});
        EXPECT_EQ(list.status, 0) << list.err;
        std::map<std::string, std::pair<int, int>> runs;
        const Json listed = Json::parse(list.out);
        for (const Json& run : listed.at("runs"))
            runs[run.value("uid", "")] = {run.at("run").get<int>(), run.at("reads").get<int>()};
        return runs;
    }

    // The files of a `done` are those `archive show` writes for the run's read, byte for byte.
    void ExpectFilesAsStored(const Json& done, int run, const std::vector<std::string>& outputs) {
        const std::string uid = done.value("uid", "");
        SCOPED_TRACE(uid);
        const std::vector<std::string> files = done.at("files").get<std::vector<std::string>>();
        ASSERT_EQ(files.size(), outputs.size());
        std::vector<std::string> args{"archive", "show", std::to_string(run)};
        for (const std::string& o : outputs)
            args.insert(args.end(), {o, Path("stored" + o + (o == "--plot" ? ".svg" : ""))});
        const Outcome shown = Tmx(args);
        ASSERT_EQ(shown.status, 0) << shown.err;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(outputs[i]);
            const std::string mine = ReadFile(files[i]);
            const std::string stored =
                ReadFile(Path("stored" + outputs[i] + (outputs[i] == "--plot" ? ".svg" : "")));
            EXPECT_FALSE(mine.empty());
            // Not the bytes themselves in the message: a picture is a few hundred kB.
            EXPECT_TRUE(mine == stored) << files[i] << " (" << mine.size() << " bytes) is not "
                                        << "what archive show writes (" << stored.size() << ")";
        }
    }

    // Every file in out/, by name.
    std::set<std::string> FilesWritten() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path("out")))
            names.insert(entry.path().string());
        return names;
    }

    std::map<std::string, Reader> m_readers;
    std::map<std::string, std::uint32_t> m_startWords;  // by UID
    std::vector<std::unique_ptr<sim::Simulator>> m_more;
};

TEST_F(TmxctlStationOutputs, EachTagsFilesAreItsStoredRead) {
    StartReaders();
    const std::vector<Json> events = RunStation({}, 2, kOutputs);
    std::map<std::string, std::pair<int, int>> runs = Runs();
    std::set<std::string> expectedFiles, placed;
    int done = 0;
    for (const auto& [port, r] : m_readers) placed.insert(r.placed.begin(), r.placed.end());
    for (const Json& e : events) {
        ASSERT_FALSE(e.is_discarded());
        if (e.value("event", "") != "done") continue;
        ++done;
        const std::string uid = e.value("uid", "");
        ASSERT_EQ(runs[uid].second, 1) << uid << ": stored once";
        ExpectFilesAsStored(e, runs[uid].first, kOutputs);
        const std::vector<std::string> files = e.at("files").get<std::vector<std::string>>();
        // {port} and {start}: the reader's port and the run's start date; the report's name.
        const std::string report = files.at(0).substr(Path("out/").size());
        EXPECT_EQ(report.rfind(e.value("port", "") + "-" + uid + "-20", 0), 0u) << report;
        EXPECT_EQ(report.size(), std::string("COM3-E03E0000000000A1-20260101-1200.txt").size());
        expectedFiles.insert(files.begin(), files.end());
    }
    EXPECT_EQ(done, 6) << ReadFile(Path("station.out"));
    EXPECT_EQ(runs.size(), placed.size());
    // Nothing else: no temporary file left, no second name for a tag.
    EXPECT_EQ(FilesWritten(), expectedFiles);
}

// What a reading holds that all logged tags share: the samples and touch events (their dates
// aside, which follow the start date) and the verdicts.
Json Logged(const Json& reading) {
    Json held{{"samples", reading.at("samples")},
              {"touchEvents", reading.at("touchEvents")},
              {"touched", reading.at("touched")}};
    for (const char* list : {"samples", "touchEvents"})
        for (Json& row : held[list]) row.erase("date");
    return held;
}

// 5 % of the answers spoiled on every link: a tag is read exactly or fails cleanly, never a
// wrong file or archive row, and a failed tag leaves no file. The truth: every logged tag
// holds the samples a clean link gave for the simulator's first tag, and the start date the
// simulator gave it when it was placed.
TEST_F(TmxctlStationOutputs, SpoiledAnswersGiveExactFilesOrACleanFailure) {
    StartSim(sim::TagPreset::Logged);
    const Outcome clean = Tmx({"--no-archive", "read", "--json", Path("clean.json")});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const Json cleanLogged = Logged(Json::parse(ReadFile(Path("clean.json"))));
    ASSERT_FALSE(cleanLogged.at("samples").empty());
    sim->Stop();
    sim.reset();
    StartReaders();
    unsigned seed = 11;
    for (auto& [port, r] : m_readers)
        ASSERT_EQ(r.sim->Control("fault random 0.05 " + std::to_string(seed++)).rfind("ok", 0), 0u);
    const std::vector<Json> events = RunStation({"--timeout", "200"}, 5, kTextOutputs);

    std::map<std::string, std::pair<int, int>> runs = Runs();
    std::map<std::string, int> doneByUid;
    std::set<std::string> expectedFiles;
    for (const Json& e : events) {
        ASSERT_FALSE(e.is_discarded());
        const std::string kind = e.value("event", ""), uid = e.value("uid", "");
        if (kind == "failed") {
            EXPECT_FALSE(e.value("cause", "").empty());
        }
        if (kind != "done") continue;
        SCOPED_TRACE(uid);
        ++doneByUid[uid];
        ExpectFilesAsStored(e, runs[uid].first, kTextOutputs);
        const std::vector<std::string> files = e.at("files").get<std::vector<std::string>>();
        const Json reading = Json::parse(ReadFile(files.at(4)), nullptr, false);
        ASSERT_FALSE(reading.is_discarded());
        EXPECT_EQ(reading.at("identity").value("uid", ""), uid);
        EXPECT_EQ(reading.at("configuration").value("startDateMinutes", 0u), m_startWords.at(uid));
        EXPECT_EQ(Logged(reading), cleanLogged);
        expectedFiles.insert(files.begin(), files.end());
    }
    // A row per tag done, none for a tag that only failed.
    for (const auto& [uid, runAndReads] : runs)
        EXPECT_EQ(runAndReads.second, doneByUid[uid]) << uid;
    for (const auto& [uid, count] : doneByUid) EXPECT_EQ(count, 1) << uid;
    EXPECT_FALSE(doneByUid.empty()) << ReadFile(Path("station.out"));
    EXPECT_EQ(FilesWritten(), expectedFiles);
    // The links did spoil answers.
    unsigned spoiled = 0;
    for (auto& [port, r] : m_readers) {
        const std::string answer = r.sim->Control("fault");
        const std::size_t at = answer.find(" spoiled");
        ASSERT_NE(at, std::string::npos) << answer;
        spoiled += std::stoul(answer.substr(answer.rfind(' ', at - 1) + 1));
    }
    EXPECT_GT(spoiled, 0u);
}

// One file that cannot be written fails the tag: none of its files is left, no archive row.
TEST_F(TmxctlStationOutputs, TagWhoseFilesCannotAllBeWrittenFailsWithNoneWritten) {
    StartSim(sim::TagPreset::Logged);
    fs::create_directory(Path("out"));
    const pid_t pid = LaunchTmx(
        {"--port", "COM3", "station", "read", "--events", "json", "--count", "1", "--poll", "100",
         "--csv", Path("out/{uid}.csv"), "--report", Path("none/{uid}.txt")},
        "station");
    EXPECT_EQ(WaitForEnd(pid, [] {}), 4) << ReadFile(Path("station.err"));
    const std::vector<Json> events = Events();
    ASSERT_GE(events.size(), 2u) << ReadFile(Path("station.out"));
    const Json& failed = events[events.size() - 2];
    EXPECT_EQ(failed.value("event", ""), "failed");
    EXPECT_EQ(failed.value("uid", ""), "E03E0A5C7B3D9F21");
    EXPECT_EQ(failed.value("cause", ""),
              "the tag's files cannot be written (cannot write into " + Path("none") +
                  ": no such folder): mend that and place the tag again");
    EXPECT_TRUE(FilesWritten().empty());
    const Outcome list = Tmx({"archive", "list"});
    EXPECT_EQ(SplitLines(list.out).size(), 1u) << "a header and no run: " << list.out;
}

// A read-only file is kept, failing the tag, as `read` keeps it; --force replaces it.
TEST_F(TmxctlStationOutputs, ReadOnlyFileIsReplacedOnlyWithForce) {
    StartSim(sim::TagPreset::Logged);
    fs::create_directory(Path("out"));
    const std::string file = Path("out/E03E0A5C7B3D9F21.csv");
    { std::ofstream(file) << "kept\n"; }
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force);
        std::vector<std::string> args{
            "--port",  "COM3", "--no-archive", "station", "read",  "--events",           "json",
            "--count", "1",    "--poll",       "100",     "--csv", Path("out/{uid}.csv")};
        if (force) args.push_back("--force");
        EXPECT_EQ(WaitForEnd(LaunchTmx(args, "station"), [] {}), force ? 0 : 4)
            << ReadFile(Path("station.out")) << ReadFile(Path("station.err"));
        EXPECT_EQ(ReadFile(file) == "kept\n", !force);
    }
}

// Standard output a terminal: the table redrawn in place, the bell, the summary below it.
TEST_F(TmxctlStationOutputs, TerminalShowsTheTableRingsAndSummarises) {
    StartSim(sim::TagPreset::Logged);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(::open(terminal.c_str(), O_RDWR | O_NOCTTY), 1);
        dup2(::open(Path("station.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        execl(TMXCTL_PATH, TMXCTL_PATH, "--port", "COM3", "station", "read", "--count", "1",
              "--poll", "100", "--bell", "--no-archive", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    const auto drain = [&] {
        char b[4096];
        for (ssize_t n; (n = ::read(master, b, sizeof b)) > 0;) shown.append(b, n);
    };
    EXPECT_EQ(WaitForEnd(pid, drain), 0) << ReadFile(Path("station.err"));
    drain();
    ::close(master);
    // The terminal turns each "\n" into "\r\n".
    EXPECT_EQ(shown.rfind("\r\x1b[2KCOM3  connecting\r\n\r\x1b[2Ktags done 0, failed 0\r\n", 0), 0u)
        << shown;
    EXPECT_NE(shown.find("\x1b[2A\r\x1b[2KCOM3  waiting for a tag\r\n\r\n"), std::string::npos)
        << shown;
    EXPECT_NE(
        shown.find("\r\x1b[2KCOM3  done E03E0A5C7B3D9F21\r\n\r\x1b[2Ktags done 1, failed 0\r\n\a"),
        std::string::npos)
        << shown;
    const std::string end = "  COM3: done 1, failed 0\r\n";
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), end.size())), end) << shown;
    EXPECT_EQ(shown.find('{'), std::string::npos) << "no JSON on a terminal";
}

TEST_F(TmxctlStationOutputs, TemplateThatTwoTagsWouldShareIsRefused) {
    StartSim(sim::TagPreset::Logged);
    const Outcome run =
        Tmx({"--port", "COM3", "station", "read", "--csv", Path("{port}-{read}.csv")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tmxctl: station read: --csv " + Path("{port}-{read}.csv") +
                           ": the file name needs {uid}, or every tag would write the same file\n");
    EXPECT_EQ(sim->FramesServed(), 0u) << "no reader is touched";
}

}  // namespace
}  // namespace kest::test
