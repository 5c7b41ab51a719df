// The window program's own settings, kept between sessions in
// $XDG_CONFIG_HOME/tmxmonitor/settings (default ~/.config/tmxmonitor/settings), one
// "key=value" line each. Only what the person chose in the program is written there.
#pragma once

#include <optional>
#include <string>

#include "archive/Archive.h"

namespace kest::ui {

struct ProgramSettings {
    // Options > "Archive...": whether reads are kept, and where (an archive setting's text:
    // "" the default SQLite file, a file path, or a PostgreSQL connection string without a
    // password). Unset until the person saves the dialog once.
    std::optional<bool> archiveOn;
    std::optional<std::string> archiveLocation;
};

std::string ProgramSettingsPath();

// A missing file gives unset settings; lines it does not know are ignored.
ProgramSettings LoadProgramSettings(const std::string& path);
// The settings a file's text holds, as LoadProgramSettings reads them.
ProgramSettings ParseProgramSettings(const std::string& text);
// The text SaveProgramSettings writes.
std::string ProgramSettingsText(const ProgramSettings& settings);

// Replaces the file as a whole (its folder made when missing). A location holding a
// password is refused with the reason, and nothing written.
Status SaveProgramSettings(const std::string& path, const ProgramSettings& settings);

// The archive the window keeps its reads in: the saved choice, else TMX_ARCHIVE, else the
// default SQLite file.
archive::ArchiveSettings WindowArchiveSettings(const ProgramSettings& settings);

}  // namespace kest::ui
