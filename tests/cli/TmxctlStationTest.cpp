// `tmxctl station read` against two simulated readers whose tags the test swaps while the
// station runs: every tag read once, across readers too, and --count ends the station.
#include <csignal>
#include <cstdio>
#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "TmxctlBench.h"

namespace kest::test {
namespace {

class TmxctlStation : public Tmxctl {
protected:
    // A test that failed half-way leaves no station running.
    void TearDown() override {
        for (const pid_t pid : launched)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {  // still running, not reaped
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        Tmxctl::TearDown();
    }

    // Starts tmxctl with standard output to a file and returns at once.
    pid_t Launch(const std::vector<std::string>& args) {
        const std::string outPath = Path("station.out"), errPath = Path("station.err");
        // Gone before the fork: the events of an earlier station are never read as this one's.
        std::remove(outPath.c_str());
        std::remove(errPath.c_str());
        const pid_t pid = LaunchTmx(args, "station");
        launched.push_back(pid);
        return pid;
    }

    std::vector<nlohmann::json> Events() {
        std::vector<nlohmann::json> events;
        for (const std::string& line : SplitLines(ReadFile(Path("station.out"))))
            events.push_back(nlohmann::json::parse(line, nullptr, false));
        return events;
    }

    // How many events of `kind` on `port` (any port when empty) about `uid` (any when empty).
    int Count(const std::string& kind, const std::string& port = "", const std::string& uid = "") {
        int n = 0;
        for (const nlohmann::json& e : Events())
            n += e.value("event", "") == kind && (port.empty() || e.value("port", "") == port) &&
                 (uid.empty() || e.value("uid", "") == uid);
        return n;
    }

    // Waits for the `n`th such event; on failure the test is told what the station said.
    ::testing::AssertionResult WaitFor(const std::string& kind, const std::string& port,
                                       const std::string& uid, int n = 1, int ms = 20000) {
        if (test::WaitUntil([&] { return Count(kind, port, uid) >= n; }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no " << kind << " on " << port << " " << uid << "\n"
               << ReadFile(Path("station.out")) << ReadFile(Path("station.err"));
    }

    // SIGINT, then the station's exit status (-1 when it did not end).
    int Interrupt(pid_t pid) {
        kill(pid, SIGINT);
        return WaitForEnd(pid, [] {});
    }

    std::vector<pid_t> launched;

    // The UID of the tag the simulator holds now, as the station names it.
    static std::string UidOf(const std::string& tagNewAnswer) {
        // "ok tag <UID> logged"
        return tagNewAnswer.substr(7, 16);
    }
};

// Each reader gets its tags in turn, the next once the station is done with the current one.
// The second tag on COM4 is the one already read on COM3: the station must leave it alone, so
// the test moves on after a few polls without a "done".
TEST_F(TmxctlStation, TwoReadersReadEachTagOnceAndCountEnds) {
    StartSim(sim::TagPreset::Logged);
    sim::Options options;
    options.preset = sim::TagPreset::Logged;
    sim::Simulator second(options);
    ASSERT_TRUE(second.Start());
    com.Map(4, second.DevicePath());
    struct Reader {
        sim::Simulator* sim;
        std::vector<std::string> tags;
        std::size_t next = 0;
        std::chrono::steady_clock::time_point placedAt;
    };
    std::map<std::string, Reader> readers{
        {"COM3", {sim.get(), {"E03E0000000000A1", "E03E0000000000A2"}, 0, {}}},
        {"COM4", {&second, {"E03E0000000000B1", "E03E0000000000A1", "E03E0000000000B2"}, 0, {}}}};
    const auto placeNext = [](Reader& r) {
        if (r.next >= r.tags.size()) return;
        ASSERT_EQ(r.sim->Control("tag new " + r.tags[r.next] + " logged").rfind("ok tag", 0), 0u);
        ++r.next;
        r.placedAt = std::chrono::steady_clock::now();
    };
    for (auto& [port, r] : readers) placeNext(r);

    const pid_t pid = Launch({"--port", "COM3", "--port", "COM4", "station", "read", "--events",
                              "json", "--count", "4", "--poll", "100"});
    const int status = WaitForEnd(pid, [&] {
        for (auto& [port, r] : readers) {
            const std::string current = r.tags[r.next - 1];
            bool done = false;
            for (const nlohmann::json& e : Events())
                done = done || (e.value("event", "") == "done" && e.value("port", "") == port &&
                                e.value("uid", "") == current);
            // Already read on COM3: given a moment to be (wrongly) read again.
            const bool handledElsewhere = port == "COM4" && current == "E03E0000000000A1";
            if (done || (handledElsewhere && std::chrono::steady_clock::now() - r.placedAt >
                                                 std::chrono::milliseconds(800)))
                placeNext(r);
        }
    });
    ASSERT_EQ(status, 0) << ReadFile(Path("station.out")) << ReadFile(Path("station.err"));

    std::map<std::string, int> doneByUid;
    nlohmann::json summary;
    for (const nlohmann::json& e : Events()) {
        ASSERT_FALSE(e.is_discarded());
        if (e.value("event", "") == "done") ++doneByUid[e.value("uid", "")];
        if (e.value("event", "") == "summary") summary = e;
    }
    const std::map<std::string, int> expected{{"E03E0000000000A1", 1},
                                              {"E03E0000000000A2", 1},
                                              {"E03E0000000000B1", 1},
                                              {"E03E0000000000B2", 1}};
    EXPECT_EQ(doneByUid, expected) << ReadFile(Path("station.out"));
    EXPECT_EQ(summary.value("done", 0), 4);
    EXPECT_EQ(summary.value("failed", -1), 0);
    // Stored as `read` stores: one run with one read per tag, though the workers wrote at once.
    const Outcome list = Tmx({"archive", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::map<std::string, int> readsByUid;
    const nlohmann::json listed = nlohmann::json::parse(list.out);
    for (const nlohmann::json& run : listed.at("runs"))
        readsByUid[run.value("uid", "")] += run.at("reads").get<int>();
    EXPECT_EQ(readsByUid, expected) << list.out;
}

// SIGINT ends a station with no --count: the workers end, the summary follows, status 0.
TEST_F(TmxctlStation, InterruptEndsWithSummary) {
    StartSim(sim::TagPreset::Logged);
    const pid_t pid = Launch(
        {"--port", "COM3", "station", "read", "--events", "json", "--poll", "100", "--no-archive"});
    const auto doneCount = [&] {
        int done = 0;
        for (const nlohmann::json& e : Events()) done += e.value("event", "") == "done";
        return done;
    };
    ASSERT_TRUE(test::WaitUntil([&] { return doneCount() == 1; }, 30000))
        << ReadFile(Path("station.err"));
    ASSERT_EQ(Interrupt(pid), 0) << ReadFile(Path("station.err"));
    const std::vector<nlohmann::json> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("event", ""), "summary");
    EXPECT_EQ(events.back().value("done", 0), 1);
}

// A tag taken off during its read fails with the cause that says to put it back, leaves no
// archive row, and is read when placed again; the failure makes the status 4.
TEST_F(TmxctlStation, TagLiftedDuringItsReadFailsCleanlyAndIsReadWhenPlacedAgain) {
    StartSim(sim::TagPreset::Logged);
    const pid_t pid =
        Launch({"--port", "COM3", "station", "read", "--events", "json", "--poll", "100"});
    ASSERT_TRUE(WaitFor("done", "COM3", ""));
    const std::string uid = UidOf(sim->Control("tag new E03E00000000C0DE logged"));
    ASSERT_EQ(uid, "E03E00000000C0DE");
    // A few commands into its read, the tag goes.
    ASSERT_EQ(sim->Control("field off after 5").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor("failed", "COM3", uid));
    EXPECT_EQ(Count("done", "COM3", uid), 0);
    ASSERT_EQ(sim->Control("field on").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor("done", "COM3", uid));
    EXPECT_EQ(Interrupt(pid), 4) << ReadFile(Path("station.err"));

    nlohmann::json failed, done;
    for (const nlohmann::json& e : Events()) {
        if (e.value("uid", "") != uid) continue;
        if (e.value("event", "") == "failed") failed = e;
        if (e.value("event", "") == "done") done = e;
    }
    EXPECT_EQ(failed.value("cause", ""),
              "the tag left the field during the read: put it back on the reader");
    EXPECT_EQ(Count("done", "", uid), 1);
    // The read that was kept is the one "done" names: one run, one read.
    const Outcome list = Tmx({"archive", "list", "--json", "--uid", uid});
    ASSERT_EQ(list.status, 0) << list.err;
    const nlohmann::json runs = nlohmann::json::parse(list.out).at("runs");
    ASSERT_EQ(runs.size(), 1u) << list.out;
    EXPECT_EQ(runs[0].at("reads").get<int>(), 1);
    EXPECT_EQ(done.value("read", 0), 1);
    EXPECT_GT(done.value("run", 0), 0);
    // Progress came in steps, ending at 100 before the done.
    int last = -1;
    bool monotonic = true;
    for (const nlohmann::json& e : Events())
        if (e.value("event", "") == "progress" && e.value("uid", "") == uid) {
            const int percent = e.value("percent", -1);
            // Each attempt starts at 0 and rises by at least 5 % a line.
            monotonic = monotonic && (percent == 0 || percent >= last + 5);
            last = percent;
        }
    EXPECT_TRUE(monotonic) << ReadFile(Path("station.out"));
    EXPECT_EQ(last, 100);
}

// Two ways a reader goes: its device disappears (the simulator ends, its terminal closes), or
// its link stays open but nothing answers (the worker sits in a time-out longer than 2 s).
// Either is shown gone within 2 s while the other reader goes on, and found when it answers
// again.
TEST_F(TmxctlStation, ReaderGoneWithinTwoSecondsAndTakenUpAgain) {
    StartSim(sim::TagPreset::Logged);
    sim::Options options;
    options.preset = sim::TagPreset::Logged;
    auto second = std::make_unique<sim::Simulator>(options);
    ASSERT_TRUE(second->Start());
    // COM4 is a link the test points at whichever simulator serves it.
    const std::string link = Path("com4");
    ASSERT_EQ(::symlink(second->DevicePath().c_str(), link.c_str()), 0);
    com.Map(4, link);
    ASSERT_EQ(second->Control("tag new E03E0000000C4001 logged").rfind("ok", 0), 0u);
    const pid_t pid = Launch({"--port", "COM3", "--port", "COM4", "--timeout", "2500", "station",
                              "read", "--events", "json", "--poll", "100", "--no-archive"});
    ASSERT_TRUE(WaitFor("done", "COM3", ""));
    ASSERT_TRUE(WaitFor("done", "COM4", ""));

    // Unplugged.
    auto since = std::chrono::steady_clock::now();
    second->Stop();
    ASSERT_TRUE(WaitFor("gone", "COM4", ""));
    EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(2000));
    const std::string other = UidOf(sim->Control("tag new E03E0000000C3C3C logged"));
    ASSERT_TRUE(WaitFor("done", "COM3", other));
    // Plugged in again: another simulator on the same port.
    second = std::make_unique<sim::Simulator>(options);
    ASSERT_TRUE(second->Start());
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(second->DevicePath().c_str(), link.c_str()), 0);
    ASSERT_TRUE(WaitFor("found", "COM4", "", 2));
    const std::string back = UidOf(second->Control("tag new E03E0000000C4C4C logged"));
    ASSERT_TRUE(WaitFor("done", "COM4", back));

    // Hung: one answer swallowed costs the worker a 2.5 s time-out; the parent does not wait.
    since = std::chrono::steady_clock::now();
    ASSERT_EQ(sim->Control("fault silence 1").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor("gone", "COM3", ""));
    EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(2000));
    ASSERT_TRUE(WaitFor("found", "COM3", "", 2));
    EXPECT_EQ(Count("gone", "COM3"), 1) << "said once, not again by the worker";

    EXPECT_EQ(Interrupt(pid), 0) << ReadFile(Path("station.err"));
    EXPECT_EQ(Count("failed"), 0) << ReadFile(Path("station.out"));
}

// Each tag placed is started with the page's configuration (the preset file, then the options,
// as `start` writes them); a logged tag whose run the archive lacks is refused, named, and
// started only with --force.
TEST_F(TmxctlStation, StartConfiguresEachTagAndRefusesARunNotInTheArchive) {
    StartSim(sim::TagPreset::Fresh);
    {
        std::ofstream preset(Path("preset.txt"), std::ios::binary);
        preset << "Value_STARTUP=0\r\nValue_LOGINTERVALL=3\r\nValue_TLIMH=25.0\r\n"
                  "Value_TLIML=5\r\nTEMP=1\r\nTOUCH=0\r\nLogMode=1\r\n";
    }
    const std::vector<std::string> start{
        "--port", "COM3", "station",  "start", "--preset", Path("preset.txt"),
        "--low",  "7.5",  "--events", "json",  "--poll",   "100"};
    pid_t pid = Launch(start);
    ASSERT_TRUE(WaitFor("done", "COM3", ""));
    // Limits as `start` writes them: high from the file, low from the option.
    const std::uint32_t limits = std::stoul(sim->Control("peek 0x12").substr(7), nullptr, 16);
    EXPECT_EQ(limits >> 24, 25u * 2 + 80);
    EXPECT_EQ((limits >> 16) & 0xFF, 7u * 2 + 1 + 80);
    for (const nlohmann::json& e : Events())
        if (e.value("event", "") == "done") {
            EXPECT_FALSE(e.contains("run")) << "a start keeps no read";
        }

    const std::string logged = UidOf(sim->Control("tag new E03E00000000F00D logged"));
    const std::uint32_t before = sim->ReadBlock(0x12);
    ASSERT_TRUE(WaitFor("failed", "COM3", logged));
    std::string cause;
    for (const nlohmann::json& e : Events())
        if (e.value("event", "") == "failed") cause = e.value("cause", "");
    EXPECT_NE(cause.find(logged), std::string::npos) << cause;
    EXPECT_NE(cause.find("--force"), std::string::npos) << cause;
    EXPECT_EQ(sim->ReadBlock(0x12), before) << "the refused tag is untouched";
    EXPECT_EQ(Interrupt(pid), 4);

    std::vector<std::string> forced = start;
    forced.insert(forced.end(), {"--force", "--count", "1"});
    pid = Launch(forced);
    ASSERT_TRUE(WaitFor("done", "COM3", logged));
    EXPECT_EQ(Interrupt(pid), 0);
    const std::uint32_t started = sim->ReadBlock(0x12);
    EXPECT_EQ(started >> 24, 25u * 2 + 80);
    EXPECT_EQ((started >> 16) & 0xFF, 7u * 2 + 1 + 80);
}

// A tag lifted and put back is left alone, unless --again; --idle ends the station once no new
// tag came for that long, with status 0.
TEST_F(TmxctlStation, AgainReadsATagPutBackAndIdleEnds) {
    struct Case {
        bool again;
        int reads;
    };
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        SCOPED_TRACE(c.again ? "--again" : "once");
        StartSim(sim::TagPreset::Logged);
        std::vector<std::string> args{"--port",       "COM3",   "station", "read",
                                      "--events",     "json",   "--poll",  "100",
                                      "--no-archive", "--idle", "2"};
        if (c.again) args.push_back("--again");
        const pid_t pid = Launch(args);
        ASSERT_TRUE(WaitFor("done", "COM3", ""));
        sim->Control("field off");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sim->Control("field on");
        int status = -1;
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                int st = 0;
                if (waitpid(pid, &st, WNOHANG) != pid) return false;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return true;
            },
            15000))
            << ReadFile(Path("station.out"));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Count("done"), c.reads) << ReadFile(Path("station.out"));
        EXPECT_EQ(Events().back().value("event", ""), "summary");
        sim->Stop();
    }
}

