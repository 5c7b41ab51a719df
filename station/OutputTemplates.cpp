/*
 * Turns per-tag output file templates into real file names and writes each tag's files.
 * TemplateRequests gathers the requested outputs (report, dump, CSVs, JSON, pictures) from the
 * options. CheckTemplates vets them once, before any tag is read. AppendOutputArgs turns them back
 * into command-line words for the worker. For each tag, WriteTagFiles fills {uid}, {start}, {read}
 * and {port} through ValuesFor and Expand, then renders and writes the files in a forked child.
 */
#include "station/OutputTemplates.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <utility>

#include "cli/Export.h"
#include "cli/Pictures.h"
#include "monitor/model/LoggedData.h"
#include "monitor/model/TextFormat.h"

namespace kest::station {
namespace {

// The format of {start} and {read}: sorts by name, and has no character a file name minds.
constexpr const char* kDateFormat = "%Y%m%d-%H%M";
// Used for {start} when LoggedStartDate finds no start date in the tag's reading.
constexpr const char* kNoStartDate = "nostart";

// The names CheckTemplates accepts; each must also appear, in braces, in Expand's table, or a
// checked template would be left unexpanded.
constexpr std::array<const char*, 4> kPlaceholders{"uid", "start", "read", "port"};

// Only ASCII letters, digits, '.', '-' and '_' pass, so "/dev/ttyUSB0" becomes "_dev_ttyUSB0" in
// SafePortName.
bool SafeInFileName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The names between braces in `pattern`, in order; an unclosed '{' counts as the name "{".
std::vector<std::string> PlaceholdersIn(const std::string& pattern) {
    std::vector<std::string> names;
    // The search resumes just past each '{', not past its '}', so "{a{b}" yields both "a{b" and
    // "b", and the first is then refused as unknown.
    for (std::size_t open = pattern.find('{'); open != std::string::npos;
         open = pattern.find('{', open + 1)) {
        const std::size_t close = pattern.find('}', open);
        // With no '}' left, nothing further can close, so the scan stops; CheckTemplates then
        // reports it as the placeholder "{}".
        if (close == std::string::npos) {
            names.push_back("{");
            break;
        }
        names.push_back(pattern.substr(open + 1, close - open - 1));
    }
    return names;
}

}  // namespace

std::string SafePortName(const std::string& port) {
    std::string safe = port;
    for (char& c : safe)
        if (!SafeInFileName(c)) c = '_';
    return safe;
}

// The braced list fills TemplateValues in field order: uid, start, read, port.
TemplateValues ValuesFor(const monitor::TagReading& reading, const std::string& uid,
                         const std::string& port) {
    const std::optional<std::uint32_t> start =
        monitor::LoggedStartDate(reading.image, reading.state);
    return {uid,
            start ? monitor::FormatSampleDate(start, 0, kDateFormat) : std::string(kNoStartDate),
            monitor::FormatLocalTime(reading.readTime, kDateFormat), SafePortName(port)};
}

// Scans left to right, trying the four names at each position and otherwise copying one character.
// Unknown braces stay as written, and substituted text is not scanned again. Example:
// "tag-{uid}.csv" with uid "E004" gives "tag-E004.csv".
std::string Expand(const std::string& pattern, const TemplateValues& values) {
    const std::array<std::pair<const char*, const std::string*>, 4> table{
        {{"{uid}", &values.uid},
         {"{start}", &values.start},
         {"{read}", &values.read},
         {"{port}", &values.port}}};
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        bool replaced = false;
        for (const auto& [name, value] : table) {
            // When the name is longer than what remains of the pattern, compare returns nonzero,
            // so the tail is copied character by character.
            if (pattern.compare(i, std::char_traits<char>::length(name), name) == 0) {
                out += *value;
                i += std::char_traits<char>::length(name);
                replaced = true;
                break;
            }
        }
        if (!replaced) out += pattern[i++];
    }
    return out;
}

// The order here is the order in which duplicates are reported and options are replayed for the
// worker.
std::vector<cli::OutputRequest> TemplateRequests(const cli::Options& options) {
    std::vector<cli::OutputRequest> requests = cli::ReadingOutputRequests(
        options.report, options.dump, options.csv, options.touchCsv, options.jsonFile);
    cli::AddPictureRequests(options.pictures, requests);
    return requests;
}

std::optional<std::string> CheckTemplates(const cli::Options& options) {
    const std::vector<cli::OutputRequest> requests = TemplateRequests(options);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const cli::OutputRequest& r = requests[i];
        const std::string named = r.option + " " + r.path;
        // "-" as a path is refused because standard output carries the station's events.
        if (r.path == "-")
            return named + ": standard output carries the station's events; name a file";
        bool hasUid = false;
        for (const std::string& name : PlaceholdersIn(r.path)) {
            bool known = false;
            for (const char* p : kPlaceholders) known = known || name == p;
            if (!known)
                return named + ": unknown placeholder {" + (name == "{" ? "" : name) +
                       "}; use {uid}, {start}, {read} or {port}";
            hasUid = hasUid || name == "uid";
        }
        if (!hasUid)
            return named + ": the file name needs {uid}, or every tag would write the same file";
        // Only earlier requests are compared, so each clashing pair is named once, earlier option
        // first.
        for (std::size_t j = 0; j < i; ++j)
            if (requests[j].path == r.path)
                return requests[j].option + " and " + r.option + " name the same file: " + r.path;
    }
    return std::nullopt;
}

