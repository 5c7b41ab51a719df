// `tmxctl station read` against 1, 2, 4 and 8 simulated readers paced like a real link
// (230400 bit/s, 5 ms per command, 1 ms per block), each with a logged tag of its own: the
// time from the station's start until it has read every tag (`--count N`), against the time
// for one reader. Each reader has its own link, so a station that works them in parallel
// needs about the time of one whatever their number.
//
// Counters:
//   wall_ms      start of tmxctl to its end (all tags read, summary printed)
//   ratio        wall_ms against the one-reader run of the same kind (1.0 is the limit)
//   found_ms     start of tmxctl to the last reader's "found" (process starts and connects)
//   placed_ms    start of tmxctl to the last "placed" (first inventory on every reader)
//   read_ms      "placed" to "done", the mean over the tags (the read itself)
//   cpu_ms_tag   user + system time of the station and its workers, per tag read
//
// TMXCTL=<path> runs another build of tmxctl instead of this build's.
//
// With /archive:1 every worker stores its read in one SQLite archive in a temporary folder
// (as a station does by default); with /archive:0 the station runs with --no-archive.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kBitRate = 230400;
constexpr unsigned kCommandMs = 5;
constexpr unsigned kBlockMs = 1;
// COM11 and up: clear of the COM1-COM9 a search without --port would try.
constexpr int kFirstCom = 11;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// When each event of one station run arrived, counted from the start of tmxctl.
struct Timeline {
    std::vector<double> found, placed, done;
    std::map<std::string, double> placedByUid;
    double readSeconds = 0;  // sum over the tags of "placed" to "done"
    double wall = 0, cpu = 0;
    int status = -1;
    std::string output;  // what the station printed, for the error message
};

// The value of "key" in one of the station's JSON lines; enough for its flat objects.
std::string Field(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\":\"";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + marker.size();
    return line.substr(begin, line.find('"', begin) - begin);
}

// The program the station runs: this build's tmxctl, or another one named by TMXCTL (to
// compare two builds on the same machine at the same load).
const char* Program() {
    const char* other = std::getenv("TMXCTL");
    return other != nullptr && other[0] != '\0' ? other : TMXCTL_PATH;
}

// Runs `tmxctl <args>` to its end, its standard output followed line by line.
Timeline RunStation(const std::vector<std::string>& args) {
    Timeline t;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return t;
    const double cpuBefore = ChildrenCpuSeconds();
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(Program())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(Program(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        const double at = Seconds(Clock::now() - start);
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            t.output += line + "\n";
            const std::string event = Field(line, "event"), uid = Field(line, "uid");
            if (event == "found") t.found.push_back(at);
            if (event == "placed") {
                t.placed.push_back(at);
                t.placedByUid[uid] = at;
            }
            if (event == "done") {
                t.done.push_back(at);
                if (auto p = t.placedByUid.find(uid); p != t.placedByUid.end())
                    t.readSeconds += at - p->second;
            }
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    t.wall = Seconds(Clock::now() - start);
    // The station waits for its workers, so their time is in its children's time too.
    t.cpu = ChildrenCpuSeconds() - cpuBefore;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return t;
}

// One-reader wall time per kind (archive or not), for the ratios of the runs after it.
std::map<bool, double>& OneReaderSeconds() {
    static std::map<bool, double> seconds;
    return seconds;
}

void BM_StationRead(benchmark::State& state) {
    const int readers = static_cast<int>(state.range(0));
    const bool archive = state.range(1) != 0;

    std::vector<std::unique_ptr<kest::sim::Simulator>> sims;
    std::vector<std::string> args;
    for (int i = 0; i < readers; ++i) {
        kest::sim::Options options;
        options.preset = kest::sim::TagPreset::Logged;
        options.bitRate = kBitRate;
        options.commandMs = kCommandMs;
        options.blockMs = kBlockMs;
        auto& sim = sims.emplace_back(std::make_unique<kest::sim::Simulator>(options));
        if (const kest::Status started = sim->Start(); !started) {
            state.SkipWithError(started.error().c_str());
            return;
        }
        // A tag of its own on each reader: the station reads a UID once per run.
        char uid[3];
        std::snprintf(uid, sizeof uid, "%02X", static_cast<unsigned>(i + 1) & 0xFFu);
        sim->Control(std::string("tag new E03E0000000000") + uid + " logged");
        const int com = kFirstCom + i;
        ::setenv(("KESTLIB_COM" + std::to_string(com)).c_str(), sim->DevicePath().c_str(), 1);
        args.insert(args.end(), {"--port", "COM" + std::to_string(com)});
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("station_bench." + std::to_string(::getpid()));
    if (archive) {
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        ::unsetenv("TMX_ARCHIVE");
    } else {
        args.push_back("--no-archive");
    }
    args.insert(args.end(),
                {"station", "read", "--events", "json", "--count", std::to_string(readers)});

    double wall = 0, cpu = 0, found = 0, placed = 0, read = 0;
    for (auto _ : state) {
        const Timeline t = RunStation(args);
        if (t.status != 0 || static_cast<int>(t.done.size()) != readers ||
            static_cast<int>(t.found.size()) != readers) {
            state.SkipWithError(("the station did not read every tag (status " +
                                 std::to_string(t.status) + "):\n" + t.output)
                                    .c_str());
            break;
        }
        wall += t.wall;
        cpu += t.cpu;
        found += t.found.back();
        placed += t.placed.back();
        read += t.readSeconds / readers;
    }
    for (auto& sim : sims) sim->Stop();
    for (int i = 0; i < readers; ++i)
        ::unsetenv(("KESTLIB_COM" + std::to_string(kFirstCom + i)).c_str());
    if (archive) {
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(folder);
    }
    if (state.error_occurred()) return;

    const double n = static_cast<double>(state.iterations());
    const double wallMean = wall / n;
    if (readers == 1) OneReaderSeconds()[archive] = wallMean;
    state.counters["wall_ms"] = wallMean * 1000.0;
    if (const auto one = OneReaderSeconds().find(archive); one != OneReaderSeconds().end())
        state.counters["ratio"] = wallMean / one->second;
    state.counters["found_ms"] = found / n * 1000.0;
    state.counters["placed_ms"] = placed / n * 1000.0;
    state.counters["read_ms"] = read / n * 1000.0;
    state.counters["cpu_ms_tag"] = cpu / n / readers * 1000.0;
}

BENCHMARK(BM_StationRead)
    ->ArgNames({"readers", "archive"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
