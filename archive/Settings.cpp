// Where the archive is: the setting's text, the environment, and names safe to show.
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

#include "archive/Archive.h"
#include "monitor/UserFolders.h"

namespace kest::archive {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string DefaultSqlitePath() {
    return monitor::UserFolder("XDG_DATA_HOME", ".local/share") + "/tmxmonitor/archive.sqlite";
}

ArchiveSettings ParseArchiveSetting(const std::string& text) {
    ArchiveSettings settings;
    if (text.empty()) return settings;
    if (text == "off") {
        settings.kind = ArchiveKind::Off;
    } else if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://") ||
               text.find('=') != std::string::npos) {
        settings.kind = ArchiveKind::Postgres;
        settings.location = text;
    } else {
        settings.location = StartsWith(text, "sqlite:") ? text.substr(7) : text;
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
