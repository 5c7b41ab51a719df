// The person's own folders, as the XDG base directory rules name them.
#pragma once

#include <string>

namespace kest::monitor {

// The folder in `variable` (XDG_CONFIG_HOME, XDG_DATA_HOME) when it holds an absolute path,
// else `underHome` in the home folder (".config", ".local/share"); empty when HOME is not an
// absolute path either.
std::string UserFolder(const char* variable, const char* underHome);

}  // namespace kest::monitor
