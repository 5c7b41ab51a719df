// One reader of a station, in a process of its own: the library's single-caller contract
// holds because this process is its only caller.
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "monitor/Inventory.h"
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

}  // namespace

int RunStationWorker(const cli::Options& given, const cli::ArchiveChoice& archiveChoice,
                     unsigned pollMs) {
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    cli::Options options = given;
    options.quiet = true;  // the parent says what happens; standard output is the protocol
    const std::string port = options.ports.empty() ? "" : options.ports.front();

    cli::ReadArchive archive;
    if (const int status = archive.Open(archiveChoice); status != cli::kExitOk) {
        Emit(port, "failed", {{"cause", "the archive cannot be opened"}});
        return status;
    }
    cli::Bench bench(options);
    bool connected = false, toldGone = false;
    // The tag last seen in the field: a tag left lying there is not announced again.
    bool tagInField = false;
    std::uint64_t inField = 0;
    while (!g_stop) {
        if (!connected) {
            if (bench.Connect()) {
                connected = true;
                toldGone = false;
                Emit(port, "found", {{"reader", bench.Reader().GetReaderName()}});
            } else {
                if (!toldGone)
                    Emit(port, "gone", {{"cause", bench.Explain(cli::kExitNoReader, "no reader")}});
                toldGone = true;
                Pause(pollMs);
                continue;
            }
        }
        const monitor::Found<monitor::TagInventory> found = monitor::RunInventory(bench.Session());
        if (!found.outcome.Ok()) {
            using Cause = reader::CReader::TagFailure;
            const Cause cause = bench.Reader().LastTagResult().cause;
            if (cause == Cause::NoAnswer || cause == Cause::DeviceGone || cause == Cause::NoLink) {
                // Taken up again by the next Connect once it answers.
                bench.Reader().Disconnect();
                bench.Session().connected = false;
                connected = false;
                toldGone = true;
                tagInField = false;
                Emit(port, "gone", {{"cause", bench.Explain(cli::kExitTagError, "inventory")}});
            } else {
                tagInField = false;  // no tag: the next one placed is new to this reader
            }
            Pause(pollMs);
            continue;
        }
        const std::uint64_t uid = found.value.uid;
        if (tagInField && inField == uid) {
            Pause(pollMs);
            continue;
        }
        tagInField = true;
        inField = uid;
        const std::string uidText = monitor::UidHex(uid);
        Emit(port, "placed", {{"uid", uidText}});
        const std::optional<bool> go = AskParent();
        if (!go) break;
        if (!*go) continue;
        // The read of `tmxctl read`, stored as it stores it.
        const monitor::ResultOutcome read = monitor::ReadTagToPage(bench.Session(), true);
        // As `read`: the files first, all or none, and only then the archive.
        const Expected<std::vector<std::string>> files =
            read.reading ? WriteTagFiles(options, *read.reading, uidText, port)
                         : Expected<std::vector<std::string>>(std::vector<std::string>{});
        if (!read.reading) {
            Emit(port, "failed",
                 {{"uid", uidText},
                  {"cause", bench.Explain(cli::kExitTagError, read.outcome.text)}});
        } else if (!files) {
            Emit(port, "failed", {{"uid", uidText}, {"cause", files.error()}});
        } else if (archive.Keep(*read.reading) != cli::kExitOk) {
            Emit(port, "failed", {{"uid", uidText}, {"cause", "the reading was kept nowhere"}});
        } else {
            Emit(port, "done", {{"uid", uidText}, {"files", *files}});
        }
        Pause(pollMs);
    }
    return cli::kExitOk;
}

}  // namespace kest::station
