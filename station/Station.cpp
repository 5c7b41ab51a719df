// The station's parent: one worker per reader, their events read from pipes with poll(), the
// decision which tag is read taken here so that a tag is handled once across all readers.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/ConfigCommands.h"
#include "monitor/model/TextFormat.h"
#include "station/OutputTemplates.h"
#include "station/Station.h"
#include "station/StationScreen.h"

namespace kest::station {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

using Clock = std::chrono::steady_clock;

// A reader that answers polls says so at least this often: silence longer than the poll and
// this while it should be polling means a link hung in its time-outs.
constexpr std::chrono::milliseconds kSilenceAfterPoll{1200};
// A worker that ended unasked is started again after this, doubled each time up to the most.
constexpr std::chrono::milliseconds kFirstRestart{500};
constexpr std::chrono::milliseconds kMostRestart{8000};

struct Worker {
    std::string port;
    bool probe = false;  // found by the search of COM1-COM9: no reader there ends it quietly
    pid_t pid = -1;
    int events = -1;      // its standard output
    int answers = -1;     // its standard input
    std::string pending;  // a line not yet complete
    // What the parent knows of its reader.
    bool polling = false;         // found, and no tag being handled: it must tick
    bool goneShown = false;       // the last word on this port was "gone"
    std::string readerName;       // from "found", said again when a silent reader speaks again
    std::string handling;         // the UID being read or started
    Clock::time_point heard;      // the last line from it
    Clock::time_point restartAt;  // ended unasked: when it starts again
    std::chrono::milliseconds backOff = kFirstRestart;
    bool everFound = false;
};

// The options of `start` as the worker takes them again.
std::vector<std::string> StartArguments(const cli::StartOptions& o) {
    std::vector<std::string> args{"--start"};
    if (!o.preset.empty()) args.insert(args.end(), {"--preset", o.preset});
    const auto number = [&](const char* name, const auto& value) {
        if (!value) return;
        args.push_back(name);
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, double>)
            args.push_back(monitor::Printf("%.17g", *value));
        else
            args.push_back(std::to_string(*value));
    };
    number("--startup", o.startup);
    number("--interval", o.interval);
    number("--average", o.average);
    number("--alarm-count", o.alarmCount);
    number("--high", o.high);
    number("--low", o.low);
    if (o.outband) args.insert(args.end(), {"--mode", *o.outband ? "outband" : "continuous"});
    if (o.temperature) args.insert(args.end(), {"--temperature", *o.temperature ? "on" : "off"});
    if (o.touch) args.insert(args.end(), {"--touch", *o.touch ? "on" : "off"});
    if (o.force) args.push_back("--force");
    return args;
}

// Starts tmxctl again as the worker of `port`; false when it could not be started.
bool StartWorker(Worker& worker, const cli::Options& options, const cli::ArchiveChoice& archive,
                 const StationOptions& station) {
    std::vector<std::string> args{"tmxctl", "--port", worker.port, "--timeout",
                                  std::to_string(options.timeoutMs)};
    if (options.trace) args.push_back("--trace");
    if (archive.off) args.push_back("--no-archive");
    if (!archive.url.empty()) args.insert(args.end(), {"--archive", archive.url});
    args.insert(args.end(), {kWorkerCommand, "--poll", std::to_string(station.pollMs)});
    if (worker.probe) args.push_back("--probe");
    if (station.start)
        for (std::string& a : StartArguments(options.start)) args.push_back(std::move(a));
    AppendOutputArgs(options, args);
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    // What the parent has printed must not be printed again by a child's first flush.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A worker outlives no station: it ends with its parent, and a write to a parent gone
        // ends it too.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (station.workerEntry) {
            // The parent is one thread and has never called the reader library, so the child
            // starts with the library as fresh as after an exec, and is its only caller. It
            // keeps no descriptor of the parent's: no other worker's pipe, no archive handle.
            ::close_range(3, ~0U, 0);
            ::_exit(station.workerEntry(static_cast<int>(args.size()), argv.data()));
        }
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    worker.pid = pid;
    worker.events = out[0];
    worker.answers = in[1];
    worker.pending.clear();
    worker.polling = false;
    worker.handling.clear();
    worker.heard = Clock::now();
    return true;
}

void Answer(Worker& worker, const char* text) {
    if (worker.answers < 0) return;
    const std::string line = std::string(text) + "\n";
    if (::write(worker.answers, line.data(), line.size()) < 0) {
        // The worker ended; its end shows when its events pipe closes.
    }
}

