/*
 * Reads, checks and writes the window's settings file, and turns its contents into the archive the
 * window uses. Loading reads the whole file and parses it line by line, keeping only the two known
 * keys. Saving refuses unusable content before any file is touched, then replaces the file with
 * the text ProgramSettingsText builds.
 */
#include "app/ProgramSettings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/Secrets.h"
#include "monitor/TextFile.h"
#include "monitor/UserFolders.h"

namespace kest::ui {
namespace {

constexpr const char* kArchiveOn = "archive.on";
constexpr const char* kArchiveLocation = "archive.location";

}  // namespace

std::string ProgramSettingsPath() {
    const std::string config = monitor::UserFolder("XDG_CONFIG_HOME", ".config");
    // An empty path means no config folder was found; SaveProgramSettings refuses it.
    return config.empty() ? std::string() : config + "/tmxmonitor/settings";
}

ProgramSettings LoadProgramSettings(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseProgramSettings(text.str());
}

ProgramSettings ParseProgramSettings(const std::string& text) {
    ProgramSettings settings;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline ends at the text's end; at then passes size and the loop
        // stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The split is at the first '=', so values may hold more: archive.location=host=db gives
        // the value host=db.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // Only 0 or 1 counts for archive.on, and a later valid line overrides an earlier one.
        if (key == kArchiveOn && (value == "0" || value == "1")) settings.archiveOn = value == "1";
        if (key == kArchiveLocation) settings.archiveLocation = value;
    }
    return settings;
}

Status SaveProgramSettings(const std::string& path, const ProgramSettings& settings) {
    if (path.empty())
        return Failure(
            "Neither XDG_CONFIG_HOME nor HOME names a folder: the settings have no place.");
    if (settings.archiveLocation && archive::HoldsPassword(*settings.archiveLocation))
        return Failure(
            "The connection string holds a password. Leave it out: it is taken from "
            "~/.pgpass or PGPASSWORD.");
    if (settings.archiveLocation && settings.archiveLocation->find('\n') != std::string::npos)
        return Failure("The archive location must be one line.");
    std::error_code ignored;
    // A failure here is left for ReplaceFile to report.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return monitor::ReplaceFile(path, ProgramSettingsText(settings));
}

std::string ProgramSettingsText(const ProgramSettings& settings) {
    std::string text;
    // Unset settings write no line, so loading the file gives them back unset.
    if (settings.archiveOn)
        text += std::string(kArchiveOn) + "=" + (*settings.archiveOn ? "1" : "0") + "\n";
    if (settings.archiveLocation)
        text += std::string(kArchiveLocation) + "=" + *settings.archiveLocation + "\n";
    return text;
}

archive::ArchiveSettings WindowArchiveSettings(const ProgramSettings& settings) {
    // Off in the window wins over everything, then a saved location, then the environment.
    if (settings.archiveOn && !*settings.archiveOn) return archive::ParseArchiveSetting("off");
    if (settings.archiveLocation) return archive::ParseArchiveSetting(*settings.archiveLocation);
    archive::ArchiveSettings fromEnvironment = archive::SettingsFromEnvironment();
    // Switched on in the window: "off" in the environment does not switch it off again.
    if (settings.archiveOn && fromEnvironment.kind == archive::ArchiveKind::Off)
        return archive::ParseArchiveSetting("");
    return fromEnvironment;
}

}  // namespace kest::ui
