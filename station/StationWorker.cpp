// One reader of a station, in a process of its own: the library's single-caller contract
// holds because this process is its only caller.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/ConfigCommands.h"
#include "monitor/Inventory.h"
#include "monitor/MonitorControl.h"
#include "monitor/ReadTag.h"
#include "monitor/ResultsOperations.h"
#include "station/OutputTemplates.h"
#include "station/Station.h"

namespace kest::station {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// The event `kind` on this reader's port, as one line the parent reads.
void Emit(const std::string& port, const char* kind, nlohmann::ordered_json more = {}) {
    nlohmann::ordered_json j{{"event", kind}, {"port", port}};
    for (auto& [key, value] : more.items()) j[key] = value;
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
}

// The parent's answer to "placed": true for "read", false for "skip" or a closed pipe.
std::optional<bool> AskParent() {
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return std::nullopt;
    return std::string(line).rfind("read", 0) == 0;
}

// Sleeps `ms` in short steps so a stop request is seen soon.
void Pause(unsigned ms) {
    for (unsigned waited = 0; waited < ms && !g_stop; waited += 50) ::usleep(50 * 1000);
}

using Cause = reader::CReader::TagFailure;

constexpr const char* kReaderLeftCause =
    "the reader went away during the read: put the tag back once the reader is found again";

// The link itself failed, not the tag: the reader is gone until a connect finds it again.
bool LinkLost(cli::Bench& bench) {
    const Cause cause = bench.Reader().LastTagResult().cause;
    return cause == Cause::NoAnswer || cause == Cause::DeviceGone || cause == Cause::NoLink ||
           !bench.Session().connected;
}

// How one tag's handling ended.
struct Handled {
    bool ok = false;
    std::string cause;               // failed: for the person
    nlohmann::ordered_json details;  // done: run, read, files
};

class Worker {
public:
    Worker(const cli::Options& options, const cli::ArchiveChoice& archiveChoice,
           const WorkerOptions& worker)
        : m_options(options), m_archiveChoice(archiveChoice), m_worker(worker) {
        m_port = options.ports.empty() ? "" : options.ports.front();
    }

    int Run() {
        if (m_worker.start) {
            int status = cli::kExitOk;
            m_config = cli::PrepareStart(m_options, status);
            if (!m_config) return status;
        } else if (const int status = m_archive.Open(m_archiveChoice); status != cli::kExitOk) {
            Emit(m_port, "gone", {{"cause", "the archive cannot be opened"}});
            return status;
        }
        bool firstConnect = true;
        while (!g_stop) {
            if (!m_connected) {
                // The search's first try at a port with no reader says nothing.
                if (Connect(m_worker.probe && firstConnect)) {
                    firstConnect = false;
                } else {
                    if (m_worker.probe && firstConnect) return kExitProbeFoundNothing;
                    firstConnect = false;
                    Pause(m_worker.pollMs);
                }
                continue;
            }
            if (!Poll()) break;
        }
        return cli::kExitOk;
    }

private:
    // A fresh bench for every connect: what the last one learned about a gone device is old.
    bool Connect(bool quiet) {
        m_bench = std::make_unique<cli::Bench>(m_options);
        m_bench->View().OnProgress([this](int percent) { Progress(percent); });
        if (!m_bench->Connect()) {
            if (!m_toldGone && !quiet)
                Emit(m_port, "gone",
                     {{"cause", m_bench->Explain(cli::kExitNoReader, "no reader")}});
            m_toldGone = true;
            return false;
        }
        m_connected = true;
        m_toldGone = false;
        m_tagInField = false;
        Emit(m_port, "found", {{"reader", m_bench->Reader().GetReaderName()}});
        return true;
    }

    void Lost(const std::string& cause) {
        m_bench->Reader().Disconnect();
        m_bench->Session().connected = false;
        m_connected = false;
        m_toldGone = true;
        m_tagInField = false;
        Emit(m_port, "gone", {{"cause", cause}});
    }

