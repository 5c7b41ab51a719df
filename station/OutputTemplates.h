// A station's files per tag: the output options of `tmxctl read` whose paths are templates,
// expanded for each tag after its read and written all or nothing as `read` writes them.
//   {uid}    the tag's UID, 16 hex digits (every template must have it: two tags never
//            write one file)
//   {start}  the run's start date, YYYYMMDD-HHMM in local time as the report shows dates;
//            "nostart" for a tag whose memory holds no start date
//   {read}   when the tag was read, YYYYMMDD-HHMM in local time
//   {port}   the reader's port as given, every character but letters, digits, '.', '-'
//            and '_' made '_' ("/dev/ttyUSB0" -> "_dev_ttyUSB0")
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Expected.h"
#include "cli/Bench.h"
#include "cli/Outputs.h"
#include "monitor/model/TagReading.h"

namespace CLI {
class App;
}

namespace kest::station {

// What the placeholders stand for, for one tag.
struct TemplateValues {
    std::string uid;
    std::string start;
    std::string read;
    std::string port;
};

// The values for `reading`, read on `port` (as given on the command line).
TemplateValues ValuesFor(const monitor::TagReading& reading, const std::string& uid,
                         const std::string& port);

// `port` with every character that is unsafe in a file name replaced by '_'.
std::string SafePortName(const std::string& port);

// `pattern` with each placeholder replaced; CheckTemplates has refused unknown ones.
std::string Expand(const std::string& pattern, const TemplateValues& values);

// The outputs the options ask for, paths still templates, in the order `read` writes them.
std::vector<cli::OutputRequest> TemplateRequests(const cli::Options& options);

// Why the station cannot take these templates (exit status 2), naming the option; empty
// when they are fine. Refused: a template without {uid}, an unknown {name}, standard
// output ('-' or a bare --json: standard output carries the station's events), and two
// options with the same template.
std::optional<std::string> CheckTemplates(const cli::Options& options);

// The output options, as `read` has them, with its --force (replace read-only files), on a
// station command: the station's, and its worker's (`worker`), which takes --force under
// another name, as the station's other commands may give --force a meaning of their own.
void AddOutputOptions(CLI::App& command, cli::Options& options, bool worker = false);

// The same options as command-line words, for the worker's argv.
void AppendOutputArgs(const cli::Options& options, std::vector<std::string>& args);

// Writes the tag's files: the templates expanded for it, checked, rendered and written
// all or nothing. The files written, in the order of the options, or why none was (a
// sentence for the person).
Expected<std::vector<std::string>> WriteTagFiles(const cli::Options& options,
                                                 const monitor::TagReading& reading,
                                                 const std::string& uid, const std::string& port);

}  // namespace kest::station
