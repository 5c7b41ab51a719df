// `tmxctl station read` against two simulated readers whose tags the test swaps while the
// station runs: every tag read once, across readers too, and --count ends the station.
#include <csignal>
#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "TmxctlBench.h"

namespace kest::test {
namespace {

class TmxctlStation : public Tmxctl {
protected:
    // Starts tmxctl with standard output to a file and returns at once.
    pid_t Launch(const std::vector<std::string>& args) {
        const std::string outPath = Path("station.out"), errPath = Path("station.err");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv{const_cast<char*>(TMXCTL_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TMXCTL_PATH, argv.data());
            _exit(127);
        }
        return pid;
    }

    std::vector<nlohmann::json> Events() {
        std::vector<nlohmann::json> events;
        for (const std::string& line : SplitLines(ReadFile(Path("station.out"))))
            events.push_back(nlohmann::json::parse(line, nullptr, false));
        return events;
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
    int status = -1;
    const bool ended = test::WaitUntil(
        [&] {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return true;
            }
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
            return false;
        },
        60000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ended) << ReadFile(Path("station.out")) << ReadFile(Path("station.err"));
    EXPECT_EQ(status, 0) << ReadFile(Path("station.err"));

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
    kill(pid, SIGINT);
    int status = -1;
    const bool ended = test::WaitUntil([&] {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) != pid) return false;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
    });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, 0) << ReadFile(Path("station.err"));
    const std::vector<nlohmann::json> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("event", ""), "summary");
    EXPECT_EQ(events.back().value("done", 0), 1);
}

}  // namespace
}  // namespace kest::test
