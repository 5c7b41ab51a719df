// The files of one stored read as the server hands them out: the same bytes `tmxctl archive
// show` writes for that read, through the same builders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/Archive.h"
#include "base/Expected.h"

namespace kest::web {

struct Download {
    std::string fileName;     // "run3-read2.pdf": what the browser proposes to save it as
    std::string contentType;  // "application/pdf"
    std::string bytes;
};

// Whether `kind` is one of pdf, report, dump, csv, touch-csv, json.
bool IsDownloadKind(std::string_view kind);

// The file of `kind` for `stored`; fails with the message when the PDF cannot be drawn.
// An unknown kind fails too (IsDownloadKind tells beforehand).
Expected<Download> BuildDownload(std::string_view kind, const archive::StoredReading& stored);

}  // namespace kest::web