    // One inventory and what follows from it; false when the parent is gone.
    bool Poll() {
        const monitor::Found<monitor::TagInventory> found =
            monitor::RunInventory(m_bench->Session());
        if (!found.outcome.Ok()) {
            if (LinkLost(*m_bench)) {
                // Taken up again by the next connect once it answers.
                Lost(m_bench->Explain(cli::kExitTagError, "inventory"));
            } else {
                m_tagInField = false;  // no tag: the next one placed is new to this reader
                Tick();
            }
            Pause(m_worker.pollMs);
            return true;
        }
        const std::uint64_t uid = found.value.uid;
        if (m_tagInField && m_inField == uid) {
            Tick();
            Pause(m_worker.pollMs);
            return true;
        }
        m_tagInField = true;
        m_inField = uid;
        const std::string uidText = monitor::UidHex(uid);
        Emit(m_port, "placed", {{"uid", uidText}});
        const std::optional<bool> go = AskParent();
        if (!go) return false;
        if (!*go) return true;
        m_uid = uidText;
        m_lastPercent = -1;
        Progress(0);
        const Handled handled = m_worker.start ? Start() : Read();
        if (handled.ok) {
            nlohmann::ordered_json done{{"uid", uidText}};
            for (auto& [key, value] : handled.details.items()) done[key] = value;
            Emit(m_port, "done", done);
        } else {
            Emit(m_port, "failed", {{"uid", uidText}, {"cause", handled.cause}});
            if (m_connected && LinkLost(*m_bench))
                Lost(m_bench->Explain(cli::kExitTagError, "the reader"));
        }
        m_uid.clear();
        Pause(m_worker.pollMs);
        return true;
    }

    // The read of `tmxctl read`, stored as it stores it.
    Handled Read() {
        const monitor::ResultOutcome read = monitor::ReadTagToPage(m_bench->Session(), true);
        if (!read.reading) return Failed(cli::kExitTagError, read.outcome.text);
        const monitor::TagReading& reading = *read.reading;
        // As `read`: the files first, all or none, and only then the archive.
        const Expected<std::vector<std::string>> written =
            WriteTagFiles(m_options, reading, m_uid, m_port);
        if (!written) return {false, written.error(), {}};
        const nlohmann::ordered_json files = *written;
        archive::Appended appended;
        if (m_archive.Keep(reading, &appended) != cli::kExitOk)
            return {false, "the reading was kept nowhere", {}};
        nlohmann::ordered_json details;
        if (appended.run > 0) details["run"] = appended.run;
        if (appended.readIndex > 0) details["read"] = appended.readIndex;
        details["files"] = files;
        return {true, {}, details};
    }

    // The start of `tmxctl start`, with its refusals.
    Handled Start() {
        if (const std::optional<cli::StartRefusal> refused =
                cli::CheckTagForStart(*m_bench, m_options, m_archiveChoice, *m_config, false))
            return Failed(refused->status, refused->message);
        const monitor::Outcome started = monitor::StartMonitor(m_bench->Session(), *m_config);
        if (!started.Ok())
            return Failed(cli::kExitTagError,
                          started.text.empty() ? m_bench->View().Status() : started.text);
        return {true, {}, {{"files", nlohmann::ordered_json::array()}}};
    }

    // A failed handling: a tag no longer in the field (or another one there) was lifted, and is
    // handled again when placed again. Else the operation's message, explained.
    Handled Failed(int status, const std::string& text) {
        if (LinkLost(*m_bench)) return {false, kReaderLeftCause, {}};
        const std::string explained = m_bench->Explain(status, text.empty() ? "failed" : text);
        bool lifted = m_bench->Reader().LastTagResult().cause == Cause::NoTag;
        const monitor::Found<monitor::TagInventory> now = monitor::RunInventory(m_bench->Session());
        if (!now.outcome.Ok() && LinkLost(*m_bench)) return {false, kReaderLeftCause, {}};
        lifted = lifted || !now.outcome.Ok() || now.value.uid != m_inField;
        if (!lifted) return {false, explained, {}};
        m_tagInField = false;
        return {false, kTagLeftCause, {}};
    }

    // At most one progress line per 5 %, never backwards, only while a tag is handled.
    void Progress(int percent) {
        if (m_uid.empty() || percent < 0 || percent > 100) return;
        if (m_lastPercent >= 0 && percent < m_lastPercent + 5) return;
        m_lastPercent = percent;
        Emit(m_port, "progress", {{"uid", m_uid}, {"percent", percent}});
    }

    // The parent counts a reader silent for too long while it polls as gone.
    void Tick() { Emit(m_port, "tick"); }

    cli::Options m_options;
    const cli::ArchiveChoice& m_archiveChoice;
    const WorkerOptions& m_worker;
    std::string m_port;
    std::optional<monitor::MonitorConfig> m_config;
    cli::ReadArchive m_archive;
    std::unique_ptr<cli::Bench> m_bench;
    bool m_connected = false, m_toldGone = false;
    // The tag last seen in the field: a tag left lying there is not announced again.
    bool m_tagInField = false;
    std::uint64_t m_inField = 0;
    std::string m_uid;  // the tag being handled
    int m_lastPercent = -1;
};

}  // namespace

int RunStationWorker(const cli::Options& given, const cli::ArchiveChoice& archiveChoice,
                     const WorkerOptions& worker) {
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    cli::Options options = given;
    options.quiet = true;  // the parent says what happens; standard output is the protocol
    return Worker(options, archiveChoice, worker).Run();
}

}  // namespace kest::station
