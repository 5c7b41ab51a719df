// What `tmxctl read` writes besides the report and the dump: the logged samples and
// touch events as CSV and the whole reading as JSON, raw values beside converted ones,
// and the one way every output reaches its file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Outputs.h"
#include "monitor/model/TagReading.h"

namespace kest::cli {

// Raised by the JSON layout; readers check it before anything else.
inline constexpr int kJsonFormatVersion = 2;

// An instant as ISO 8601 local time with the zone's offset, e.g.
// "2009-07-14T10:00:00+02:00".
std::string IsoLocalTime(std::int64_t epochSeconds);

// "number,minute,date,raw,celsius,written" and one row per temperature sample; `written` is
// "maybe" for a sample that may be unwritten memory, else "yes".
std::string SamplesCsv(const monitor::TagReading& reading);
// "number,minute,date,x_raw,y_raw,x_normalised,y_normalised,x_pf,y_pf,verdict" and one
// row per touch event.
std::string TouchEventsCsv(const monitor::TagReading& reading);
nlohmann::ordered_json ReadJson(const monitor::TagReading& reading);

// The figures of the run as lines for a person: samples, first and last, extremes, limits,
// touches. Samples that may be unwritten memory are counted apart and left out.
std::string SummaryText(const monitor::TagReading& reading);
// The same as the JSON's "summary".
nlohmann::ordered_json SummaryJson(const monitor::TagReading& reading);

// The outputs a read's options name, in the order the files are written; empty paths are
// left out. `archive show` takes the same options as `read`.
std::vector<OutputRequest> ReadingOutputRequests(const std::string& report, const std::string& dump,
                                                 const std::string& csv,
                                                 const std::string& touchCsv,
                                                 const std::string& json);

// The bytes of each output a read's options ask for (--report, --dump, --csv, --touch-csv,
// --json), in the order asked: a live read and a stored one go through this one switch.
std::vector<std::string> RenderOutputs(const std::vector<OutputRequest>& requests,
                                       const monitor::TagReading& reading);

}  // namespace kest::cli
