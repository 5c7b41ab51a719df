#include "monitor/UserFolders.h"

#include <cstdlib>

namespace kest::monitor {

std::string UserFolder(const char* variable, const char* underHome) {
    const char* folder = std::getenv(variable);
    // The rules say a relative path is to be ignored.
    if (folder && *folder == '/') return folder;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/" + underHome;
}

}  // namespace kest::monitor
