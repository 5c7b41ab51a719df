// What `tmxctl read` writes besides the report and the dump: the logged samples and
// touch events as CSV and the whole reading as JSON, raw values beside converted ones,
// and the one way every output reaches its file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "monitor/TagReading.h"

namespace kest::cli {

// Raised by the JSON layout; readers check it before anything else.
inline constexpr int kJsonFormatVersion = 1;

// An instant as ISO 8601 local time with the zone's offset, e.g.
// "2009-07-14T10:00:00+02:00".
std::string IsoLocalTime(std::int64_t epochSeconds);

// "number,minute,date,raw,celsius" and one row per temperature sample.
std::string SamplesCsv(const monitor::TagReading& reading);
// "number,minute,date,x_raw,y_raw,x_normalised,y_normalised,x_pf,y_pf,verdict" and one
// row per touch event.
std::string TouchEventsCsv(const monitor::TagReading& reading);
nlohmann::ordered_json ReadJson(const monitor::TagReading& reading);

// Writes `bytes` to standard output for "-", else replaces the file as
// monitor::ReplaceFile does (complete or not at all; devices and FIFOs in place). False
// with `error` set when the path is a directory or any step failed.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error);

// Whether a later WriteOutput to the path can succeed as far as can be told before the
// tag is read: "-", a writable device or FIFO, or a path that is not a directory and whose
// folder accepts files.
bool OutputPathUsable(const std::string& path, std::string& error);

}  // namespace kest::cli
