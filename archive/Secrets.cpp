#include "archive/Secrets.h"

#include <libpq-fe.h>

#include <memory>

#include "archive/Archive.h"

namespace kest::archive {

bool HoldsPassword(const std::string& setting) {
    const ArchiveSettings settings = ParseArchiveSetting(setting);
    if (settings.kind != ArchiveKind::Postgres) return false;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
        PQconninfoParse(settings.location.c_str(), nullptr), PQconninfoFree);
    if (!options) return true;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) return true;
    return false;
}

}  // namespace kest::archive
