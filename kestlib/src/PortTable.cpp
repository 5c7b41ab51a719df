/*
 * Classifies port names, reduces them to the name a port is stored under, and keeps open ports in
 * a table whose used slots are packed at the front, openCount of them. find compares stored names
 * in any case. remove withdraws the port from cancel enrolment, deletes it, then fills the gap
 * with the last used slot.
 */
#include "PortTable.h"

#include "ComName.h"
#include "PortCancel.h"

#include <cstring>
#include <strings.h>

namespace kest::lib {

namespace {

bool startsWithNoCase(const char* name, const char* prefix) {
    return strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

PortKind portKind(const char* name) {
    if (isAbsentName(name)) return PortKind::Invalid;
    // Two characters decide "COM" and "USB", four "RS485".
    if (startsWithNoCase(name, "CO")) return PortKind::Serial;
    if (startsWithNoCase(name, "US")) return PortKind::Usb;
    if (startsWithNoCase(name, "RS48")) return PortKind::Rs485;
    if (!isLetter(name[0])) return PortKind::Lan;
    return PortKind::Invalid;
}

void storedName(const char* name, PortKind kind, char* stored, int size) {
    int keep = 0;
    int start = 0;
    switch (kind) {
        case PortKind::Serial:
        case PortKind::Rs485:
            keep = 5;
            break;
        case PortKind::Usb:
            keep = 4;
            break;
        case PortKind::Lan: {
            // The first blank-delimited word within the first 15 characters.
            int i = 0;
            while (i < 15 && name[i] == ' ') ++i;
            start = i;
            while (i < 15 && name[i] != '\0' && name[i] != ' ') ++i;
            keep = i - start;
            break;
        }
        case PortKind::Invalid:
            keep = 0;
            break;
    }
    int n = 0;
    // The size - 1 bound leaves room for the terminator, so size must be at least 1.
    while (n < keep && n < size - 1 && name[start + n] != '\0') {
        stored[n] = name[start + n];
        ++n;
    }
    stored[n] = '\0';
}

int PortTable::find(const char* name) const {
    if (isAbsentName(name)) return KESTLIB_NOT_OPEN;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].instance != nullptr && strcasecmp(slots[i].instance->name, name) == 0)
            return i;
    }
    return KESTLIB_NOT_OPEN;
}

void PortTable::remove(int index) {
    // Withdrawn first, so a raise from another thread can no longer reach a port being deleted.
    cancel::withdraw(slots[index].instance);
    delete slots[index].instance;
    slots[index] = Slot{};
    --openCount;
    // With three open, removing slot 0 moves slot 2 into slot 0 and clears slot 2.
    if (index != openCount) {
        slots[index] = slots[openCount];
        slots[openCount] = Slot{};
    }
}

PortTable& portTable() {
    static PortTable table;
    return table;
}

}  // namespace kest::lib
