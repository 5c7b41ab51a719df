// Where the archive is: the setting's text, the environment, and names safe to show.
#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "archive/Archive.h"
#include "monitor/UserFolders.h"

namespace kest::archive {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsOff(const std::string& text) {
    if (text.size() != 3) return false;
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "off";
}

// "~" and "~/..." as the shell would have it; a path without them as it is.
std::string ExpandHome(const std::string& path, std::string& refusal) {
    if (path.empty() || path[0] != '~') return path;
    if (path.size() > 1 && path[1] != '/') {
        refusal = path + ": \"~user\" is not expanded; give the whole path";
        return path;
    }
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        refusal = path + ": HOME is not set, so \"~\" names no folder; give the whole path";
        return path;
    }
    return home + path.substr(1);
}

}  // namespace

std::string DefaultSqlitePath() {
    const std::string data = monitor::UserFolder("XDG_DATA_HOME", ".local/share");
    return data.empty() ? std::string() : data + "/tmxmonitor/archive.sqlite";
}

ArchiveSettings ParseArchiveSetting(const std::string& text) {
    ArchiveSettings settings;
    if (text.empty()) return settings;
    if (IsOff(text)) {
        settings.kind = ArchiveKind::Off;
    } else if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://") ||
               text.find('=') != std::string::npos) {
        settings.kind = ArchiveKind::Postgres;
        settings.location = text;
    } else {
        settings.location =
            ExpandHome(StartsWith(text, "sqlite:") ? text.substr(7) : text, settings.refusal);
    }
    return settings;
}

ArchiveSettings SettingsFromEnvironment() {
    const char* text = std::getenv(kArchiveVariable);
    return ParseArchiveSetting(text ? text : "");
}

std::string DisplayName(const ArchiveSettings& settings) {
    switch (settings.kind) {
        case ArchiveKind::Off:
            return "off";
        case ArchiveKind::Sqlite:
            return settings.location.empty() ? DefaultSqlitePath() : settings.location;
        case ArchiveKind::Postgres:
            break;
    }
    // Rebuilt from the parsed parts, so a password in the text never reaches a message.
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
        PQconninfoParse(settings.location.c_str(), nullptr), PQconninfoFree);
    if (!options) return "postgresql://(unreadable connection string)";
    std::string user, host, port, dbname;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if (!o->val) continue;
        const std::string key = o->keyword;
        if (key == "user") user = o->val;
        if (key == "host") host = o->val;
        if (key == "port") port = o->val;
        if (key == "dbname") dbname = o->val;
    }
    // A Unix socket's folder is no host name: the URI form puts it in a parameter.
    const bool socket = !host.empty() && host[0] == '/';
    std::string name = "postgresql://";
    if (!user.empty()) name += user + "@";
    if (!socket) name += host;
    if (!port.empty()) name += ":" + port;
    name += "/" + dbname;
    if (socket) name += "?host=" + host;
    return name;
}

std::string BenchName() { return monitor::ThisBench(); }

}  // namespace kest::archive
