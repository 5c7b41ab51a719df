// The library-wide table of open ports: 100 slots kept compact, looked up by stored name.
#pragma once

#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>

namespace kest::lib {

enum class PortKind { Serial, Usb, Rs485, Lan, Invalid };

// The kind of a port name by its first characters, compared without regard to case.
PortKind portKind(const char* name);

// The name under which a port of `kind` is stored (cut, always terminated) into `stored`.
void storedName(const char* name, PortKind kind, char* stored, int size);

struct Slot {
    USERINST* instance = nullptr;
    PortKind kind = PortKind::Invalid;
};

struct PortTable {
    static constexpr int kSlots = 100;
    Slot slots[kSlots];
    int openCount = 0;

    // Slot index of the port stored under `name` (any case), or KESTLIB_NOT_OPEN.
    int find(const char* name) const;
    // Destroys the port in `index` and moves the last used slot's port into it.
    void remove(int index);
};

PortTable& portTable();

}  // namespace kest::lib
