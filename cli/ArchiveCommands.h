// tmxctl's side of the results archive: which store a run uses (--archive, --no-archive,
// TMX_ARCHIVE), keeping each `read`, and the `archive` subcommands list, show, import,
// export, sync and compare.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "cli/Bench.h"
#include "cli/Pictures.h"

namespace kest::cli {

// --no-archive, else --archive, else TMX_ARCHIVE, else the default SQLite file.
struct ArchiveChoice {
    std::string url;   // --archive
    bool off = false;  // --no-archive
};
archive::ArchiveSettings ChosenArchive(const ArchiveChoice& choice);

// Adds --archive and --no-archive to the program.
void AddArchiveOptions(CLI::App& app, ArchiveChoice& choice);

// The store a `read` keeps its reading in, opened before the tag is touched so that a store
// that cannot be used costs no read.
class ReadArchive {
public:
    // 0, or the exit status with the message printed. Off: nothing is opened.
    int Open(const ArchiveChoice& choice);
    // Keeps the reading; a server that is away leaves a warning on standard error and the
    // read waiting locally (status 0). 0, or 6 when the reading was kept nowhere.
    int Keep(const monitor::TagReading& reading);

private:
    std::unique_ptr<archive::Archive> m_archive;
};

struct ArchiveCommandOptions {
    // list, export
    std::string uid;
    std::string since;
    bool json = false;
    bool unsent = false;  // list: the reads waiting on this bench, and those set aside
    // show
    std::int64_t run = 0;
    int read = 0;
    std::string report, dump, csv, touchCsv, jsonFile;
    PictureOptions pictures;
    bool force = false;  // show, export, compare: replace read-only output files
    // import
    std::vector<std::string> files;
    // compare
    std::vector<std::int64_t> runs;
};

// Adds "archive" and its subcommands to the program; the returned command tells whether
// it was chosen.
CLI::App* AddArchiveCommands(CLI::App& app, ArchiveCommandOptions& options);

// Runs the chosen archive subcommand; its exit status.
int RunArchiveCommand(const CLI::App& command, const ArchiveCommandOptions& options,
                      const ArchiveChoice& choice, const Options& global);

// One run as `archive list --json` gives it (the server's /api/runs too).
nlohmann::ordered_json RunRowJson(const archive::RunRow& row);

// "2009-07-14", "2009-07-14T10:00" or "2009-07-14 10:00:30" in local time, as seconds.
std::optional<std::int64_t> ParseLocalDate(const std::string& text);

}  // namespace kest::cli