// No --port: every reader on COM1 to COM9 is worked, and the ports without one say nothing.
TEST_F(TmxctlStation, WithoutPortEveryReaderOnCom1To9) {
    StartSim(sim::TagPreset::Logged);
    sim::Options options;
    options.preset = sim::TagPreset::Logged;
    sim::Simulator fifth(options);
    ASSERT_TRUE(fifth.Start());
    ASSERT_EQ(fifth.Control("tag new E03E0000000C5005 logged").rfind("ok", 0), 0u);
    com.Map(5, fifth.DevicePath());
    const pid_t pid =
        Launch({"station", "read", "--events", "json", "--poll", "100", "--no-archive"});
    ASSERT_TRUE(WaitFor("done", "COM3", ""));
    ASSERT_TRUE(WaitFor("done", "COM5", "E03E0000000C5005"));
    EXPECT_EQ(Interrupt(pid), 0);
    for (const nlohmann::json& e : Events())
        if (e.contains("port")) {
            EXPECT_TRUE(e.value("port", "") == "COM3" || e.value("port", "") == "COM5") << e;
        }
}

// A worker that dies is started again; its reader comes back and reads the next tag.
TEST_F(TmxctlStation, AWorkerThatDiesIsStartedAgain) {
    StartSim(sim::TagPreset::Logged);
    const pid_t pid = Launch(
        {"--port", "COM3", "station", "read", "--events", "json", "--poll", "100", "--no-archive"});
    ASSERT_TRUE(WaitFor("done", "COM3", ""));
    const std::string children =
        ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    ASSERT_FALSE(children.empty());
    ASSERT_EQ(kill(std::stoi(children), SIGKILL), 0);
    ASSERT_TRUE(WaitFor("gone", "COM3", ""));
    ASSERT_TRUE(WaitFor("found", "COM3", "", 2));
    const std::string next = UidOf(sim->Control("tag new E03E0000000C6006 logged"));
    ASSERT_TRUE(WaitFor("done", "COM3", next));
    EXPECT_EQ(Interrupt(pid), 0) << ReadFile(Path("station.out"));
}

