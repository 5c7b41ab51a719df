#include "web/Downloads.h"

#include <array>

#include "cli/Export.h"
#include "cli/Pictures.h"

namespace kest::web {
namespace {

struct Kind {
    std::string_view name;
    const char* option;  // the `archive show` option that writes this file
    const char* suffix;  // of the file name after "run<N>-read<K>"
    const char* contentType;
};

// The report and the dump are both text, the samples and the touch events both CSV: the
// suffix keeps their names apart.
constexpr std::array<Kind, 6> kKinds{{
    {"pdf", "--pdf", ".pdf", "application/pdf"},
    {"report", "--report", "-report.txt", "text/plain; charset=utf-8"},
    {"dump", "--dump", "-dump.txt", "text/plain; charset=utf-8"},
    {"csv", "--csv", ".csv", "text/csv; charset=utf-8"},
    {"touch-csv", "--touch-csv", "-touch.csv", "text/csv; charset=utf-8"},
    {"json", "--json", ".json", "application/json"},
}};

const Kind* FindKind(std::string_view name) {
    for (const Kind& k : kKinds)
        if (k.name == name) return &k;
    return nullptr;
}

}  // namespace

bool IsDownloadKind(std::string_view kind) { return FindKind(kind) != nullptr; }

Expected<Download> BuildDownload(std::string_view kind, const archive::StoredReading& stored) {
    const Kind* k = FindKind(kind);
    if (!k) return Failure("no download of kind " + std::string(kind));
    const std::string name =
        "run" + std::to_string(stored.run) + "-read" + std::to_string(stored.readIndex) + k->suffix;
    // The path only names the output in a message; nothing is written.
    const cli::OutputRequest request{k->option, name};
    const cli::PictureOptions pictures;
    Expected<std::vector<std::string>> bytes =
        cli::RenderOutputsAndPictures({request}, pictures, stored.reading);
    if (!bytes) return Failure(bytes.error());
    return Download{name, k->contentType, std::move(bytes->front())};
}

}  // namespace kest::web
