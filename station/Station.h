// `tmxctl station read`: every reader named by --port worked at once, tag after tag. The
// parent starts one worker process per reader (tmxctl itself, as the hidden subcommand
// `station-worker`) and follows the JSON lines each writes; docs/station.md says why.
#pragma once

#include <string>
#include <vector>

#include "cli/ArchiveCommands.h"
#include "cli/Bench.h"

namespace kest::station {

// The hidden subcommand a worker runs as.
inline constexpr const char* kWorkerCommand = "station-worker";

struct StationOptions {
    unsigned pollMs = 500;     // inventory every this many ms
    unsigned count = 0;        // end after this many tags (done or failed); 0 = no limit
    unsigned idleSeconds = 0;  // end after this long with no new tag; 0 = never
    bool again = false;        // a tag lifted and put back is handled again
    bool start = false;        // `station start`: each tag configured and started, not read
    std::string events;        // "json": one JSON object per line per event on standard output
    bool bell = false;         // BEL on each tag done or failed (StationScreen says where)
    // tmxctl's own entry point. Set: a worker is a forked child that runs it on the worker's
    // arguments, without a new exec (each exec of tmxctl loads some sixty shared libraries,
    // which made the starts of eight workers outlast their reads). Null: /proc/self/exe.
    int (*workerEntry)(int argc, char** argv) = nullptr;
};

// What the parent tells a worker on its command line.
struct WorkerOptions {
    unsigned pollMs = 500;
    bool probe = false;  // the search of COM1-COM9: no reader at the first connect ends quietly
    bool start = false;  // start each tag with options.start instead of reading it
};

// A worker started with --probe that found no reader ends with this status, and no event.
inline constexpr int kExitProbeFoundNothing = 3;

// The cause of a tag taken off its reader before its handling ended.
inline constexpr const char* kTagLeftCause =
    "the tag left the field during the read: put it back on the reader";

// The parent: starts the workers, keeps the set of tags handled in this run, prints the
// events, ends on SIGINT/SIGTERM or --count with a summary. 0 when no tag failed, 4 otherwise.
int RunStation(const cli::Options& options, const cli::ArchiveChoice& archive,
               const StationOptions& station);

// One reader (options.ports holds exactly one): inventory every `pollMs`; each tag newly in
// the field is announced ("placed") and read (or started) when the parent answers "read" on
// standard input. Events go to standard output as JSON lines, and a "tick" after each poll
// that found nothing new, so the parent can tell a hung link from a quiet one. Ends on
// SIGTERM/SIGINT (after the read under way) or when standard input closes.
int RunStationWorker(const cli::Options& options, const cli::ArchiveChoice& archive,
                     const WorkerOptions& worker);

}  // namespace kest::station
