// A run as the lists show it, in the window and on tmxctl's standard output: the same nine
// columns, the same texts. The machine names head tmxctl's list (and name the JSON fields);
// the window heads its columns with the words a person reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/Archive.h"

namespace kest::render {

inline constexpr std::size_t kRunColumnCount = 9;

inline constexpr std::array<const char*, kRunColumnCount> kRunColumnNames = {
    "run",     "uid",         "start_date",  "reads", "last_read",
    "samples", "min_celsius", "max_celsius", "bench"};

inline constexpr std::array<const char*, kRunColumnCount> kRunColumnHeadings = {
    "Run", "UID", "Start date", "Reads", "Last read", "Samples", "Min °C", "Max °C", "Bench"};

// Dates as "YYYY-MM-DD HH:MM" in local time, degrees with two decimals, "-" for a value the
// run does not have (no start date without the USER bank, no minimum without samples).
std::array<std::string, kRunColumnCount> RunColumnTexts(const archive::RunRow& row);

// Whether the run's UID holds `text` (hex digits, any case); an empty text matches every run.
bool RunMatchesUid(const archive::RunRow& row, const std::string& text);

// The run's start date in seconds since 1970, when it has one.
std::optional<std::int64_t> RunStartSeconds(const archive::RunRow& row);

}  // namespace kest::render