// The worker's name for `read`'s --force.
constexpr const char* kWorkerReplaceReadOnly = "--replace-read-only";

// The worker spells --force differently; AppendOutputArgs must use the same spelling so the
// worker's parser accepts it.
void AddOutputOptions(CLI::App& command, cli::Options& options, bool worker) {
    command.add_option("--report", options.report, "each tag's saved report (a template)");
    command.add_option("--dump", options.dump, "each tag's memory dump (a template)");
    command.add_option("--csv", options.csv, "each tag's temperature samples as CSV (a template)");
    command.add_option("--touch-csv", options.touchCsv,
                       "each tag's touch events as CSV (a template)");
    command.add_option("--json", options.jsonFile, "each tag's whole reading as JSON (a template)");
    cli::AddPictureOptions(command, options.pictures);
    command.add_flag(worker ? kWorkerReplaceReadOnly : "--force", options.force,
                     "replace output files that are read-only");
}

// --plot-size is passed only when a plot is requested, as "WIDTHxHEIGHT".
void AppendOutputArgs(const cli::Options& options, std::vector<std::string>& args) {
    for (const cli::OutputRequest& request : TemplateRequests(options))
        args.insert(args.end(), {request.option, request.path});
    if (!options.pictures.plot.empty())
        args.insert(args.end(), {"--plot-size", std::to_string(options.pictures.plotWidth) + "x" +
                                                    std::to_string(options.pictures.plotHeight)});
    if (options.force) args.push_back(kWorkerReplaceReadOnly);
}

namespace {

// Checks, renders and writes `requests` as `read` does; the person's sentence when it fails.
std::string WriteAll(const std::vector<cli::OutputRequest>& requests,
                     const cli::PictureOptions& pictures, bool replaceReadOnly,
                     const monitor::TagReading& reading) {
    // Checking the destinations before rendering means nothing is drawn for a tag whose files
    // cannot be written.
    cli::OutputSet outputs;
    if (const auto checked = outputs.Check(requests, replaceReadOnly); !checked)
        return "the tag's files cannot be written (" + checked.error().message +
               "): mend that and place the tag again";
    const Expected<std::vector<std::string>> bytes =
        cli::RenderOutputsAndPictures(requests, pictures, reading);
    if (!bytes)
        return "the tag's files cannot be written (" + bytes.error() + "): place the tag again";
    if (const kest::Status written = outputs.Write(*bytes); !written)
        return "the tag's files cannot be written (" + written.error() +
               "): mend that and place the tag again";
    return {};
}

}  // namespace

// On success, returns the expanded file names in request order; with no requests it returns an
// empty list without forking.
Expected<std::vector<std::string>> WriteTagFiles(const cli::Options& options,
                                                 const monitor::TagReading& reading,
                                                 const std::string& uid, const std::string& port) {
    std::vector<cli::OutputRequest> requests = TemplateRequests(options);
    std::vector<std::string> files;
    if (requests.empty()) return files;
    const TemplateValues values = ValuesFor(reading, uid, port);
    for (cli::OutputRequest& request : requests) {
        request.path = Expand(request.path, values);
        files.push_back(request.path);
    }
    // The graphics library numbers what it draws across the whole process, and an SVG keeps
    // the number: a worker's tenth graph would not be the bytes `read` writes for the same
    // tag. So a child draws and writes each tag's files, starting from the worker's state, in
    // which nothing was ever drawn. Its exit status says whether all were written; its words
    // why not.
    int why[2];
    if (::pipe2(why, O_CLOEXEC) != 0) return Failure("the tag's files cannot be written: no pipe");
    // If fork fails, pid is negative: the read and wait loops are skipped and the generic failure
    // sentence is returned.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(why[0]);
        const std::string failure = WriteAll(requests, options.pictures, options.force, reading);
        // The parent only sees this sentence if the write succeeds; otherwise the exit status
        // alone reports the failure.
        if (!failure.empty() && ::write(why[1], failure.data(), failure.size()) < 0) {
            // The exit status still tells.
        }
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(why[1]);
    std::string failure;
    char buffer[512];
    // Reads until end of file, which comes once the child exits, because the parent closed its own
    // write end just above. A read interrupted by EINTR is retried.
    for (ssize_t n; pid > 0 && (n = ::read(why[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            failure.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(why[0]);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped after a
    // successful fork.
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Success needs a normal exit with status 0; a child killed by a signal or exiting with 1
    // falls through to the failure path.
    if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return files;
    if (failure.empty()) failure = "the tag's files could not be written: place the tag again";
    return Failure(failure);
}

}  // namespace kest::station
