// The server's JSON: /api/runs lists runs as `tmxctl archive list --json` does, /api/runs/N
// gives one read as `tmxctl read --json` does, both through tmxctl's own builders.
#pragma once

#include <string>
#include <vector>

#include "archive/Archive.h"

namespace kest::web {

// The most runs one /api/runs answer holds.
inline constexpr int kMostApiRuns = 500;

// A JSON array: one object per row with the fields of `archive list --json`'s runs.
std::string RunsJson(const std::vector<archive::RunRow>& rows);

// The object of `read --json` for the stored read, with "run", "read" (its number, from 1),
// "reads" (of the run) and "bench" in front.
std::string ReadingJson(const archive::StoredReading& stored);

// {"error": message}, as every refused API request answers.
std::string ErrorJson(const std::string& message);

}  // namespace kest::web
