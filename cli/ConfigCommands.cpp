#include "cli/ConfigCommands.h"

#include <nlohmann/json.hpp>

#include "archive/Archive.h"
#include "cli/ArchiveCommands.h"
#include "cli/Export.h"

#include <cctype>
#include <cmath>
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
#include "monitor/ReadTag.h"
#include "monitor/RunGuard.h"
#include "monitor/StartCheck.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TextFormat.h"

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

// The result line on standard output (or the JSON object), the message on failure.
// `more`: a second line for a person, which the JSON holds in `extra`.
int Finish(const Options& options, Bench& bench, const char* command,
           const monitor::Outcome& outcome, nlohmann::ordered_json extra = {},
           const std::string& more = {}) {
    const int status = StatusOf(outcome);
    const std::string line = outcome.text.empty() ? bench.View().Status() : outcome.text;
    if (status != kExitOk) return bench.Fail(status, line.empty() ? "failed" : line);
    if (options.json) {
        nlohmann::ordered_json j{
            {"version", kJsonFormatVersion}, {"command", command}, {"status", line}};
        for (auto& [key, value] : extra.items()) j[key] = value;
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet && !line.empty()) {
        std::printf("%s\n", line.c_str());
        if (!more.empty()) std::printf("%s\n", more.c_str());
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
        config = monitor::ReadPresetValues(monitor::PresetFile(*text)).config;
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

// The whole tag read without status lines, for what a command needs to know about the run.
monitor::Found<monitor::TagReading> QuietRead(Bench& bench) {
    const monitor::ReadProgress quiet{[](const std::string&) {}, [](int) {}, {-1, -1, -1, -1, -1}};
    return monitor::ReadTag(bench.Session(), quiet, false);
}

std::string RunStart(const monitor::RunSummary& summary) {
    return summary.startDate ? IsoLocalTime(monitor::SampleTimestamp(*summary.startDate, 0))
                             : std::string("an unknown date");
}

// What the messages call each limit: the option when one was given, else the preset's key
// (with its file), else the default.
struct LimitNames {
    std::string high, low;
};
LimitNames NamesOfLimits(const Options& options) {
    const StartOptions& o = options.start;
    const auto name = [&](bool option, monitor::ConfigField field, const char* dflt) {
        const monitor::FieldRule& rule = monitor::RuleFor(field);
        if (option) return std::string(rule.option);
        if (!o.preset.empty()) return std::string(rule.presetKey) + " of " + o.preset;
        return std::string(dflt);
    };
    return {name(o.high.has_value(), monitor::ConfigField::LimitHigh, "the default high limit"),
            name(o.low.has_value(), monitor::ConfigField::LimitLow, "the default low limit")};
}

// Empty when the tag's run may go: --force, no samples, or every logged word of the run in the
// archive, and the tag not logging. Else the refusal (status 4) with what is at stake.
// `goesOn` ends the logging tag's sentence: "--force stops that run and <goesOn>".
std::optional<std::string> RunAtStake(const monitor::TagReading& tag, bool force,
                                      const ArchiveChoice& archiveChoice, const char* goesOn) {
    if (force) return std::nullopt;
    const std::optional<monitor::RunAtRisk> risk =
        monitor::FindRunAtRisk(tag, archive::ArchivedRunCheckFor(ChosenArchive(archiveChoice)));
    if (risk) {
        // With the archive off a plain read keeps nothing: name one that does.
        const std::string read = risk->archiveOff ? "tmxctl --archive FILE read" : "tmxctl read";
        return monitor::RunAtRiskText(*risk) + "; read " + (risk->logging ? "them" : "it") +
               " first (" + read + ") or give --force to " +
               (risk->logging ? "stop that run and erase them" : "erase them");
    }
    if (!tag.state.status.started) return std::nullopt;
    const monitor::RunSummary run = monitor::SummariseRun(tag);
    return "the tag " + monitor::DecodeTagIdentity(tag.image).uidText + " is logging since " +
           RunStart(run) + " with " + std::to_string(monitor::HeldSamples(tag)) +
           " samples; --force stops that run and " + goesOn;
}

// 0, or the refusal of RunAtStake printed (status 4).
int RefuseToErase(Bench& bench, const monitor::TagReading& tag, bool force,
                  const ArchiveChoice& archiveChoice, const char* goesOn) {
    if (const std::optional<std::string> stake = RunAtStake(tag, force, archiveChoice, goesOn))
        return bench.Fail(kExitTagError, *stake);
    return kExitOk;
}

// The range an option takes, as its help and its refusal say it.
std::string RangeText(const monitor::FieldRule& rule, const char* between) {
    if (rule.decimals == 0)
        return std::to_string(static_cast<int>(rule.lower)) + between +
               std::to_string(static_cast<int>(rule.tagUpper));
    return monitor::Printf("%.*f%s%.*f", rule.decimals, rule.lower, between, rule.decimals,
                           rule.tagUpper);
}

}  // namespace

std::string StartOptionHelp(monitor::ConfigField field) {
    const monitor::FieldRule& rule = monitor::RuleFor(field);
    return std::string(rule.meaning) + " (" + RangeText(rule, "-") + ")";
}

CLI::Validator StartOptionRange(monitor::ConfigField field) {
    const monitor::FieldRule& rule = monitor::RuleFor(field);
    if (rule.decimals == 0)
        return CLI::Range(static_cast<int>(rule.lower), static_cast<int>(rule.tagUpper));
    const std::string range = RangeText(rule, " to ");
    return CLI::Validator(
        [rule, range](std::string& text) -> std::string {
            double value = 0;
            // NaN passes every comparison; an infinity is no limit either.
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) ||
                value < rule.lower || value > rule.tagUpper)
                return "Value " + text + " not in range " + range;
            return {};
        },
        range);
}

