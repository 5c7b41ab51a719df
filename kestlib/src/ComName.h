// How serial port names map to devices: "COM" (any case) and 1..3 decimal digits; COM n opens the
// device ComPorts resolves for n. Nothing else ever reaches the file system.
#pragma once

#include <cstdint>
#include <string>

namespace kest::lib {

// A null pointer and the pointer with all bits set both mean "no name".
inline bool isAbsentName(const char* name) {
    return name == nullptr || reinterpret_cast<std::uintptr_t>(name) == ~std::uintptr_t{0};
}

// The port number n of a serial name, or 0 when the name is not "COM" plus 1..3 digits or n is 0.
int comNumber(const char* name);

// The device path for a serial name, or an empty text when the name is not a serial name.
// `getEnv` looks up an environment variable (getenv by default; tests pass their own).
// Resolving may give USB serial devices their COM numbers (see ComPorts).
std::string comDevicePath(const char* name, const char* (*getEnv)(const char*) = nullptr);

}  // namespace kest::lib
