// How serial names map to device paths; everything else never reaches the file system.
#include "ComName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Answers variable lookups for both tests: only KESTLIB_COM3 names a device, KESTLIB_COM4 is set
// but empty, and every other name reads as unset.
const char* fakeEnv(const char* variable) {
    if (std::strcmp(variable, "KESTLIB_COM3") == 0) return "/dev/ttyUSB0";
    if (std::strcmp(variable, "KESTLIB_COM4") == 0) return "";  // set but empty: not mapped
    return nullptr;
}

TEST(ComName, ValidNamesMapToTheirDevice) {
    struct Case {
        const char* name;
        const char* path;
    };
    // The name is matched without regard to case and leading zeros drop, so COM003 finds the
    // KESTLIB_COM3 variable. Without a usable variable, COMn maps to /dev/ttyS(n-1): COM12 gives
    // ttyS11, and the empty KESTLIB_COM4 falls back the same way to ttyS3.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},   {"com12", "/dev/ttyS11"},   {"CoM999", "/dev/ttyS998"},
        {"COM3", "/dev/ttyUSB0"}, {"COM003", "/dev/ttyUSB0"}, {"COM4", "/dev/ttyS3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kest::lib::comDevicePath(c.name, fakeEnv), c.path);
    }
}

TEST(ComName, EverythingElseIsRefused) {
    // A digit run thousands long, which must be refused rather than read as a huge number.
    const std::string longName = "COM" + std::string(5000, '1');
    // An address with every bit set; the case expects it refused just like null.
    const char* allBits = reinterpret_cast<const char*>(~std::uintptr_t{0});
    // Each entry must give number 0 and an empty path: numbers outside 1 to 999, spaces around the
    // name, path pieces in or after the digits, signs, other prefixes and full device paths.
    const char* names[] = {nullptr,      allBits,
                           "",           "COM",
                           "COM0",       "COM000",
                           "COM1000",    "COM1 ",
                           " COM1",      "COM1/../../etc/passwd",
                           "COM/1",      "COMx",
                           "CO1",        "COM-1",
                           "COM+1",      "LPT1",
                           "/dev/ttyS0", longName.c_str()};
    for (const char* name : names) {
        // Null and the all-bits pointer get a fixed label, because SCOPED_TRACE would otherwise
        // read through them as text.
        SCOPED_TRACE(name == nullptr ? "(null)" : name == allBits ? "(all bits)" : name);
        EXPECT_EQ(kest::lib::comNumber(name), 0);
        EXPECT_EQ(kest::lib::comDevicePath(name, fakeEnv), "");
    }
}

}  // namespace
