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
    unsigned pollMs = 500;  // inventory every this many ms
    unsigned count = 0;     // end after this many tags (done or failed); 0 = no limit
    std::string events;     // "json": one JSON object per line per event on standard output
    bool bell = false;      // BEL on each tag done or failed (StationScreen says where)
};

// The parent: starts the workers, keeps the set of tags handled in this run, prints the
// events, ends on SIGINT/SIGTERM or --count with a summary. 0 when no tag failed, 4 otherwise.
int RunStation(const cli::Options& options, const cli::ArchiveChoice& archive,
               const StationOptions& station);

// One reader (options.ports holds exactly one): inventory every `pollMs`; each tag newly in
// the field is announced ("placed") and read when the parent answers "read" on standard
// input. Events go to standard output as JSON lines. Ends on SIGTERM/SIGINT (after the read
// under way) or when standard input closes.
int RunStationWorker(const cli::Options& options, const cli::ArchiveChoice& archive,
                     unsigned pollMs);

}  // namespace kest::station
