// printf and strftime for the report and dump texts. The files are a format that other
// tools read, so numbers always take a decimal point and month names are the C
// locale's, whatever locale the program runs in; dates are local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kest::monitor {

// printf in the C locale.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strftime in the C locale, for epochSeconds in the local time zone (TZ as it is now).
std::string FormatLocalTime(std::int64_t epochSeconds, const char* format);

// The same format with every date field (%d %m %Y %H %M %S %b) replaced by dashes of
// its width, for a date that has no source.
std::string DashedDate(const char* format);

}  // namespace kest::monitor
