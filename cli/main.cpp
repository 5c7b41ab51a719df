// tmxctl: the bench's operations without a window, for scripts. The sequences are
// the window's own (monitor/); this file only parses the command line, connects,
// and turns the outcome into output files and an exit status.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/ArchiveCommands.h"
#include "cli/Bench.h"
#include "cli/ConfigCommands.h"
#include "cli/Export.h"
#include "cli/Outputs.h"
#include "cli/Pictures.h"
#include "cli/PortsCommand.h"
#include "cli/TextView.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/model/Report.h"
#include "monitor/ResultsOperations.h"
#include "reader/CReader.h"
#include "reader/LinkState.h"
#include "station/OutputTemplates.h"
#include "station/Station.h"
#include "web/Server.h"

namespace kest::cli {
namespace {

// Prints only what the connection found; no tag is touched. With --json, the name and port go out
// as a versioned object even under --quiet, because the quiet check guards only the text line.
int Scan(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return bench.Fail(kExitNoReader, "Not Found");
    const std::string name = bench.Reader().GetReaderName();
    if (options.json) {
        nlohmann::ordered_json j{{"version", kJsonFormatVersion},
                                 {"reader", {{"name", name}, {"port", bench.PortName()}}}};
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet) {
        std::printf("%s on %s\n", name.c_str(), bench.PortName().c_str());
    }
    return kExitOk;
}

int Read(const Options& options, const ArchiveChoice& archiveChoice) {
    // Every output is checked before the tag is touched: a bad path costs no read.
    std::vector<OutputRequest> requests = ReadingOutputRequests(
        options.report, options.dump, options.csv, options.touchCsv, options.jsonFile);
    // Picture requests are appended after the other outputs, so pictures are checked and written
    // last.
    AddPictureRequests(options.pictures, requests);
    OutputSet outputs;
    if (const auto checked = outputs.Check(requests, options.force); !checked)
        return Fail(checked.error().status, checked.error().message);

    // The archive is opened before connecting, so an unusable archive fails before the reader or
    // the tag is involved.
    ReadArchive archive;
    if (const int status = archive.Open(archiveChoice); status != kExitOk) return status;

    Bench bench(options);
    if (!bench.Connect()) return bench.Fail(kExitNoReader, monitor::ResultText::kNoReader);

    // The full read of "Read Monitor Data"; its dump is written like every other output.
    const monitor::ResultOutcome read = monitor::ReadTagToPage(bench.Session(), true);
    if (!read.reading) return bench.Fail(kExitTagError, read.outcome.text);
    monitor::TagReading reading = *read.reading;
    // The note is set on the copy before rendering, so both the output files and the archived read
    // carry it.
    reading.note = options.note;
    // A read with no logged samples only changes the status line; the outputs are still written
    // and the read is still archived.
    if (reading.LoggedCount() == 0) bench.View().SetMonitorStatus(monitor::ResultText::kNoData);

    // Bytes for every request are produced before any file is written, so a picture that cannot be
    // drawn leaves no output file written.
    const Expected<std::vector<std::string>> bytes =
        RenderOutputsAndPictures(requests, options.pictures, reading);
    if (!bytes) return bench.Fail(kExitOutputError, bytes.error());
    if (const kest::Status written = outputs.Write(*bytes); !written)
        return bench.Fail(kExitOutputError, written.error());
    // After the files: a store that fails cannot cost them.
    if (const int status = archive.Keep(reading); status != kExitOk) return status;
    // Standard output is free: the run's figures go there.
    if (!outputs.ToStandardOutput() && !options.quiet)
        std::fputs(SummaryText(reading).c_str(), stdout);
    return kExitOk;
}

// The program's version and the library's, as --version prints them.
std::string VersionText() {
    return std::string("tmxctl ") + monitor::kProgramVersion + " (" + monitor::kProgramName +
           ")\n" + reader::CReader::LibraryVersion();
}

// The innermost command the parse chose: the program itself, `archive`, or a leaf.
const CLI::App* ChosenCommand(const CLI::App& app) {
    const CLI::App* chosen = &app;
    // Each pass descends one level into the first subcommand marked parsed, and the loop stops
    // when none is. For example, "tmxctl station read" ends at read.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const CLI::App* sub : chosen->get_subcommands({})) {
            if (sub->parsed()) {
                chosen = sub;
                deeper = true;
                break;
            }
        }
    }
    return chosen;
}

// The first word left over that is no option: the likely typo of a subcommand.
std::optional<std::string> LeftOverWord(const CLI::App& command) {
    // Words beginning with '-' are unrecognised options, not subcommand names, so they are
    // skipped.
    for (const std::string& word : command.remaining())
        if (!word.empty() && word[0] != '-') return word;
    return std::nullopt;
}