int Inventory(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Found<monitor::TagInventory> found = monitor::RunInventory(bench.Session());
    if (!found.outcome.Ok()) return bench.Fail(StatusOf(found.outcome), found.outcome.text);
    const monitor::TagInventory& tag = found.value;
    if (options.json) {
        // The identity's form of `read --json`: the UID as one hex text, AFI and DSFID numbers.
        nlohmann::ordered_json j{{"version", kJsonFormatVersion},
                                 {"uid", monitor::UidHex(tag.uid)},
                                 {"afi", tag.afi},
                                 {"dsfid", tag.dsfid}};
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet) {
        std::printf("UID %s\nAFI %s\nDSFID %s\n", monitor::UidGroups(tag.uid).c_str(),
                    monitor::HexByteText(tag.afi).c_str(), monitor::HexByteText(tag.dsfid).c_str());
    }
    return kExitOk;
}

int ReaderDefault(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome = monitor::RunReaderDefault(bench.Session());
    if (!outcome.Ok()) return bench.Fail(StatusOf(outcome), outcome.text);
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
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::kNoReaderText);
    monitor::Found<monitor::StatusFields> found = monitor::GetMonitorStatus(bench.Session());
    const monitor::StatusFields s = found.value;
    nlohmann::ordered_json run;
    std::string runLine;
    if (found.outcome.Ok()) {
        // Since when, and how many samples so far: that needs the start date and the words.
        const monitor::Found<monitor::TagReading> read = QuietRead(bench);
        if (!read.outcome.Ok()) return bench.Fail(kExitTagError, read.outcome.text);
        const monitor::RunSummary summary = monitor::SummariseRun(read.value);
        const std::string since =
            summary.startDate && *summary.startDate != 0
                ? IsoLocalTime(monitor::SampleTimestamp(*summary.startDate, 0))
                : "";
        // A tag that never ran holds no start date (0); it has nothing more to say.
        const bool ran = summary.startDate && *summary.startDate != 0;
        if (s.started || ran)
            runLine = std::string(s.started ? "logging since " : "the last run started ") +
                      RunStart(summary) + ", " + std::to_string(summary.Counted()) +
                      (s.started ? " samples so far" : " samples");
        run = {{"since", since.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(since)},
               {"samples", summary.Counted()},
               {"maybeUnwritten", summary.maybeUnwritten}};
    }
    nlohmann::ordered_json extra{
        {"started", s.started},           {"active", s.active},
        {"outband", s.outband},           {"alarm", s.alarm},
        {"batteryError", s.batteryError}, {"memoryOverflow", s.memoryOverflow},
        {"tempAdrCount", s.tempAdrCount}, {"touchCount", s.touchCount}};
    for (auto& [key, value] : run.items()) extra[key] = value;
    return Finish(options, bench, "status", found.outcome, extra, runLine);
}

