#include "monitor/UserFolders.h"

#include <cstdlib>

namespace kest::monitor {

std::string UserFolder(const char* variable, const char* underHome) {
    const char* folder = std::getenv(variable);
    // The rules say a relative path is to be ignored.
    if (folder && *folder == '/') return folder;
    // Never the working folder: without a home there is no such folder.
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    return std::string(home) + "/" + underHome;
}

}  // namespace kest::monitor
