#include "cli/ConfigCommands.h"

#include <nlohmann/json.hpp>

#include "cli/Export.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "monitor/Calibration.h"
#include "monitor/ConfigPage.h"
#include "monitor/Inventory.h"
#include "monitor/MonitorControl.h"
#include "monitor/PresetFile.h"
#include "monitor/Presets.h"

namespace kest::cli {
namespace {

int StatusOf(const monitor::Outcome& outcome) {
    switch (outcome.kind) {
        case monitor::Outcome::Completed:
            return kExitOk;
        case monitor::Outcome::NotConnected:
            return kExitNoReader;
        case monitor::Outcome::Failed:
        case monitor::Outcome::Cancelled:
            break;
    }
    return kExitTagError;
}

// Two hex digits as a number; null when the reader's text holds something else.
nlohmann::ordered_json HexByte(const std::string& digits) {
    if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[1])))
        return nullptr;
    return std::stoi(digits, nullptr, 16);
}

// The result line on standard output (or the JSON object), the message on failure.
int Finish(const Options& options, Bench& bench, const char* command,
           const monitor::Outcome& outcome, nlohmann::ordered_json extra = {}) {
    const int status = StatusOf(outcome);
    const std::string line = outcome.text.empty() ? bench.View().Status() : outcome.text;
    if (status != kExitOk) return Fail(status, line.empty() ? "failed" : line);
    if (options.json) {
        nlohmann::ordered_json j{
            {"version", kJsonFormatVersion}, {"command", command}, {"status", line}};
        for (auto& [key, value] : extra.items()) j[key] = value;
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet && !line.empty()) {
        std::printf("%s\n", line.c_str());
    }
    return kExitOk;
}

// The configuration `start` writes: a preset's defaults, the preset file, then the options.
// Empty, with the exit status in `status`, when the preset cannot be read.
std::optional<monitor::MonitorConfig> StartConfig(const Options& options, int& status) {
    monitor::MonitorConfig config;
    if (!options.start.preset.empty()) {
        // The window loads whatever it can from any file; a script gets told instead.
        const std::optional<std::string> text = monitor::ReadPresetFileText(options.start.preset);
        if (!text) {
            status = Fail(kExitBadArguments,
                          "not a readable preset file of at most 16 MiB: " + options.start.preset);
            return std::nullopt;
        }
        if (text->find('\0') != std::string::npos) {
            status = Fail(kExitBadArguments, "not a text file: " + options.start.preset);
            return std::nullopt;
        }
        config = monitor::PresetConfig(monitor::ReadPresetValues(monitor::PresetFile(*text)));
    }
    const StartOptions& o = options.start;
    if (o.startup) config.startupTime = *o.startup;
    if (o.interval) config.logInterval = *o.interval;
    if (o.high) config.limitHigh = *o.high;
    if (o.low) config.limitLow = *o.low;
    if (o.average) config.average = *o.average;
    if (o.alarmCount) config.alarmCount = *o.alarmCount;
    if (o.temperature) config.temperature = *o.temperature;
    if (o.touch) config.touchSensors = *o.touch;
    if (o.outband)
        config.mode = *o.outband ? monitor::LogMode::Outband : monitor::LogMode::Continuous;
    // The page's rules: one of the two sensors stays on, the interval of a touch-only run.
    monitor::ApplyChoiceRules(config);
    return config;
}

}  // namespace

int Inventory(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Found<monitor::TagInventory> found = monitor::RunInventory(bench.Session());
    if (!found.outcome.Ok()) return Fail(StatusOf(found.outcome), found.outcome.text);
    const monitor::TagInventory& tag = found.value;
    if (options.json) {
        // The identity's form of `read --json`: the UID as one hex text, AFI and DSFID numbers.
        nlohmann::ordered_json j{{"version", kJsonFormatVersion},
                                 {"uid", tag.uid},
                                 {"afi", HexByte(tag.afi)},
                                 {"dsfid", HexByte(tag.dsfid)}};
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet) {
        std::printf("UID %s\nAFI %s\nDSFID %s\n", tag.UidGroups().c_str(), tag.afi.c_str(),
                    tag.dsfid.c_str());
    }
    return kExitOk;
}

int ReaderDefault(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome = monitor::RunReaderDefault(bench.Session());
    if (!outcome.Ok()) return Fail(StatusOf(outcome), outcome.text);
    if (options.json)
        std::printf("%s\n", nlohmann::ordered_json{{"version", kJsonFormatVersion},
                                                   {"status", outcome.text}}
                                .dump(2)
                                .c_str());
    else if (!options.quiet)
        std::printf("%s\n", outcome.text.c_str());
    return kExitOk;
}

int Status(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Found<monitor::StatusFields> found = monitor::GetMonitorStatus(bench.Session());
    const monitor::StatusFields& s = found.value;
    return Finish(options, bench, "status", found.outcome,
                  {{"started", s.started},
                   {"active", s.active},
                   {"outband", s.outband},
                   {"alarm", s.alarm},
                   {"batteryError", s.batteryError},
                   {"memoryOverflow", s.memoryOverflow},
                   {"tempAdrCount", s.tempAdrCount},
                   {"touchCount", s.touchCount}});
}

int Start(const Options& options) {
    Bench bench(options);
    int status = kExitOk;
    const std::optional<monitor::MonitorConfig> config = StartConfig(options, status);
    if (!config) return status;
    // The page greys the limits outside an outband temperature log, and the start skips them.
    const bool limitsUsed = config->temperature && config->Outband();
    const StartOptions& o = options.start;
    if ((o.high || o.low) && !limitsUsed && !options.quiet)
        std::fprintf(stderr, "note: --high and --low are written in outband mode only\n");

    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    return Finish(options, bench, "start", monitor::StartMonitor(bench.Session(), *config));
}

int Stop(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    // The stop command of the mode the tag logs in, as the page shows it after a status.
    const monitor::Found<monitor::StatusFields> found = monitor::GetMonitorStatus(bench.Session());
    if (!found.outcome.Ok()) return Finish(options, bench, "stop", found.outcome);
    monitor::MonitorConfig page;
    page.mode = found.value.outband ? monitor::LogMode::Outband : monitor::LogMode::Continuous;
    return Finish(options, bench, "stop", monitor::StopMonitor(bench.Session(), page));
}

int Calibrate(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome =
        monitor::RunCalibration(bench.Session(), monitor::MonitorConfig{});
    return Finish(options, bench, "calibrate", outcome,
                  {{"calX", bench.State().calX}, {"calY", bench.State().calY}});
}

}  // namespace kest::cli