std::optional<monitor::MonitorConfig> PrepareStart(const Options& options, int& status) {
    std::optional<monitor::MonitorConfig> config = StartConfig(options, status);
    if (!config) return std::nullopt;
    // The page greys the limits outside an outband temperature log, and the start skips them.
    const bool limitsUsed = config->temperature && config->Outband();
    const StartOptions& o = options.start;
    // The limits as the start writes them: rounded to tenths and brought into the page's range.
    const monitor::MonitorConfig written =
        monitor::NormalisedConfig(*config, monitor::MonitorState{});
    const LimitNames names = NamesOfLimits(options);
    // The window's rule, refused before the reader is opened.
    if (const std::optional<monitor::MisorderedLimits> misordered =
            monitor::FindMisorderedLimits(written)) {
        status = Fail(kExitBadArguments,
                      monitor::MisorderedLimitsText(*misordered, names.low, names.high));
        return std::nullopt;
    }
    if ((o.high || o.low) && !limitsUsed && !options.quiet)
        std::fprintf(stderr, "note: --high and --low are written in outband mode only\n");
    return config;
}

std::optional<StartRefusal> CheckTagForStart(Bench& bench, const Options& options,
                                             const ArchiveChoice& archiveChoice,
                                             const monitor::MonitorConfig& config, bool warn) {
    // A start wipes the run on the tag: never behind the back of whoever started it.
    const monitor::Found<monitor::TagReading> before = QuietRead(bench);
    if (!before.outcome.Ok()) return StartRefusal{kExitTagError, before.outcome.text};
    const monitor::TagReading& tag = before.value;
    // A limit this tag cannot hold would reach it as another one.
    if (const std::optional<monitor::UnholdableLimit> bad = monitor::FindLimitTheTagCannotHold(
            monitor::NormalisedConfig(config, monitor::MonitorState{}), tag.image)) {
        const LimitNames names = NamesOfLimits(options);
        return StartRefusal{kExitBadArguments,
                            monitor::UnholdableLimitText(*bad, bad->high ? names.high : names.low)};
    }
    if (const std::optional<std::string> stake =
            RunAtStake(tag, options.start.force, archiveChoice, "starts a new one"))
        return StartRefusal{kExitTagError, *stake};
    // Said here once; the start's own question is answered yes by the text view.
    if (warn && monitor::UncalibratedTouch(config, {tag.state.calX, tag.state.calY}))
        std::fprintf(stderr,
                     "warning: the touch sensors were never calibrated; their verdicts mean "
                     "nothing until 'tmxctl calibrate' has run\n");
    return std::nullopt;
}

int Start(const Options& options, const ArchiveChoice& archiveChoice) {
    Bench bench(options);
    int status = kExitOk;
    const std::optional<monitor::MonitorConfig> config = PrepareStart(options, status);
    if (!config) return status;
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::kNoReaderText);
    if (const std::optional<StartRefusal> refused =
            CheckTagForStart(bench, options, archiveChoice, *config, true))
        return bench.Fail(refused->status, refused->message);
    return Finish(options, bench, "start", monitor::StartMonitor(bench.Session(), *config));
}

int Stop(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::kNoReaderText);
    // The stop command of the mode the tag logs in, as the page shows it after a status.
    const monitor::Found<monitor::StatusFields> found = monitor::GetMonitorStatus(bench.Session());
    if (!found.outcome.Ok()) return Finish(options, bench, "stop", found.outcome);
    monitor::MonitorConfig page;
    page.mode = found.value.outband ? monitor::LogMode::Outband : monitor::LogMode::Continuous;
    return Finish(options, bench, "stop", monitor::StopMonitor(bench.Session(), page));
}

int Calibrate(const Options& options, const ArchiveChoice& archiveChoice) {
    Bench bench(options);
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::kNoReaderText);
    // The calibration stops the tag and clears its counts: the run is gone after it.
    const monitor::Found<monitor::TagReading> before = QuietRead(bench);
    if (!before.outcome.Ok()) return bench.Fail(kExitTagError, before.outcome.text);
    if (const int refused =
            RefuseToErase(bench, before.value, options.calibrateForce, archiveChoice, "calibrates");
        refused != kExitOk)
        return refused;
    const monitor::Outcome outcome =
        monitor::RunCalibration(bench.Session(), monitor::MonitorConfig{});
    return Finish(options, bench, "calibrate", outcome,
                  {{"calX", bench.State().calX}, {"calY", bench.State().calY}});
}

}  // namespace kest::cli
