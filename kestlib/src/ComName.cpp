/*
 * Turns a serial port name into its number and, through ComPorts, into a device path; ComPorts is
 * asked only for a name that comNumber accepts.
 */
#include "ComName.h"

#include "ComPorts.h"

namespace kest::lib {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

int comNumber(const char* name) {
    if (isAbsentName(name)) return 0;
    if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return 0;
    int n = 0;
    int digits = 0;
    const char* p = name + 3;
    while (isDigit(*p)) {
        // COM7 and com07 give 7; COM0, COM, COM1234 and COM1x give 0, the value that means not a
        // serial name.
        if (++digits > 3) return 0;
        n = n * 10 + (*p - '0');
        ++p;
    }
    if (*p != '\0' || digits == 0) return 0;
    return n;
}

std::string comDevicePath(const char* name, const char* (*getEnv)(const char*)) {
    int n = comNumber(name);
    if (n == 0) return {};
    ComEnvironment environment;
    environment.getEnv = getEnv;
    return ComPorts(environment).resolve(n).device;
}

}  // namespace kest::lib
