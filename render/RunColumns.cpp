/*
 * Turns one archived run row into the texts of the nine list columns, tests whether a run's UID
 * contains a typed piece of text, and converts the stored start date into seconds.
 */
#include "render/RunColumns.h"

#include <algorithm>
#include <cctype>

#include "monitor/model/TextFormat.h"

namespace kest::render {
namespace {

std::string ListDate(std::int64_t seconds) {
    return monitor::FormatLocalTime(seconds, "%Y-%m-%d %H:%M");
}

// An absent value, such as a minimum for a run without samples, shows as "-".
std::string Celsius(const std::optional<double>& value) {
    return value ? monitor::Printf("%.2f", *value) : std::string("-");
}

}  // namespace

// Both the text and the UID are upper-cased byte by byte, so the match ignores case; an empty text
// is found at position 0 and so matches every run.
bool RunMatchesUid(const archive::RunRow& row, const std::string& text) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string uid = row.uid;
    std::transform(uid.begin(), uid.end(), uid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return uid.find(upper) != std::string::npos;
}

std::optional<std::int64_t> RunStartSeconds(const archive::RunRow& row) {
    if (!row.startDateWord) return std::nullopt;
    // The stored word counts minutes, so times 60 gives seconds; the cast comes first, so the
    // product is formed in 64 bits (a word of 20,000,000 gives 1,200,000,000).
    return static_cast<std::int64_t>(*row.startDateWord) * 60;
}

std::array<std::string, kRunColumnCount> RunColumnTexts(const archive::RunRow& row) {
    const std::optional<std::int64_t> start = RunStartSeconds(row);
    return {std::to_string(row.run),
            row.uid,
            start ? ListDate(*start) : "-",
            std::to_string(row.reads),
            ListDate(row.lastRead),
            std::to_string(row.samples),
            Celsius(row.minCelsius),
            Celsius(row.maxCelsius),
            row.bench};
}

}  // namespace kest::render
