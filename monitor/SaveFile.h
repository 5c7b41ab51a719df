// How the program saves a file a person chose: the save dialog, the overwrite question for
// a path that is taken, and the bytes written whole or not at all. The saved report and
// the preset share it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/Outcome.h"

namespace kest::monitor {

inline constexpr const char* kOverwriteQuestion = "File already exists. Overwrite file:\n";
inline constexpr const char* kCannotWrite = "Could not write file:\n";

// What the overwrite question is asked for.
enum class OverwriteQuestion {
    ForAnyExistingPath,  // a file, a folder, a device: the person learns at once
    ForExistingFile,     // regular files only; anything else fails as not writable
};

// The bytes for the chosen path (`existing`: a file is there and may be overwritten), or
// nothing when they cannot be made, which is reported like a file that cannot be written.
using SaveBytes = std::function<std::optional<std::string>(const std::string& path, bool existing)>;

// Asks for a file with `request` (its title is the caption of every box), asks before
// overwriting, then writes through ReplaceFile. Cancelled when the person cancels or says
// No; Failed, after "Could not write file:\n<path>", when the path cannot be written.
Outcome SaveChosenFile(const SessionViews& view, const FileRequest& request, OverwriteQuestion ask,
                       const SaveBytes& bytes);

}  // namespace kest::monitor