// SIGINT during a read: that read finishes and is stored before the summary.
TEST_F(TmxctlStation, InterruptLetsTheReadUnderWayFinish) {
    sim::Options options;
    options.preset = sim::TagPreset::Logged;
    options.commandMs = 20;  // a read of about a second
    sim = std::make_unique<sim::Simulator>(options);
    ASSERT_TRUE(sim->Start());
    com.Map(3, sim->DevicePath());
    const pid_t pid =
        Launch({"--port", "COM3", "station", "read", "--events", "json", "--poll", "100"});
    ASSERT_TRUE(WaitFor("progress", "COM3", "", 2));
    EXPECT_EQ(Interrupt(pid), 0) << ReadFile(Path("station.err"));
    EXPECT_EQ(Count("done", "COM3"), 1) << ReadFile(Path("station.out"));
    const std::vector<nlohmann::json> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("done", 0), 1);
    const Outcome list = Tmx({"archive", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(nlohmann::json::parse(list.out).at("runs").size(), 1u) << list.out;
}

// What `start` refuses before it touches a reader, station start refuses before any worker.
TEST_F(TmxctlStation, StartRefusesABadPresetAndMisorderedLimitsAtOnce) {
    const std::vector<std::vector<std::string>> refused{
        {"--preset", Path("no-such-preset.txt")},
        {"--mode", "outband", "--high", "10", "--low", "20"},
    };
    for (const std::vector<std::string>& options : refused) {
        std::vector<std::string> args{"--port", "COM3", "station", "start"};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE(args.back());
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace kest::test
