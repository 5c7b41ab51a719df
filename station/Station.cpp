// The station's parent: one worker per reader, their events read from pipes with poll(), the
// decision which tag is read taken here so that a tag is handled once across all readers.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "station/OutputTemplates.h"
#include "station/Station.h"
#include "station/StationScreen.h"

namespace kest::station {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

struct Worker {
    std::string port;
    pid_t pid = -1;
    int events = -1;      // its standard output
    int answers = -1;     // its standard input
    std::string pending;  // a line not yet complete
};

// Starts tmxctl again as the worker of `port`; false when it could not be started.
bool StartWorker(Worker& worker, const cli::Options& options, const cli::ArchiveChoice& archive,
                 unsigned pollMs) {
    std::vector<std::string> args{"tmxctl", "--port", worker.port, "--timeout",
                                  std::to_string(options.timeoutMs)};
    if (options.trace) args.push_back("--trace");
    if (archive.off) args.push_back("--no-archive");
    if (!archive.url.empty()) args.insert(args.end(), {"--archive", archive.url});
    args.insert(args.end(), {kWorkerCommand, "--poll", std::to_string(pollMs)});
    AppendOutputArgs(options, args);
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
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
        const std::string kind = event.value("event", "");
        const std::string uid = event.value("uid", "");
        if (kind == "placed") {
            // Ending: no new read starts, and the tag stays unhandled.
            if (m_stopping) return true;
            // Lying on another reader, or lifted and put back: not again.
            if (!m_tally.handled.insert(uid).second) {
                Answer(worker, "skip");
                return true;
            }
            Answer(worker, "read");
        } else if (kind == "done") {
            ++m_tally.done;
        } else if (kind == "failed") {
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

    void Stopping() { m_stopping = true; }

    int Summary() {
        m_screen.Summary();
        return m_tally.failed == 0 ? cli::kExitOk : cli::kExitTagError;
    }

private:
    const StationOptions& m_options;
    StationScreen m_screen;
    Tally m_tally;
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
    if (options.ports.empty())
        return cli::Fail(cli::kExitBadArguments,
                         "station: name the readers with --port (the search of COM1-COM9 is not "
                         "there yet)");
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    std::vector<Worker> workers;
    for (const std::string& port : options.ports) {
        Worker worker;
        worker.port = port;
        if (!StartWorker(worker, options, archive, stationOptions.pollMs))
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
            ::kill(w.pid, SIGTERM);
            if (w.answers >= 0) ::close(w.answers);
            w.answers = -1;
        }
    };
    for (;;) {
        if (g_stop) stop();
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& w : workers)
            if (w.events >= 0) {
                fds.push_back({w.events, POLLIN, 0});
                owners.push_back(&w);
            }
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0 && !Drain(*owners[i], station)) stop();
    }
    for (Worker& w : workers) ::waitpid(w.pid, nullptr, 0);
    return station.Summary();
}

}  // namespace kest::station
