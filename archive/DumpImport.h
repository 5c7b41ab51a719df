// Memory dumps written earlier (by the window's read or by tmxctl) turned back into
// readings, so old files join the archive. The file must be such a dump exactly: the
// reading built from it must give the same dump again, byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/Expected.h"
#include "monitor/model/TagReading.h"

namespace kest::archive {

// The reading a dump's text holds, read at `readTime` (a dump carries no time of its own),
// with no reader name or port; when the text is no such dump, the error names the first
// line that does not fit: "line 17: ...".
Expected<monitor::TagReading> ParseMemoryDump(const std::string& text, std::int64_t readTime);

// ParseMemoryDump of a file, read at the file's modification time. The error starts with the
// path: "old/MemoryDump.txt: line 17: ...".
Expected<monitor::TagReading> ReadMemoryDumpFile(const std::string& path);

}  // namespace kest::archive
