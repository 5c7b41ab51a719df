/*
 * Implements the `archive` command tree of tmxctl. AddArchiveCommands registers the subcommands,
 * and they all fill one shared ArchiveCommandOptions. RunArchiveCommand resolves the archive
 * through ChosenArchive, opens it through OpenChosen (for writing only when the command keeps
 * reads) and dispatches to exactly one handler: List, ListUnsent, Show, Import, ExportCsv, Compare
 * or Sync. Every handler returns an exit status, with failures routed through Fail. ReadArchive
 * lets other commands keep a live read: Open first, then Keep, which does nothing when the archive
 * is off.
 */
#include "cli/ArchiveCommands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "archive/DumpImport.h"
#include "render/RunColumns.h"
#include "cli/Export.h"
#include "cli/Outputs.h"
#include "cli/Pictures.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/model/TextFormat.h"

namespace kest::cli {
namespace {

// Three outcomes, told apart by the pointer and by `status`. An archive that is off is refused as
// a bad-arguments error before any open is tried. A failed open becomes an archive error. Only a
// successful open sets `status` to kExitOk, so callers test the pointer and return `status` when
// it is null.
std::unique_ptr<archive::Archive> OpenChosen(const archive::ArchiveSettings& settings,
                                             archive::OpenPurpose purpose, int& status) {
    if (settings.kind == archive::ArchiveKind::Off) {
        status = Fail(kExitBadArguments, "the archive is off (--no-archive or TMX_ARCHIVE=off)");
        return nullptr;
    }
    archive::Result<std::unique_ptr<archive::Archive>> store =
        archive::OpenArchive(settings, purpose);
    if (!store) {
        status = Fail(kExitArchiveError, store.error().message);
        return nullptr;
    }
    status = kExitOk;
    return std::move(*store);
}

// Exactly 16 characters, each a hex digit in either case. For example, "00A1B2C3D4E5F607" passes,
// while 15 digits or a 'g' fail. The cast to unsigned char keeps std::isxdigit defined for bytes
// above 127.
bool IsUid(const std::string& text) {
    if (text.size() != 16) return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Minutes precision, no seconds: 16 characters for a four-digit year, which fits the 16-wide date
// columns of the text tables.
std::string ListDate(std::int64_t seconds) {
    return monitor::FormatLocalTime(seconds, "%Y-%m-%d %H:%M");
}

// Checks --uid and --since; 0 or the exit status with the message printed.
int MakeFilter(const ArchiveCommandOptions& o, archive::RunFilter& filter) {
    // An empty --uid means no tag filter. A given one is stored as typed, without case folding.
    if (!o.uid.empty() && !IsUid(o.uid))
        return Fail(kExitBadArguments, "--uid: not a UID of 16 hex digits: " + o.uid);
    filter.uid = o.uid;
    if (!o.since.empty()) {
        filter.since = ParseLocalDate(o.since);
        if (!filter.since)
            return Fail(kExitBadArguments,
                        "--since: not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM): " + o.since);
    }
    return kExitOk;
}

int List(archive::Archive& store, const ArchiveCommandOptions& o, bool json) {
    archive::RunFilter filter;
    if (const int status = MakeFilter(o, filter); status != kExitOk) return status;
    // A failed query is the archive's fault, so its message goes out with kExitArchiveError rather
    // than a bad-arguments status.
    const archive::Result<std::vector<archive::RunRow>> listed = store.ListRuns(filter);
    if (!listed) return Fail(kExitArchiveError, listed.error().message);
    const std::vector<archive::RunRow>& rows = *listed;
    // The JSON form carries kJsonFormatVersion beside the rows, so a consumer can check the
    // layout. Each row comes from RunRowJson, the same function the public interface offers.
    if (json) {
        using ojson = nlohmann::ordered_json;
        ojson runs = ojson::array();
        for (const archive::RunRow& r : rows) runs.push_back(RunRowJson(r));
        const ojson j{{"version", kJsonFormatVersion}, {"runs", runs}};
        std::printf("%s\n", j.dump(2).c_str());
        return kExitOk;
    }
    // The window's archive list shows the same texts.
    std::printf("%-5s %-16s  %-16s  %5s  %-16s  %7s  %11s  %11s  %s\n", "run", "uid", "start_date",
                "reads", "last_read", "samples", "min_celsius", "max_celsius", "bench");
    // RunColumnTexts supplies the nine texts in the header's order. Index 0 is the run, 8 the
    // bench.
    for (const archive::RunRow& r : rows) {
        const auto t = render::RunColumnTexts(r);
        std::printf("%-5s %-16s  %-16s  %5s  %-16s  %7s  %11s  %11s  %s\n", t[0].c_str(),
                    t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                    t[6].c_str(), t[7].c_str(), t[8].c_str());
    }
    return kExitOk;
}

int Show(archive::Archive& store, const ArchiveCommandOptions& o, const Options& global) {
    // Every output, pictures included, is checked before the archive is touched. A refused or
    // read-only target therefore fails without loading anything.
    std::vector<OutputRequest> requests =
        ReadingOutputRequests(o.report, o.dump, o.csv, o.touchCsv, o.jsonFile);
    AddPictureRequests(o.pictures, requests);
    OutputSet outputs;
    if (const auto checked = outputs.Check(requests, o.force); !checked)
        return Fail(checked.error().status, checked.error().message);
    // ExportCsv and Compare pass 0 here for a run's latest read. `o.read` is used as the option
    // left it.
    const archive::Result<archive::StoredReading> stored = store.LoadReading(o.run, o.read);
    // A Missing fault means the run or read number does not exist. That is the caller's mistake,
    // so it exits as bad arguments; any other fault is an archive error.
    if (!stored)
        return Fail(
            stored.error().fault == archive::Fault::Missing ? kExitBadArguments : kExitArchiveError,
            stored.error().message);
    const Expected<std::vector<std::string>> bytes =
        RenderOutputsAndPictures(requests, o.pictures, stored->reading);
    if (!bytes) return Fail(kExitOutputError, bytes.error());
    if (const kest::Status written = outputs.Write(*bytes); !written)
        return Fail(kExitOutputError, written.error());
    // The summary is printed only when no output went to standard output, so it never mixes into a
    // report or JSON sent there. An empty port marks a reading that was imported rather than read
    // live.
    if (!outputs.ToStandardOutput() && !global.quiet) {
        std::printf("run %lld, read %d of %d, %s on %s, read %s\n",
                    static_cast<long long>(stored->run), stored->readIndex, stored->readCount,
                    stored->reading.port.empty() ? "imported" : stored->reading.port.c_str(),
                    stored->bench.c_str(), ListDate(stored->reading.readTime).c_str());
        if (!stored->reading.note.empty()) std::printf("note: %s\n", stored->reading.note.c_str());
        std::fputs(SummaryText(stored->reading).c_str(), stdout);
    }
    return kExitOk;
}

// Every file is read first; when one is refused, nothing is stored at all.
int Import(archive::Archive& store, const ArchiveCommandOptions& o, const Options& global) {
    std::vector<monitor::TagReading> readings;
    std::string refused;
    // Every file is parsed even after one fails, so the error lists all refused files, one per
    // line.
    for (const std::string& path : o.files) {
        if (Expected<monitor::TagReading> r = archive::ReadMemoryDumpFile(path))
            readings.push_back(std::move(*r));
        else
            refused += (refused.empty() ? "" : "\n") + r.error();
    }
    if (!refused.empty())
        return Fail(kExitBadArguments, refused + "\nnot a memory dump: nothing was imported");
    const std::string bench = archive::BenchName();
    // Readings are appended in the order the files were given. A failure stops at that file, and
    // the reads appended before it stay stored.
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const archive::Result<archive::Appended> kept =
            store.Append(readings[i], bench, monitor::kProgramVersion);
        if (!kept) return Fail(kExitArchiveError, kept.error().message);
        if (kept->refused) return Fail(kExitArchiveError, kept->message);
        // The archive's notice goes to standard error even under --quiet. A refusal has already
        // returned above as a failure.
        if (!kept->message.empty()) std::fprintf(stderr, "tmxctl: %s\n", kept->message.c_str());
        // A read kept but still waiting for the server prints no line. A read that was already
        // stored is marked as such instead of being counted as new.
        if (kept->status != archive::AppendStatus::KeptUnsent && !global.quiet)
            std::printf(
                "%s: run %lld, read %d%s\n", o.files[i].c_str(), static_cast<long long>(kept->run),
                kept->readIndex,
                kept->status == archive::AppendStatus::AlreadyStored ? " (already stored)" : "");
    }
    return kExitOk;
}

// The samples of the latest read of each chosen run, oldest run first, in one table. The
// mode and interval come last, so the columns before keep their places.
int ExportCsv(archive::Archive& store, const ArchiveCommandOptions& o) {
    archive::RunFilter filter;
    if (const int status = MakeFilter(o, filter); status != kExitOk) return status;
    OutputSet outputs;
    if (const auto checked = outputs.Check({{"--csv", o.csv}}, o.force); !checked)
        return Fail(checked.error().status, checked.error().message);
    const archive::Result<std::vector<archive::RunRow>> rows = store.ListRuns(filter);
    if (!rows) return Fail(kExitArchiveError, rows.error().message);
    std::string csv = "uid,run,number,minute,date,raw,celsius,written,mode,interval\n";
    // ListRuns gives the latest run first (as the list's help says), so walking it backwards puts
    // the oldest run first.
    for (auto r = rows->rbegin(); r != rows->rend(); ++r) {
        const archive::Result<archive::StoredReading> stored = store.LoadReading(r->run, 0);
        if (!stored) return Fail(kExitArchiveError, stored.error().message);
        const std::string samples = SamplesCsv(stored->reading);
        const monitor::MonitorState& st = stored->reading.state;
        // For each run, every sample line is wrapped in the run's columns. For uid U, run 7 and a
        // continuous log every 60, a line L becomes "U,7,L,continuous,60". The mode and interval
        // come from the read's own state, so they can differ from run to run.
        const std::string prefix = r->uid + "," + std::to_string(r->run) + ",";
        const std::string suffix = std::string(",") +
                                   (st.status.outband ? "outband" : "continuous") + "," +
                                   std::to_string(st.timer.interval) + "\n";
        // The search starts past the first newline to skip SamplesCsv's own header, because the
        // combined header was written once above.
        for (std::size_t at = samples.find('\n') + 1; at < samples.size();) {
            const std::size_t end = samples.find('\n', at);
            csv += prefix + samples.substr(at, end - at) + suffix;
            at = end + 1;
        }
    }
    if (const kest::Status written = outputs.Write({csv}); !written)
        return Fail(kExitOutputError, written.error());
    return kExitOk;
}

// The latest read of each run given, on one graph as the archive window compares them.
int Compare(archive::Archive& store, const ArchiveCommandOptions& o) {
    OutputSet outputs;
    if (const auto checked = outputs.Check({{"--plot", o.pictures.plot}}, o.force); !checked)
        return Fail(checked.error().status, checked.error().message);
    // A run the archive does not hold is the caller's mistake, not the archive's.
    const archive::Result<std::vector<archive::RunRow>> rows = store.ListRuns({});
    if (!rows) return Fail(kExitArchiveError, rows.error().message);
    // All run numbers are checked before any is loaded, so an unknown run exits as a bad argument
    // and not as an archive error from LoadReading. A run given twice is drawn twice.
    for (const std::int64_t run : o.runs) {
        const bool known = std::any_of(rows->begin(), rows->end(),
                                       [run](const archive::RunRow& r) { return r.run == run; });
        if (!known) return Fail(kExitBadArguments, "no run " + std::to_string(run));
    }
    std::vector<monitor::TagReading> readings;
    for (const std::int64_t run : o.runs) {
        archive::Result<archive::StoredReading> stored = store.LoadReading(run, 0);
        if (!stored) return Fail(kExitArchiveError, stored.error().message);
        readings.push_back(std::move(stored->reading));
    }
    // The readings keep the order the runs were given on the command line.
    const Expected<std::string> bytes = ComparedPlotBytes(readings, o.pictures);
    if (!bytes) return Fail(kExitOutputError, bytes.error());
    if (const kest::Status written = outputs.Write({*bytes}); !written)
        return Fail(kExitOutputError, written.error());
    return kExitOk;
}

int Sync(archive::Archive& store, const Options& global) {
    const archive::Result<archive::Synced> result = store.Sync();
    // When the sync fails, the count of waiting reads is added to the message. If the count cannot
    // be read either, it is reported as unknown rather than hiding the sync's own error.
    if (!result) {
        const archive::Result<int> count = store.UnsentCount();
        const std::string waiting =
            count ? std::to_string(*count) + " waiting" : "the count of waiting reads unknown";
        return Fail(kExitArchiveError, result.error().message + " (" + waiting + ")");
    }
    // A read set aside needs a person: named on standard error whatever --quiet says. The sync
    // then did not send all that waited, so the status must not say it did.
    for (const archive::SetAsideRead& r : result->setAside)
        std::fprintf(stderr, "tmxctl: %s\n", archive::SetAsideText(r).c_str());
    if (!global.quiet) {
        // `remaining` is what still waits after this sync. Reads set aside are counted separately,
        // not among the waiting.
        std::printf("%d sent, %d waiting", result->sent, result->remaining);
        if (!result->setAside.empty()) std::printf(", %zu set aside", result->setAside.size());
        std::printf("\n");
    }
    return result->setAside.empty() ? kExitOk : kExitArchiveError;
}

// The reads of the bench's file that have not reached the server: waiting, or set aside
// with the reason.
int ListUnsent(archive::Archive& store, bool json) {
    const archive::Result<std::vector<archive::UnsentRead>> reads = store.Unsent();
    if (!reads) return Fail(kExitArchiveError, reads.error().message);
    if (json) {
        using ojson = nlohmann::ordered_json;
        ojson list = ojson::array();
        // A read's state follows from its reason: empty means waiting, otherwise set aside. A
        // waiting read gets JSON null for its reason rather than an empty string.
        for (const archive::UnsentRead& r : *reads)
            list.push_back({{"read", r.readId},
                            {"uid", r.uid},
                            {"read_time", IsoLocalTime(r.readTime)},
                            {"bench", r.bench},
                            {"state", r.reason.empty() ? "waiting" : "set_aside"},
                            {"reason", r.reason.empty() ? ojson() : ojson(r.reason)}});
        const ojson j{{"version", kJsonFormatVersion}, {"unsent", list}};
        std::printf("%s\n", j.dump(2).c_str());
        return kExitOk;
    }
    std::printf("%-5s %-16s  %-16s  %-9s  %s\n", "read", "uid", "read_time", "state", "reason");
    for (const archive::UnsentRead& r : *reads)
        std::printf("%-5lld %-16s  %-16s  %-9s  %s\n", static_cast<long long>(r.readId),
                    r.uid.c_str(), ListDate(r.readTime).c_str(),
                    r.reason.empty() ? "waiting" : "set_aside", r.reason.c_str());
    return kExitOk;
}

}  // namespace

// ordered_json keeps the keys in the text table's column order. A start date or temperature the
// row lacks becomes null, not 0 or an empty string.
nlohmann::ordered_json RunRowJson(const archive::RunRow& r) {
    using ojson = nlohmann::ordered_json;
    const auto start = render::RunStartSeconds(r);
    return {{"run", r.run},
            {"uid", r.uid},
            {"start_date", start ? ojson(IsoLocalTime(*start)) : ojson()},
            {"reads", r.reads},
            {"last_read", IsoLocalTime(r.lastRead)},
            {"samples", r.samples},
            {"min_celsius", r.minCelsius ? ojson(*r.minCelsius) : ojson()},
            {"max_celsius", r.maxCelsius ? ojson(*r.maxCelsius) : ojson()},
            {"bench", r.bench}};
}

// Precedence: --no-archive beats --archive, which beats the environment. Giving both flags
// therefore leaves the archive off.
archive::ArchiveSettings ChosenArchive(const ArchiveChoice& choice) {
    if (choice.off) return archive::ParseArchiveSetting("off");
    if (!choice.url.empty()) return archive::ParseArchiveSetting(choice.url);
    return archive::SettingsFromEnvironment();
}

void AddArchiveOptions(CLI::App& app, ArchiveChoice& choice) {
    app.add_option("--archive", choice.url,
                   "the results archive: a SQLite file, or a PostgreSQL connection string or "
                   "URI (default: $TMX_ARCHIVE, else ~/.local/share/tmxmonitor/archive.sqlite)");
    app.add_flag("--no-archive", choice.off, "keep no reading in the results archive");
}

// An archive that is off is not an error. `m_archive` stays null, and every later Keep succeeds
// without storing anything.
int ReadArchive::Open(const ArchiveChoice& choice) {
    const archive::ArchiveSettings settings = ChosenArchive(choice);
    if (settings.kind == archive::ArchiveKind::Off) return kExitOk;
    archive::Result<std::unique_ptr<archive::Archive>> opened = archive::OpenArchive(settings);
    if (!opened) return Fail(kExitArchiveError, opened.error().message);
    m_archive = std::move(*opened);
    return kExitOk;
}

// Called after a live read. The reading is stored under this bench's name and the program's
// version, as Import stores dumps.
int ReadArchive::Keep(const monitor::TagReading& reading) {
    if (!m_archive) return kExitOk;
    const archive::Result<archive::Appended> kept =
        m_archive->Append(reading, archive::BenchName(), monitor::kProgramVersion);
    if (!kept) return Fail(kExitArchiveError, kept.error().message);
    // Kept, but the server's refusal is for the person to mend: waiting will not help.
    if (kept->refused) return Fail(kExitArchiveError, kept->message);
    if (!kept->message.empty()) std::fprintf(stderr, "tmxctl: %s\n", kept->message.c_str());
    return kExitOk;
}

CLI::App* AddArchiveCommands(CLI::App& app, ArchiveCommandOptions& o) {
    // With fallthrough, options this subcommand does not know pass up to its parent, so global
    // flags may follow the subcommand. require_subcommand(1) makes the tree demand exactly one
    // action.
    CLI::App* cmd = app.add_subcommand("archive", "the results archive: every read kept");
    cmd->fallthrough();
    cmd->require_subcommand(1);

    CLI::App* list = cmd->add_subcommand("list", "one line per run, latest read first");
    list->fallthrough();
    list->add_option("--uid", o.uid, "only this tag (16 hex digits)");
    list->add_option("--since", o.since, "only runs read at or after this local date");
    list->add_flag("--json", o.json, "as JSON");
    list->add_flag("--unsent", o.unsent,
                   "the reads on this bench not yet on the server: waiting, or set aside and why");

    CLI::App* show = cmd->add_subcommand("show", "a stored read, written as the live read was");
    show->fallthrough();
    show->add_option("run", o.run, "the run, as the list numbers it")->required();
    // The range starts at 1, so an explicit --read can never ask for 0, the value other handlers
    // use for the latest read.
    show->add_option("--read", o.read, "which read of the run, from 1 (default: the latest)")
        ->check(CLI::Range(1, 1000000000));
    show->add_option("--report", o.report, "the saved report ('-' = standard output)");
    show->add_option("--dump", o.dump, "the memory dump");
    show->add_option("--csv", o.csv, "temperature samples as CSV");
    show->add_option("--touch-csv", o.touchCsv, "touch events as CSV");
    // "--json" alone sends the reading to standard output, as with read.
    show->add_option("--json", o.jsonFile, "the whole reading as JSON")->expected(0, 1);
    AddPictureOptions(*show, o.pictures);
    show->add_flag("--force", o.force, "replace output files that are read-only");

    CLI::App* import = cmd->add_subcommand("import", "store memory dumps written earlier");
    import->fallthrough();
    import->add_option("files", o.files, "memory dump files")->required();

    CLI::App* exportCmd =
        cmd->add_subcommand("export", "the samples of the chosen runs in one CSV table");
    exportCmd->fallthrough();
    exportCmd->add_option("--csv", o.csv, "the CSV file ('-' = standard output)")->required();
    exportCmd->add_option("--uid", o.uid, "only this tag (16 hex digits)");
    exportCmd->add_option("--since", o.since, "only runs read at or after this local date");
    exportCmd->add_flag("--force", o.force, "replace an output file that is read-only");

    cmd->add_subcommand("sync", "send the reads waiting on this bench to the server")
        ->fallthrough();

    CLI::App* compare =
        cmd->add_subcommand("compare", "the latest reads of several runs on one graph");
    compare->fallthrough();
    compare->add_option("runs", o.runs, "the runs, as the list numbers them")->required();
    // Compare is useless without a picture, so the plot option is required here rather than
    // checked later.
    AddPlotOptions(*compare, o.pictures)->required();
    compare->add_flag("--force", o.force, "replace an output file that is read-only");
    return cmd;
}

int RunArchiveCommand(const CLI::App& command, const ArchiveCommandOptions& o,
                      const ArchiveChoice& choice, const Options& global) {
    const archive::ArchiveSettings settings = ChosenArchive(choice);
    const bool sync = command.got_subcommand("sync");
    // A SQLite archive has nothing waiting: there is no server to send to.
    if (sync && settings.kind == archive::ArchiveKind::Sqlite && settings.refusal.empty() &&
        !archive::DisplayName(settings).empty()) {
        if (!global.quiet)
            std::printf("nothing to send: the archive is the SQLite file %s, not a server\n",
                        archive::DisplayName(settings).c_str());
        return kExitOk;
    }
    // Looking never creates a store; keeping (import, sync) does.
    const bool keeps = sync || command.got_subcommand("import");
    int status = kExitOk;
    const std::unique_ptr<archive::Archive> store = OpenChosen(
        settings, keeps ? archive::OpenPurpose::Write : archive::OpenPurpose::Read, status);
    if (!store) return status;
    if (command.got_subcommand("list"))
        return o.unsent ? ListUnsent(*store, o.json || global.json)
                        : List(*store, o, o.json || global.json);
    if (command.got_subcommand("show")) {
        ArchiveCommandOptions show = o;
        // A bare --json on show, or the global --json, sends the reading to standard output as
        // "-". An explicit --json FILE is left alone. The copy keeps the shared options unchanged.
        if ((command.get_subcommand("show")->get_option("--json")->count() > 0 || global.json) &&
            show.jsonFile.empty())
            show.jsonFile = "-";
        return Show(*store, show, global);
    }
    if (command.got_subcommand("import")) return Import(*store, o, global);
    if (command.got_subcommand("export")) return ExportCsv(*store, o);
    if (command.got_subcommand("compare")) return Compare(*store, o);
    // Only sync is left here: require_subcommand(1) guarantees one subcommand, and the other five
    // returned above.
    return Sync(*store, global);
}

// The formats are tried in turn, and a format matches only if strptime consumes the whole text.
// For "YYYY-MM-DDTHH:MM", the first format stops at 'T' and is skipped, and the second takes it. A
// date alone gives local midnight, because `tm` starts zeroed.
std::optional<std::int64_t> ParseLocalDate(const std::string& text) {
    for (const char* format : {"%Y-%m-%d", "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M:%S",
                               "%Y-%m-%d %H:%M:%S"}) {
        std::tm tm{};
        const char* end = ::strptime(text.c_str(), format, &tm);
        if (!end || *end) continue;
        // -1 lets mktime decide whether daylight saving time applies at that local time, instead
        // of assuming either.
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        // A text that parses but cannot be turned into a time fails at once. No later format is
        // tried.
        if (t == static_cast<std::time_t>(-1)) return std::nullopt;
        return static_cast<std::int64_t>(t);
    }
    return std::nullopt;
}

}  // namespace kest::cli
