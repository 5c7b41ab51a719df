#include "Version.h"

#include <kestlib/KestLib.h>

#include <cstring>

#ifndef KESTLIB_PACKAGE_VERSION
#error "KESTLIB_PACKAGE_VERSION comes from the build (kestlib/CMakeLists.txt)"
#endif

namespace kest::lib {
namespace {

constexpr char kVersion[] = "KestLib Version " KESTLIB_PACKAGE_VERSION;
constexpr int kNoRoom = -1;  // a plain result, not a status: nothing is reported

}  // namespace

int copyVersion(char* buffer, int size) {
    if (buffer == nullptr || size <= static_cast<int>(sizeof kVersion - 1)) return kNoRoom;
    std::memcpy(buffer, kVersion, sizeof kVersion);
    return KESTLIB_OK;
}

}  // namespace kest::lib