// What the station learned so far.
struct Tally {
    std::set<std::string> handled;  // UIDs read, or being read, in this run
    unsigned done = 0, failed = 0;
    std::map<std::string, std::vector<std::string>> failures;  // by port: "<UID>: <cause>"
};

class Station {
public:
    Station(const StationOptions& options, const std::vector<std::string>& ports)
        : m_options(options),
          m_screen(options.events == "json" || isatty(STDOUT_FILENO) != 1, options.bell, ports) {}

    // One event line from `worker`; false once the station has what --count asked for.
    bool Handle(Worker& worker, const std::string& line) {
        const nlohmann::ordered_json event = nlohmann::ordered_json::parse(line, nullptr, false);
        if (event.is_discarded() || !event.contains("event")) return true;
        worker.heard = Clock::now();
        const std::string kind = event.value("event", "");
        const std::string uid = event.value("uid", "");
        if (kind == "tick") {
            Heard(worker);
            return true;  // between the worker and the parent only
        }
        if (kind == "found") {
            worker.polling = true;
            worker.goneShown = false;
            worker.everFound = true;
            worker.readerName = event.value("reader", "");
            worker.backOff = kFirstRestart;
        } else if (kind == "gone") {
            worker.polling = false;
            // Said already when the parent found it silent.
            if (worker.goneShown) return true;
            worker.goneShown = true;
        } else if (kind == "placed") {
            Heard(worker);
            // Ending: no new read starts, and the tag stays unhandled.
            if (m_stopping) return true;
            // Lying on another reader, or lifted and put back: not again (--again: once the
            // other reader is done with it).
            const bool seen = m_tally.handled.count(uid) != 0;
            if (m_busy.count(uid) != 0 || (seen && !m_options.again)) {
                Answer(worker, "skip");
                return true;
            }
            m_tally.handled.insert(uid);
            m_busy.insert(uid);
            worker.polling = false;
            worker.handling = uid;
            m_lastNewTag = Clock::now();
            Answer(worker, "read");
        } else if (kind == "done") {
            Ended(worker, uid);
            ++m_tally.done;
        } else if (kind == "failed") {
            Ended(worker, uid);
            ++m_tally.failed;
            // Read again when it is placed again.
            if (!uid.empty()) m_tally.handled.erase(uid);
            m_tally.failures[worker.port].push_back((uid.empty() ? "" : uid + ": ") +
                                                    event.value("cause", ""));
        }
        m_screen.Event(event);
        const bool tagEnded = (kind == "done" || kind == "failed") && !uid.empty();
        return !(tagEnded && m_options.count != 0 &&
                 m_tally.done + m_tally.failed >= m_options.count);
    }

    // A reader that should be polling and has said nothing for too long: its link hangs in
    // time-outs. Shown gone now; the worker's own "gone" (after its time-outs) is not repeated.
    void CheckSilence(Worker& worker, Clock::time_point now) {
        const auto limit = std::chrono::milliseconds(m_options.pollMs) + kSilenceAfterPoll;
        if (worker.events < 0 || !worker.polling || worker.goneShown || now - worker.heard < limit)
            return;
        Handle(worker, Event(worker, "gone", {{"cause", "the reader stopped answering"}}));
    }

    // The worker ended without being asked: the tag it handled failed, its reader is gone
    // until the worker, started again, finds it.
    bool WorkerEnded(Worker& worker) {
        bool goOn = true;
        if (!worker.handling.empty())
            goOn = Handle(worker, Event(worker, "failed",
                                        {{"uid", worker.handling},
                                         {"cause",
                                          "the reader's worker stopped during the handling: put "
                                          "the tag back on the reader"}}));
        Handle(worker, Event(worker, "gone",
                             {{"cause",
                               "the reader's worker stopped; it starts "
                               "again"}}));
        return goOn;
    }

    // --idle: no new tag for that long.
    bool IdleOver(Clock::time_point now) const {
        return m_options.idleSeconds != 0 &&
               now - m_lastNewTag >= std::chrono::seconds(m_options.idleSeconds);
    }

    void Stopping() { m_stopping = true; }

    int Summary() {
        m_screen.Summary();
        return m_tally.failed == 0 ? cli::kExitOk : cli::kExitTagError;
    }

private:
    static std::string Event(const Worker& worker, const char* kind,
                             const nlohmann::ordered_json& more) {
        nlohmann::ordered_json j{{"event", kind}, {"port", worker.port}};
        for (auto& [key, value] : more.items()) j[key] = value;
        return j.dump();
    }

    // A line from a reader the parent had shown gone for its silence: it answers again.
    void Heard(Worker& worker) {
        if (!worker.goneShown || !worker.everFound) return;
        Handle(worker, Event(worker, "found", {{"reader", worker.readerName}}));
    }