std::string SubcommandList(const CLI::App& command) {
    std::string list;
    // Names are joined with ", "; for example, the station command gives "read, start".
    for (const CLI::App* sub : command.get_subcommands({}))
        if (!sub->get_group().empty())  // a hidden one (the station's worker) stays unnamed
            list += (list.empty() ? "" : ", ") + sub->get_name();
    return list;
}

// A command with subcommands that got none: the word it got instead is named, or that one
// is needed, with the list either way. Empty for any other mistake.
std::optional<std::string> SubcommandMistake(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App* command = ChosenCommand(app);
    // A leaf command has no subcommand to be missing, so its errors keep the parser's own text.
    if (command->get_subcommands({}).empty()) return std::nullopt;
    const std::string list = "\n  subcommands: " + SubcommandList(*command);
    // A word the command did not take may be left with it or with the program above it.
    std::optional<std::string> word = LeftOverWord(*command);
    if (!word && command != &app) word = LeftOverWord(app);
    if (word) return "unknown subcommand '" + *word + "'" + list;
    // Without a stray word, only an error whose text mentions a subcommand is rewritten. For
    // example, if "tmxctl station" alone fails with such an error, the message becomes "station: a
    // subcommand is required" followed by the list.
    if (std::string(error.what()).find("subcommand") == std::string::npos) return std::nullopt;
    // The program itself gets no prefix, so a bare "tmxctl" reads "a subcommand is required".
    const std::string prefix = command == &app ? "" : command->get_name() + ": ";
    return prefix + "a subcommand is required" + list;
}

// start's options as given: what is not given keeps the preset's value. `start`, `station
// start` and the station's worker each take them.
struct StartArgs {
    StartOptions given;
    // These are the targets of the numeric options. They count only when their option's count() is
    // nonzero, so a default 0 here never overrides the preset.
    int startup = 0, interval = 0, average = 0, alarmCount = 0;
    double high = 0, low = 0;
    // Empty means not given; IsMember limits any given value to the listed words.
    std::string mode, temperature, touch;
    // AddStartOptions sets these pointers and Chosen dereferences them, so Chosen must run only on
    // a StartArgs that AddStartOptions has filled, and only after the parse.
    CLI::Option *oStartup = nullptr, *oInterval = nullptr, *oHigh = nullptr, *oLow = nullptr,
                *oAverage = nullptr, *oAlarm = nullptr;

    // The options the parse found, over what is not given.
    StartOptions Chosen() const {
        StartOptions so = given;
        // count() tells whether the option was given, so an explicit value of 0 still replaces the
        // preset's value.
        if (oStartup->count()) so.startup = startup;
        if (oInterval->count()) so.interval = interval;
        if (oHigh->count()) so.high = high;
        if (oLow->count()) so.low = low;
        if (oAverage->count()) so.average = average;
        if (oAlarm->count()) so.alarmCount = alarmCount;
        // Any value but "outband" means continuous, the only other word the check allows;
        // likewise, anything but "on" means off.
        if (!mode.empty()) so.outband = mode == "outband";
        if (!temperature.empty()) so.temperature = temperature == "on";
        if (!touch.empty()) so.touch = touch == "on";
        return so;
    }
};

void AddStartOptions(CLI::App& start, StartArgs& a) {
    start.add_option("--preset", a.given.preset, "a preset file of the window program");
    // The page's ranges; a script is told instead of having its value clamped.
    using monitor::ConfigField;
    // StartOptionHelp and StartOptionRange take the same ConfigField, so each help line and its
    // check describe one range.
    a.oStartup =
        start.add_option("--startup", a.startup, StartOptionHelp(ConfigField::StartupTime))
            ->check(StartOptionRange(ConfigField::StartupTime));
    a.oInterval =
        start.add_option("--interval", a.interval, StartOptionHelp(ConfigField::LogInterval))
            ->check(StartOptionRange(ConfigField::LogInterval));
    a.oHigh = start.add_option("--high", a.high, StartOptionHelp(ConfigField::LimitHigh))
                  ->check(StartOptionRange(ConfigField::LimitHigh));
    a.oLow = start.add_option("--low", a.low, StartOptionHelp(ConfigField::LimitLow))
                 ->check(StartOptionRange(ConfigField::LimitLow));
    a.oAverage = start.add_option("--average", a.average, StartOptionHelp(ConfigField::Average))
                     ->check(StartOptionRange(ConfigField::Average));
    a.oAlarm =
        start.add_option("--alarm-count", a.alarmCount, StartOptionHelp(ConfigField::AlarmCount))
            ->check(StartOptionRange(ConfigField::AlarmCount));
    // --force writes straight into given, unlike the numeric options, which go through their
    // counts.
    start.add_flag("--force", a.given.force,
                   "start even when the tag logs, or holds a run not in the archive (the start "
                   "erases it)");
    start.add_option("--mode", a.mode, "continuous or outband")
        ->check(CLI::IsMember({"continuous", "outband"}));
    start.add_option("--temperature", a.temperature, "log temperature: on or off")
        ->check(CLI::IsMember({"on", "off"}));
    start.add_option("--touch", a.touch, "watch the touch sensors: on or off")
        ->check(CLI::IsMember({"on", "off"}));
}

}  // namespace

