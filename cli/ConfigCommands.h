// The subcommands that run the "Tag Inventory" and "Sensor Monitor" pages' operations:
// inventory, reader-default, status, start, stop and calibrate. Each returns its exit status.
#pragma once

#include "cli/Bench.h"

namespace kest::cli {

int Inventory(const Options& options);
int ReaderDefault(const Options& options);
int Status(const Options& options);
int Start(const Options& options);
int Stop(const Options& options);
int Calibrate(const Options& options);

}  // namespace kest::cli