    void Ended(Worker& worker, const std::string& uid) {
        worker.polling = true;
        worker.handling.clear();
        m_busy.erase(uid);
    }

    const StationOptions& m_options;
    StationScreen m_screen;
    Tally m_tally;
    std::set<std::string> m_busy;  // UIDs being read or started now
    Clock::time_point m_lastNewTag = Clock::now();
    bool m_stopping = false;
};

// Reads what `worker` wrote; each complete line goes to the station. False when --count is met.
bool Drain(Worker& worker, Station& station) {
    char buffer[4096];
    const ssize_t n = ::read(worker.events, buffer, sizeof buffer);
    if (n <= 0) {
        ::close(worker.events);
        worker.events = -1;
        return true;
    }
    worker.pending.append(buffer, static_cast<std::size_t>(n));
    bool goOn = true;
    for (std::size_t end; (end = worker.pending.find('\n')) != std::string::npos;) {
        const std::string line = worker.pending.substr(0, end);
        worker.pending.erase(0, end + 1);
        goOn = station.Handle(worker, line) && goOn;
    }
    return goOn;
}

}  // namespace

int RunStation(const cli::Options& options, const cli::ArchiveChoice& archive,
               const StationOptions& stationOptions) {
    if (stationOptions.start) {
        // A preset that cannot be read, or limits the wrong way round: said once, here.
        int status = cli::kExitOk;
        if (!cli::PrepareStart(options, status)) return status;
    }
    if (!stationOptions.start) {
        // An archive that cannot be used costs no read, as with `read`: said once, here.
        cli::ReadArchive store;
        if (const int status = store.Open(archive); status != cli::kExitOk) return status;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    std::vector<Worker> workers;
    // No --port: every COM port of scan's search gets a worker, which ends quietly when no
    // reader answers there.
    const bool search = options.ports.empty();
    std::vector<std::string> ports = options.ports;
    if (search)
        for (unsigned n = 1; n <= 9; ++n) ports.push_back("COM" + std::to_string(n));
    for (const std::string& port : ports) {
        Worker worker;
        worker.port = port;
        worker.probe = search;
        if (!StartWorker(worker, options, archive, stationOptions))
            return cli::Fail(cli::kExitNoReader, port + ": the worker cannot be started");
        workers.push_back(std::move(worker));
    }
    Station station(stationOptions, options.ports);
    bool stopping = false;
    const auto stop = [&] {
        if (stopping) return;
        stopping = true;
        station.Stopping();
        // The reads under way finish: each worker ends after its current step.
        for (Worker& w : workers) {
            if (w.pid > 0) ::kill(w.pid, SIGTERM);
            if (w.answers >= 0) ::close(w.answers);
            w.answers = -1;
        }
    };
    for (;;) {
        if (g_stop) stop();
        const Clock::time_point now = Clock::now();
        if (!stopping && station.IdleOver(now)) stop();
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        bool alive = false;
        for (Worker& w : workers) {
            if (w.events >= 0) {
                fds.push_back({w.events, POLLIN, 0});
                owners.push_back(&w);
                station.CheckSilence(w, now);
                alive = true;
            } else if (w.pid > 0) {
                // Its pipe closed: it ended. Asked to, found no reader in the search, or not.
                int st = 0;
                ::waitpid(w.pid, &st, 0);
                w.pid = -1;
                if (w.answers >= 0) ::close(w.answers);
                w.answers = -1;
                const bool foundNothing = w.probe && !w.everFound && WIFEXITED(st) &&
                                          WEXITSTATUS(st) == kExitProbeFoundNothing;
                if (stopping || foundNothing) continue;
                if (!station.WorkerEnded(w)) stop();
                w.restartAt = now + w.backOff;
                w.backOff = std::min(w.backOff * 2, kMostRestart);
                alive = true;
            } else if (!stopping && w.restartAt != Clock::time_point{}) {
                alive = true;
                if (now >= w.restartAt) {
                    w.restartAt = {};
                    if (!StartWorker(w, options, archive, stationOptions))
                        w.restartAt = now + w.backOff;
                }
            }
        }
        if (!alive) break;
        if (fds.empty()) {
            ::usleep(100 * 1000);
            continue;
        }
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0 && !Drain(*owners[i], station)) stop();
    }
    if (search && !stopping &&
        !std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return w.everFound; }))
        return cli::Fail(cli::kExitNoReader, "station: no reader on COM1 to COM9");
    return station.Summary();
}

}  // namespace kest::station