// Builds the whole command tree, parses once, and hands over to the one command the parse chose.
int Main(int argc, char** argv) {
    CLI::App app{"tmxctl: the TMX7450 bench without a window"};
    // Exactly one subcommand is required, which lets the dispatch end with read without testing
    // for it.
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText(), "the program's and the library's version");
    Options options;
    app.add_option("--port", options.ports,
                   "reader port: COM1 ..., a serial device's path, or a network module's IPv4 "
                   "address[:TCP port]; "
                   "repeat to try several")
        ->check([](const std::string& name) {
            const Expected<PortChoice> port = ParsePortName(name);
            return port ? std::string() : port.error();
        })
        ->allow_extra_args(false);
    app.add_option("--timeout", options.timeoutMs,
                   "how long to wait for each byte of an answer, ms (default 6000)")
        ->check(CLI::Range(1u, 600000u));
    app.add_flag("--json", options.json, "machine-readable output");
    app.add_flag("--trace", options.trace, "reader traffic lines on standard error");
    app.add_flag("-q,--quiet", options.quiet, "no status or result lines (the exit status tells)");
    ArchiveChoice archiveChoice;
    AddArchiveOptions(app, archiveChoice);

    CLI::App* scan = app.add_subcommand("scan", "find the reader (COM1-COM9 or the --port list)");
    // Fallthrough hands options the subcommand does not know, such as --port or --json after
    // "scan", up to the program. The same holds for every subcommand below.
    scan->fallthrough();
    CLI::App* read = app.add_subcommand("read", "read what the tag logged");
    read->fallthrough();
    read->add_option("--report", options.report, "the saved report ('-' = standard output)");
    read->add_option("--dump", options.dump, "the memory dump");
    read->add_option("--csv", options.csv, "temperature samples as CSV");
    read->add_option("--touch-csv", options.touchCsv, "touch events as CSV");
    // "--json" alone sends the reading to standard output, as the global flag does.
    CLI::Option* readJson =
        read->add_option("--json", options.jsonFile, "the whole reading as JSON")->expected(0, 1);
    AddPictureOptions(*read, options.pictures);
    read->add_option("--note", options.note, "a note kept with the read in the archive");
    read->add_flag("--force", options.force, "replace output files that are read-only");

    CLI::App* inventory = app.add_subcommand("inventory", "the tag in the field: UID, AFI, DSFID");
    inventory->fallthrough();
    CLI::App* readerDefault =
        app.add_subcommand("reader-default", "set the reader back to its defaults");
    readerDefault->fallthrough();
    CLI::App* status = app.add_subcommand("status", "the tag's monitor status");
    status->fallthrough();
    CLI::App* stop = app.add_subcommand("stop", "stop the tag's monitoring");
    stop->fallthrough();
    CLI::App* calibrate = app.add_subcommand("calibrate", "calibrate the touch sensors");
    calibrate->fallthrough();
    calibrate->add_flag("--force", options.calibrateForce,
                        "calibrate even when the tag logs, or holds a run not in the archive "
                        "(the calibration erases it)");

    CLI::App* start = app.add_subcommand("start", "configure and start the tag's monitoring");
    start->fallthrough();
    // start, station start and the worker each have their own StartArgs, because Chosen reads the
    // option pointers of the command it was built for.
    StartArgs startArgs;
    AddStartOptions(*start, startArgs);

    ArchiveCommandOptions archiveOptions;
    CLI::App* archiveCommand = AddArchiveCommands(app, archiveOptions);
    CLI::App* ports =
        app.add_subcommand("ports", "COM1-COM9: the device each opens, and how it was chosen");
    ports->fallthrough();
    web::ServeOptions serveOptions;
    CLI::App* serve =
        app.add_subcommand("serve", "the archive in a browser: runs, graphs, reports, JSON");
    serve->fallthrough();
    serve->add_option("--listen", serveOptions.listen,
                      "ADDR:PORT to listen on (default 127.0.0.1:8750); any but a loopback "
                      "address needs --token-file");
    serve->add_option("--token-file", serveOptions.tokenFile,
                      "a file whose first line is the token every request must carry");

    station::StationOptions stationOptions;
    // The station is handed this same entry point for its workers.
    stationOptions.workerEntry = &Main;
    CLI::App* stationCommand =
        app.add_subcommand("station", "several readers at once, tag after tag");
    stationCommand->fallthrough();
    // station alone is a usage error: read or start must follow.
    stationCommand->require_subcommand(1);
    CLI::App* stationRead =
        stationCommand->add_subcommand("read", "read each tag placed on any reader");
    CLI::App* stationStart = stationCommand->add_subcommand(
        "start", "configure and start each tag placed on any reader");
    StartArgs stationStartArgs;
    AddStartOptions(*stationStart, stationStartArgs);
    // Both station commands bind the same stationOptions fields. Only one of them can be parsed,
    // so they never compete.
    for (CLI::App* command : {stationRead, stationStart}) {
        command->fallthrough();
        command->add_option("--poll", stationOptions.pollMs, "inventory every MS (default 500)")
            ->check(CLI::Range(10u, 60000u));
        command->add_option("--count", stationOptions.count, "end after N tags");
        command->add_option("--idle", stationOptions.idleSeconds,
                            "end after SECONDS with no new tag");
        command->add_flag("--again", stationOptions.again,
                          "handle a tag lifted and put back again (default: once per station run)");
        command
            ->add_option("--events", stationOptions.events,
                         "json: one JSON object per line per event")
            ->check(CLI::IsMember({"json"}));
        command->add_flag("--bell", stationOptions.bell,
                          "ring the terminal's bell on each tag done or failed");
    }
    // Station read takes the output options, and the worker gets them too, with the extra true
    // argument.
    station::AddOutputOptions(*stationRead, options);
    // One reader of a station, started by the station itself (no help line).
    station::WorkerOptions workerOptions;
    // An empty group hides the worker from the help and from SubcommandList.
    CLI::App* stationWorker = app.add_subcommand(station::kWorkerCommand)->group("");
    stationWorker->fallthrough();
    stationWorker->add_option("--poll", workerOptions.pollMs)->check(CLI::Range(10u, 60000u));
    stationWorker->add_flag("--probe", workerOptions.probe);
    stationWorker->add_flag("--start", workerOptions.start);
    StartArgs workerStartArgs;
    AddStartOptions(*stationWorker, workerStartArgs);
    station::AddOutputOptions(*stationWorker, options, true);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // app.exit prints the help or version text and returns its exit status.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Other parse errors exit with kExitBadArguments. A missing or mistyped subcommand gets a
        // message naming the choices; anything else keeps CLI11's text.
        if (const std::optional<std::string> mistake = SubcommandMistake(app, e))
            return Fail(kExitBadArguments, *mistake);
        return Fail(kExitBadArguments, e.what());
    }
    if (scan->parsed()) return Scan(options);
    if (archiveCommand->parsed())
        return RunArchiveCommand(*archiveCommand, archiveOptions, archiveChoice, options);
    if (ports->parsed()) return Ports(options);
    if (stationRead->parsed()) {
        // Refused before any reader is touched: a tag's files are named only after its read.
        if (const std::optional<std::string> refused = station::CheckTemplates(options))
            return Fail(kExitBadArguments, "station read: " + *refused);
        return station::RunStation(options, archiveChoice, stationOptions);
    }
    if (stationStart->parsed()) {
        // Chosen runs only after the parse, when the option counts are known.
        options.start = stationStartArgs.Chosen();
        // The same RunStation serves both station commands; this flag selects starting tags
        // instead of reading them.
        stationOptions.start = true;
        return station::RunStation(options, archiveChoice, stationOptions);
    }
    if (stationWorker->parsed()) {
        options.start = workerStartArgs.Chosen();
        return station::RunStationWorker(options, archiveChoice, workerOptions);
    }
    if (serve->parsed()) return web::Serve(serveOptions, ChosenArchive(archiveChoice));
    if (inventory->parsed()) return Inventory(options);
    if (readerDefault->parsed()) return ReaderDefault(options);
    if (status->parsed()) return Status(options);
    if (stop->parsed()) return Stop(options);
    if (calibrate->parsed()) return Calibrate(options, archiveChoice);
    if (start->parsed()) {
        options.start = startArgs.Chosen();
        return Start(options, archiveChoice);
    }
    // Every other subcommand returned above, so only read reaches here. A bare --json on read, or
    // the global --json, sends the reading as JSON to standard output unless --json named a file.
    if ((readJson->count() > 0 || options.json) && options.jsonFile.empty()) options.jsonFile = "-";
    return Read(options, archiveChoice);
}

}  // namespace kest::cli

// main only forwards to Main, which is the function the station's workerEntry points to.
int main(int argc, char** argv) { return kest::cli::Main(argc, argv); }
