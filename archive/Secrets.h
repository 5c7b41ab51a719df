// Connection strings that carry a password: such a text is never kept in a settings file
// (libpq takes the password from ~/.pgpass or PGPASSWORD instead).
#pragma once

#include <string>

namespace kest::archive {

// True when `setting` (an archive setting's text) names a PostgreSQL connection with a
// password in it, as a URI ("postgresql://user:secret@host/db") or as a key
// ("password=secret"). A text libpq cannot parse counts as holding one, so that it is
// not stored on a guess.
bool HoldsPassword(const std::string& setting);

}  // namespace kest::archive
