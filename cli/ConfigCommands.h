// The subcommands that run the "Tag Inventory" and "Sensor Monitor" pages' operations:
// inventory, reader-default, status, start, stop and calibrate. Each returns its exit status.
// start and calibrate erase the tag's run: they refuse a logging tag, and one holding samples
// that the chosen archive lacks, unless given --force.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "cli/ArchiveCommands.h"
#include "cli/Bench.h"
#include "monitor/FieldRules.h"
#include "monitor/MonitorConfig.h"

namespace kest::cli {

int Inventory(const Options& options);
int ReaderDefault(const Options& options);
int Status(const Options& options);
int Start(const Options& options, const ArchiveChoice& archiveChoice);
int Stop(const Options& options);

// start's configuration: a preset's defaults, the preset file, then the options. Empty, with
// the message printed and the exit status (2) in `status`, when the preset cannot be read or
// the limits are misordered.
std::optional<monitor::MonitorConfig> PrepareStart(const Options& options, int& status);

// Why a tag is not started: the exit status and the message, for the bench to explain.
struct StartRefusal {
    int status = kExitOk;
    std::string message;
};
// What `start` checks on the tag in the field of a connected bench before it erases its run:
// it can be read, it can hold the limits, and its run is safe (or --force). Empty when the
// start may go on. `warn`: the uncalibrated touch sensors are named on standard error.
std::optional<StartRefusal> CheckTagForStart(Bench& bench, const Options& options,
                                             const ArchiveChoice& archiveChoice,
                                             const monitor::MonitorConfig& config, bool warn);
int Calibrate(const Options& options, const ArchiveChoice& archiveChoice);

// start's number options follow the page's field rules (monitor/FieldRules.h): the help's
// "startup time, minutes (0-60000)", and the refusal of a value outside the range ("Value 225
// not in range 0 to 224"); the limits must be finite numbers. The alarm count takes what the
// tag holds.
std::string StartOptionHelp(monitor::ConfigField field);
CLI::Validator StartOptionRange(monitor::ConfigField field);

}  // namespace kest::cli
