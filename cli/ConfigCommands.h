// The subcommands that run the "Tag Inventory" and "Sensor Monitor" pages' operations:
// inventory, reader-default, status, start, stop and calibrate. Each returns its exit status.
// start and calibrate erase the tag's run: they refuse a logging tag, and one holding samples
// that the chosen archive lacks, unless given --force.
#pragma once

#include "cli/ArchiveCommands.h"
#include "cli/Bench.h"

namespace kest::cli {

int Inventory(const Options& options);
int ReaderDefault(const Options& options);
int Status(const Options& options);
int Start(const Options& options, const ArchiveChoice& archiveChoice);
int Stop(const Options& options);
int Calibrate(const Options& options, const ArchiveChoice& archiveChoice);

}  // namespace kest::cli
