// The archive's tables, one text for SQLite and PostgreSQL, and the forward migrations
// that bring an older store up to this program's version.
#pragma once

#include <string>

#include "archive/Database.h"

namespace kest::archive {

// The schema version this program writes.
int CurrentSchemaVersion();

// The schema's SQL for one engine: the text of every migration in order, with the two
// spellings that differ (row ids, byte columns) filled in.
std::string SchemaSql(Dialect dialect, int version);

// Checks that the store is empty or an archive of this or an older schema, then migrates
// it. A SQLite file holding anything else, or an archive of a newer schema, throws before
// anything is written to it.
void PrepareSchema(Database& db);

}  // namespace kest::archive
