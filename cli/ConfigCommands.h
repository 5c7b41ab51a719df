// The subcommands that run the "Tag Inventory" and "Sensor Monitor" pages' operations:
// inventory, reader-default, status, start, stop and calibrate. Each returns its exit status.
// start and calibrate erase the tag's run: they refuse a logging tag, and one holding samples
// that the chosen archive lacks, unless given --force.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "cli/ArchiveCommands.h"
#include "cli/Bench.h"
#include "monitor/FieldRules.h"

namespace kest::cli {

int Inventory(const Options& options);
int ReaderDefault(const Options& options);
int Status(const Options& options);
int Start(const Options& options, const ArchiveChoice& archiveChoice);
int Stop(const Options& options);
int Calibrate(const Options& options, const ArchiveChoice& archiveChoice);

// start's number options follow the page's field rules (monitor/FieldRules.h): the help's
// "startup time, minutes (0-60000)", and the refusal of a value outside the range ("Value 225
// not in range 0 to 224"); the limits must be finite numbers. The alarm count takes what the
// tag holds.
std::string StartOptionHelp(monitor::ConfigField field);
CLI::Validator StartOptionRange(monitor::ConfigField field);

}  // namespace kest::cli
