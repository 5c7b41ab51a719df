// The exported functions of KestLibPorts.h: COM numbers as ComPorts resolves them.
#include <kestlib/KestLib.h>
#include <kestlib/KestLibPorts.h>

#include "ComPorts.h"
#include "TextCopy.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

using kest::lib::ComPorts;
using kest::lib::ComSource;

// No exception crosses the C interface; unlike the port functions these leave `errtxt` alone.
template <typename F>
int caught(F&& body) {
    // The body's own return code passes through unchanged; an allocation failure becomes
    // KESTLIB_FILE_ERROR and any other exception becomes KESTLIB_FUNCTION_ERROR.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KESTLIB_FILE_ERROR;
    } catch (...) {
        return KESTLIB_FUNCTION_ERROR;
    }
}

// Maps where ComPorts found the device to the exported KESTLIB_COM_* code; Default, and any value
// outside the listed cases, ends at KESTLIB_COM_DEFAULT.
int sourceCode(ComSource source) {
    switch (source) {
        case ComSource::Variable:
            return KESTLIB_COM_VARIABLE;
        case ComSource::File:
            return KESTLIB_COM_FILE;
        case ComSource::Automatic:
            return KESTLIB_COM_AUTOMATIC;
        case ComSource::Default:
            break;
    }
    return KESTLIB_COM_DEFAULT;
}

// COM numbers run from 1 to ComPorts::kMaxNumber inclusive, so 0 and negative numbers are refused.
bool validNumber(int number) { return number >= 1 && number <= ComPorts::kMaxNumber; }

// KESTLIB_OK when copyCut reports that the whole text fit into `capacity` bytes, otherwise
// KESTLIB_OVERFLOW.
int handOut(const std::string& text, char* buffer, int capacity) {
    return kest::lib::copyCut(buffer, capacity, text.c_str()) ? KESTLIB_OK : KESTLIB_OVERFLOW;
}

}  // namespace

extern "C" {

KESTLIB_API int kestlib_comDevice(int number, char* device, int capacity, int* source) {
    return caught([&] {
        // The number is checked before the buffer, so an invalid number with a null device yields
        // KESTLIB_INVALID_NAME, not KESTLIB_NULL_POINTER.
        if (!validNumber(number)) return static_cast<int>(KESTLIB_INVALID_NAME);
        if (device == nullptr) return static_cast<int>(KESTLIB_NULL_POINTER);
        const kest::lib::ComResolution resolved = ComPorts().resolve(number);
        // `source` is optional, and it is written before the copy, so it is set even when the
        // device text overflows.
        if (source != nullptr) *source = sourceCode(resolved.source);
        return handOut(resolved.device, device, capacity);
    });
}

// Returns the number already given to `device`, or else claims the lowest free number by setting
// its KESTLIB_COM<n> variable; 0 for an empty name, when no number is free, or on any exception.
KESTLIB_API int kestlib_comNumber(const char* device) {
    try {
        if (device == nullptr || device[0] == '\0') return 0;
        ComPorts ports;
        if (const int number = ports.numberOf(device); number != 0) return number;
        for (int n = 1; n <= ComPorts::kMaxNumber; ++n) {
            const std::string variable = "KESTLIB_COM" + std::to_string(n);
            // A number counts as free only when its variable is unset, resolve still finds nothing
            // but the default for it, and no UART is present under it.
            if (std::getenv(variable.c_str()) != nullptr) continue;
            if (ports.resolve(n).source != ComSource::Default || ports.uartPresent(n)) continue;
            ::setenv(variable.c_str(), device, 1);
            return n;
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

KESTLIB_API int kestlib_assignComNumber(int number, const char* device, char* error, int capacity) {
    return caught([&] {
        // Only names starting with '/' are accepted as devices.
        if (!validNumber(number) || device == nullptr || device[0] != '/')
            return static_cast<int>(KESTLIB_INVALID_NAME);
        std::string why;
        if (ComPorts().assign(number, device, &why)) return static_cast<int>(KESTLIB_OK);
        // The reason from assign is copied out only when a buffer is given; the return is
        // KESTLIB_FILE_ERROR whether or not it was.
        if (error != nullptr) kest::lib::copyCut(error, capacity, why.c_str());
        return static_cast<int>(KESTLIB_FILE_ERROR);
    });
}

KESTLIB_API int kestlib_usbSerialFolder(char* folder, int capacity) {
    return caught([&] {
        if (folder == nullptr) return static_cast<int>(KESTLIB_NULL_POINTER);
        return handOut(ComPorts().usbFolder(), folder, capacity);
    });
}

}  // extern "C"
