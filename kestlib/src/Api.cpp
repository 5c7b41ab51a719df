// The exported C functions over the port table.
#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>
#include <kestlib/KestLibPorts.h>

#include "ApiGuard.h"
#include "ComName.h"
#include "LanSettings.h"
#include "LanTransport.h"
#include "OpenFailure.h"
#include "PortCancel.h"
#include "PortResults.h"
#include "PortTable.h"
#include "StatusTexts.h"
#include "TextCopy.h"
#include "Version.h"

#include <cstring>
#include <new>
#include <string>

extern "C" {
// Shared result buffers: `response` receives a copy of every handed-over text, and `devs` mirrors
// the last getOpenedDevices list as pointers into the open ports' own name storage.
KESTLIB_API char response[KESTLIB_RESPONSE_SIZE];
KESTLIB_API char errtxt[KESTLIB_ERRTXT_SIZE];
KESTLIB_API char deviceList[KESTLIB_DEVICELIST_SIZE];
KESTLIB_API const char* devs[KESTLIB_DEVS_COUNT];
}

namespace {

using kest::lib::guarded;
using kest::lib::isAbsentName;
using kest::lib::kTransportFailed;
using kest::lib::PortKind;
using kest::lib::portTable;
using kest::lib::reportStatus;
using kest::lib::cancel::Watch;

constexpr int kDeviceListCleared = 100;

void clearDeviceLists() {
    std::memset(deviceList, 0, kDeviceListCleared);
    // Entries become KESTLIB_NO_LIST, a marker distinct from the null pointer that ends a written
    // list; forgetDevsNaming stops at either.
    for (const char*& entry : devs) entry = KESTLIB_NO_LIST;
}

// At load: the result buffers start empty and `devs` holds no list. (Only at load: clearing them
// whenever a thread starts would wipe results another thread is about to read.)
__attribute__((constructor)) void clearAtLoad() {
    clearDeviceLists();
    response[0] = '\0';
    errtxt[0] = '\0';
}

// The instance and kind of an open port, or null.
kest::lib::Slot* lookup(const char* name) {
    int index = portTable().find(name);
    return index < 0 ? nullptr : &portTable().slots[index];
}

// Forgets a `devs` list that names the port about to be destroyed, so that no entry dangles.
void forgetDevsNaming(const USERINST* instance) {
    // Entries are compared as pointers, not as texts: getOpenedDevices stores each instance's own
    // `name` buffer, so only a list built from this instance can point at it. One hit resets every
    // entry.
    for (const char* entry : devs) {
        if (entry == nullptr || entry == KESTLIB_NO_LIST) break;
        if (entry == instance->name) {
            for (const char*& e : devs) e = KESTLIB_NO_LIST;
            return;
        }
    }
}

// Hands a received text over as readResponse does; returns the final result.
int handOver(USERINST* port, int result, char* buffer, int capacity, int* fullLength) {
    // `length` is the full received length even when the caller's buffer is smaller. A cut copy
    // turns the result into KESTLIB_OVERFLOW while `fullLength` still tells the caller how much
    // room to allow. The global `response` gets its own copy either way.
    int length = port->aktEmpfDatLaenge();
    if (buffer != nullptr && !kest::lib::copyCut(buffer, capacity, port->rxText, length))
        result = KESTLIB_OVERFLOW;
    if (fullLength != nullptr) *fullLength = length;
    kest::lib::copyCut(response, KESTLIB_RESPONSE_SIZE, port->rxText);
    return result;
}

// The results that leave a received text worth handing over; every other result hands nothing
// over.
bool handedOver(int result) {
    return result == KESTLIB_OK || result == KESTLIB_CHECKSUM || result == KESTLIB_NO_FRAME ||
           result == KESTLIB_NO_CHECKSUM;
}

// The receives hand nothing over once a cancel reached their call: a text cut short by it is no
// response.
int receive(USERINST* port, char* buffer, int* length) {
    int result = port->stxetxEmpfange();
    // A cancel wins over whatever the receive returned, even a complete text.
    if (kest::lib::cancel::stopRequested()) return reportStatus(KESTLIB_CANCELLED);
    if (!handedOver(result)) return reportStatus(result);
    // `length` is both the capacity on entry and the full text length on return; with a null
    // `length`, the text goes only to the global `response`.
    if (length == nullptr) buffer = nullptr;  // no capacity known: nothing can be copied
    int capacity = length != nullptr ? *length : 0;
    return reportStatus(handOver(port, result, buffer, capacity, length));
}

int receiveVB(USERINST* port, char* buffer, int capacity) {
    int result = port->stxetxEmpfange();
    if (kest::lib::cancel::stopRequested()) return reportStatus(KESTLIB_CANCELLED);
    // Unlike receive, a text with a check-byte error (KESTLIB_CHECKSUM) is not handed over here;
    // it and every failure are reported as KESTLIB_TIMEOUT.
    if (result != KESTLIB_OK && result != KESTLIB_NO_FRAME && result != KESTLIB_NO_CHECKSUM)
        return reportStatus(KESTLIB_TIMEOUT);
    return reportStatus(handOver(port, result, buffer, capacity, nullptr));
}

// Only serial and LAN ports carry command bytes; the byte-moving functions refuse the other kinds
// with KESTLIB_WRONG_KIND.
bool movesBytes(PortKind kind) { return kind == PortKind::Serial || kind == PortKind::Lan; }

template <typename Receive>
int requestPath(const char* name, const char* command, int commandLength, Receive&& receiveStep) {
    // An absent name reports KESTLIB_OPEN_FAILED here, while writeCommand reports
    // KESTLIB_INVALID_NAME for the same input.
    if (isAbsentName(name)) return reportStatus(KESTLIB_OPEN_FAILED);
    kest::lib::Slot* slot = lookup(name);
    if (slot == nullptr) return reportStatus(KESTLIB_NOT_OPEN);
    if (!movesBytes(slot->kind)) return reportStatus(KESTLIB_WRONG_KIND);
    // The watch stays alive through the receive step, which runs inside this call.
    Watch watch(slot->instance);
    // A cancel that came before the command went out keeps it from going out.
    if (watch.cancelled()) return reportStatus(KESTLIB_CANCELLED);
    // Clearing before the send keeps bytes from earlier traffic from being read as the answer to
    // this command.
    slot->instance->leerePuffer();
    if (watch.cancelled()) return reportStatus(KESTLIB_CANCELLED);
    unsigned char bcc = 0;
    int sent = slot->instance->stxetxSende(command, commandLength, &bcc);
    if (watch.cancelled()) return reportStatus(KESTLIB_CANCELLED);
    if (sent != KESTLIB_OK) return reportStatus(sent);
    // The receive has reported its own status; reporting what it returned once more leaves the
    // text of the final result: a response without its check byte ends as plain success here.
    return reportStatus(receiveStep(slot->instance));
}

}  // namespace

extern "C" {

KESTLIB_API int openPort(const char* name) {
    return guarded([&] {
        // A failure before any device is tried is recorded here; the transports record theirs.
        kest::lib::recordOpen({}, "");
        if (isAbsentName(name)) {
            kest::lib::recordOpen({KESTLIB_OPEN_BAD_ADDRESS, 0}, "");
            return reportStatus(KESTLIB_INVALID_NAME);
        }
        // A name already in the table is refused before its kind is looked at, and the busy state
        // is recorded under that name.
        if (portTable().find(name) >= 0) {
            kest::lib::recordOpen({KESTLIB_OPEN_BUSY, 0}, name);
            return reportStatus(KESTLIB_OPEN_FAILED);
        }
        PortKind kind = kest::lib::portKind(name);
        if (kind == PortKind::Invalid) {
            kest::lib::recordOpen({KESTLIB_OPEN_BAD_ADDRESS, 0}, name);
            return reportStatus(KESTLIB_INVALID_NAME);
        }
        // RS-485 names are recognised but not opened; the check comes before any allocation.
        if (kind == PortKind::Rs485) return reportStatus(KESTLIB_WRONG_KIND);
        kest::lib::PortTable& table = portTable();
        if (table.openCount >= kest::lib::PortTable::kSlots)
            return reportStatus(KESTLIB_FUNCTION_ERROR);

        USERINST* instance = nullptr;
        // Serial names get COM_PORT and LAN names get TCPIP; any other kind that reaches this
        // point gets USB.
        if (kind == PortKind::Serial)
            instance = new COM_PORT();
        else if (kind == PortKind::Lan)
            instance = new TCPIP();
        else
            instance = new USB();
        // The LAN port numbers below and the device lists use the stored name, not the caller's
        // text.
        kest::lib::storedName(name, kind, instance->name, USERINST::kTextSize);
        if (kind == PortKind::Lan) {
            kest::lib::lan::PortNumbers kept = kest::lib::lan::portsFor(instance->name);
            instance->tcpPort = kept.tcp;
            instance->udpPort = kept.udp;
        }
        // The slot is taken before the device is opened and handed back through remove if opening
        // fails; only an instance that opened is enrolled for cancelling.
        int index = table.openCount++;
        table.slots[index] = kest::lib::Slot{instance, kind};
        if (instance->oeffneAnschluss(name) != KESTLIB_OK) {
            table.remove(index);
            return reportStatus(KESTLIB_OPEN_FAILED);
        }
        kest::lib::cancel::enroll(instance);
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int closePort(const char* name) {
    return guarded([&] {
        kest::lib::PortTable& table = portTable();
        if (table.openCount == 0 || isAbsentName(name)) return reportStatus(KESTLIB_PORT_ERROR);
        // A name beginning with "AL" closes only the port in the last slot, then resets both
        // device lists entirely instead of searching them.
        if (name[0] == 'A' && name[1] == 'L') {
            int last = table.openCount - 1;
            table.slots[last].instance->trenneAnschluss();
            table.remove(last);
            clearDeviceLists();
            return reportStatus(KESTLIB_OK);
        }
        int index = table.find(name);
        if (index < 0) return reportStatus(KESTLIB_NOT_OPEN);
        table.slots[index].instance->trenneAnschluss();
        // The `devs` list is checked before remove, while the instance is still in its slot.
        forgetDevsNaming(table.slots[index].instance);
        table.remove(index);
        return reportStatus(KESTLIB_OK);
    });
}

// Unguarded and without a status report: the slot index, or a negative value for an unknown name.
KESTLIB_API int findPort(const char* name) { return portTable().find(name); }

KESTLIB_API int cancelRequest(const char* name) {
    // No errtxt here: it belongs to the thread making the calls.
    try {
        // KESTLIB_NOT_OPEN when the name is absent or raise finds no port for it.
        if (isAbsentName(name) || !kest::lib::cancel::raise(name)) return KESTLIB_NOT_OPEN;
        return KESTLIB_OK;
    } catch (...) {
        return KESTLIB_FUNCTION_ERROR;
    }
}

KESTLIB_API int request(const char* name, const char* command, int commandLength,
                        char* responseBuffer, int* responseLength) {
    return guarded([&] {
        return requestPath(name, command, commandLength, [&](USERINST* port) {
            return receive(port, responseBuffer, responseLength);
        });
    });
}

KESTLIB_API int requestVB(const char* name, const char* command, int commandLength,
                          char* responseBuffer, int capacity) {
    return guarded([&] {
        return requestPath(name, command, commandLength, [&](USERINST* port) {
            return receiveVB(port, responseBuffer, capacity);
        });
    });
}

KESTLIB_API int writeCommand(const char* name, const char* command, int commandLength) {
    return guarded([&] {
        // Sends without clearing the buffer and without reading an answer; a cancel noticed after
        // the send replaces the send result.
        if (isAbsentName(name)) return reportStatus(KESTLIB_INVALID_NAME);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NOT_OPEN);
        if (!movesBytes(slot->kind)) return reportStatus(KESTLIB_WRONG_KIND);
        Watch watch(slot->instance);
        if (watch.cancelled()) return reportStatus(KESTLIB_CANCELLED);
        unsigned char bcc = 0;
        int sent = slot->instance->stxetxSende(command, commandLength, &bcc);
        return reportStatus(watch.cancelled() ? KESTLIB_CANCELLED : sent);
    });
}

KESTLIB_API int readResponse(const char* name, char* buffer, int* length) {
    return guarded([&] {
        kest::lib::Slot* slot = isAbsentName(name) ? nullptr : lookup(name);
        // Unknown and absent names both report KESTLIB_INVALID_NAME here.
        if (slot == nullptr) return reportStatus(KESTLIB_INVALID_NAME);
        if (!movesBytes(slot->kind)) return reportStatus(KESTLIB_WRONG_KIND);
        Watch watch(slot->instance);
        return receive(slot->instance, buffer, length);
    });
}

KESTLIB_API int readResponseVB(const char* name, char* buffer, int capacity) {
    return guarded([&] {
        kest::lib::Slot* slot = isAbsentName(name) ? nullptr : lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_INVALID_NAME);
        if (!movesBytes(slot->kind)) return reportStatus(KESTLIB_WRONG_KIND);
        Watch watch(slot->instance);
        return receiveVB(slot->instance, buffer, capacity);
    });
}

KESTLIB_API int clearBuffer(const char* name) {
    return guarded([&] {
        // Works on any port kind, USB included; any failure of the clear is reported as
        // KESTLIB_FUNCTION_ERROR.
        kest::lib::Slot* slot = isAbsentName(name) ? nullptr : lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_INVALID_NAME);
        return reportStatus(slot->instance->leerePuffer() == KESTLIB_OK ? KESTLIB_OK
                                                                        : KESTLIB_FUNCTION_ERROR);
    });
}

KESTLIB_API int writeRaw(const char* name, const char* bytes, int count) {
    return guarded([&] {
        kest::lib::Slot* slot = isAbsentName(name) ? nullptr : lookup(name);
        // The status is KESTLIB_OK in every case: an unknown name or a port that moves no bytes
        // writes nothing, and the write's own result is not looked at.
        if (slot != nullptr && movesBytes(slot->kind))
            slot->instance->protokollSchicht_schreibeRohdatenNachBasis(bytes, count);
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int readRaw(const char* name, char* buffer, int count) {
    return guarded([&] {
        if (isAbsentName(name)) return reportStatus(KESTLIB_NULL_POINTER);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NOT_OPEN);
        if (!movesBytes(slot->kind)) return reportStatus(KESTLIB_WRONG_KIND);
        // A null buffer is accepted when nothing is to be read.
        if (buffer == nullptr && count > 0) return reportStatus(KESTLIB_NULL_POINTER);
        Watch watch(slot->instance);
        int result = slot->instance->protokollSchicht_empfangeRohdatenVonBasis(buffer, count);
        return reportStatus(watch.cancelled() ? KESTLIB_CANCELLED : result);
    });
}

KESTLIB_API int setTimeout(const char* name, unsigned int milliseconds) {
    return guarded([&] {
        if (isAbsentName(name)) return reportStatus(KESTLIB_NULL_POINTER);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NO_DEVICE);
        // Any open port kind takes the time-out; setFirstTimeout writes the same field but only
        // for serial, RS-485 and LAN ports.
        slot->instance->timeout = milliseconds;
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int getTimeout(const char* name, unsigned int* milliseconds) {
    return guarded([&] {
        if (isAbsentName(name)) return reportStatus(KESTLIB_NULL_POINTER);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NO_DEVICE);
        if (milliseconds == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
        *milliseconds = slot->instance->timeout;
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int getFirstTimeout(const char* name, unsigned int* milliseconds) {
    // The first time-out is the same value as the time-out.
    return getTimeout(name, milliseconds);
}

KESTLIB_API int setFirstTimeout(const char* name, unsigned int milliseconds) {
    return guarded([&] {
        if (isAbsentName(name)) return reportStatus(KESTLIB_NULL_POINTER);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_INVALID_NAME);
        if (slot->kind != PortKind::Serial && slot->kind != PortKind::Rs485 &&
            slot->kind != PortKind::Lan)
            return reportStatus(KESTLIB_WRONG_KIND);
        slot->instance->timeout = milliseconds;
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int setBaud(const char* name, unsigned int bitsPerSecond) {
    return guarded([&] {
        if (isAbsentName(name)) return reportStatus(KESTLIB_NULL_POINTER);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NO_DEVICE);
        if (slot->kind == PortKind::Lan) {
            // The rate belongs to the module's serial side, set over its command port; the data
            // connection is left as it is.
            slot->instance->baudRate = bitsPerSecond;
            // For 115200 the command port gets the line "set serial baudrate=115200\n". The new
            // rate is already stored, whatever the send reports.
            std::string line = "set serial baudrate=" + std::to_string(bitsPerSecond) + "\n";
            return reportStatus(kest::lib::lan::sendCommandLines(slot->instance->name, {line}));
        }
        if (slot->kind != PortKind::Serial && slot->kind != PortKind::Rs485)
            return reportStatus(KESTLIB_WRONG_KIND);
        // The serial port's own rate change reopens the same device; it fails only there.
        int result = slot->instance->setBaud(bitsPerSecond);
        // Any failure of the serial rate change is reported as kTransportFailed.
        return reportStatus(result == KESTLIB_OK ? KESTLIB_OK : kTransportFailed);
    });
}

KESTLIB_API int getBaud(const char* name, unsigned int* bitsPerSecond) {
    return guarded([&] {
        if (isAbsentName(name)) return reportStatus(KESTLIB_NULL_POINTER);
        kest::lib::Slot* slot = lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NO_DEVICE);
        // Only serial and RS-485 kinds report a rate here; a LAN port's stored rate is not read
        // back.
        if (slot->kind != PortKind::Serial && slot->kind != PortKind::Rs485)
            return reportStatus(KESTLIB_WRONG_KIND);
        if (bitsPerSecond == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
        *bitsPerSecond = slot->instance->baudRate;
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int setProtocol(const char*, char specifier) {
    // The name is not looked at; only specifier 0 is accepted, and anything else reports
    // KESTLIB_NO_FRAME.
    return reportStatus(specifier == 0 ? KESTLIB_OK : KESTLIB_NO_FRAME);
}

KESTLIB_API int getProtocol(const char* name, char* specifier) {
    return guarded([&] {
        kest::lib::Slot* slot = isAbsentName(name) ? nullptr : lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NO_DEVICE);
        if (specifier == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
        *specifier = slot->instance->protocol;
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int getPort(const char* name, unsigned int* port) {
    return guarded([&] {
        kest::lib::Slot* slot = isAbsentName(name) ? nullptr : lookup(name);
        if (slot == nullptr) return reportStatus(KESTLIB_NO_DEVICE);
        if (port == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
        *port = static_cast<unsigned int>(slot->instance->tcpPort);
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int getOpenedDevices(const char** list, int capacity) {
    // Both device lists are reset first, so a failed or empty call leaves no earlier list behind.
    clearDeviceLists();
    if (list == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
    kest::lib::PortTable& table = portTable();
    // The list is terminated before the count check, so an empty table still leaves a
    // null-terminated list.
    list[0] = nullptr;
    if (table.openCount == 0) return reportStatus(KESTLIB_NO_DEVICE);
    int written = 0;
    for (int i = 0; i < table.openCount && written < capacity; ++i) {
        const char* stored = table.slots[i].instance->name;
        list[written] = stored;
        // Each name is followed by a null pointer, so `list` needs `capacity + 1` entries. With
        // three ports open and capacity 2, list[0] and list[1] name the first two ports and
        // list[2] is null.
        list[written + 1] = nullptr;
        // `devs` has 100 entries: at most 99 names and the null pointer behind them.
        if (written < KESTLIB_DEVS_COUNT - 1) {
            devs[written] = stored;
            devs[written + 1] = nullptr;
        }
        ++written;
    }
    return reportStatus(KESTLIB_OK);
}

KESTLIB_API int getOpenedDevicesVB(char* buffer, int capacity) {
    clearDeviceLists();
    if (buffer == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
    if (capacity < 1) return reportStatus(KESTLIB_OVERFLOW);
    buffer[0] = '\0';
    kest::lib::PortTable& table = portTable();
    if (table.openCount == 0) return reportStatus(KESTLIB_NO_DEVICE);
    int length = 0;
    for (int i = 0; i < table.openCount; ++i) {
        const char* stored = table.slots[i].instance->name;
        int n = static_cast<int>(std::strlen(stored));
        // With capacity 10 and ports COM1 and COM3: COM1 needs 0+4+1 = 5 ≤ 9 and fits, while COM3
        // needs 5+4+1 = 10 > 9 and ends the list, which then reads "COM1\r". No name after the
        // first one that does not fit is written.
        if (length + n + 1 > capacity - 1) break;  // name, blank and the terminator must fit
        std::memcpy(buffer + length, stored, static_cast<std::size_t>(n));
        buffer[length + n] = ' ';
        length += n + 1;
        buffer[length] = '\0';
    }
    // The blank after the last name becomes a carriage return; when no name fits, the buffer stays
    // empty and the result is still OK.
    if (length > 0) buffer[length - 1] = '\r';
    return reportStatus(KESTLIB_OK);
}

KESTLIB_API int errTxt(char* buffer) {
    if (buffer == nullptr) return KESTLIB_NULL_POINTER;
    // Copies all KESTLIB_ERRTXT_SIZE bytes, so the buffer must hold that many. This call does not
    // go through reportStatus, so reading the text does not change it.
    std::memcpy(buffer, errtxt, KESTLIB_ERRTXT_SIZE);
    return KESTLIB_OK;
}

KESTLIB_API int setErrTxt(const char* text, int code) {
    // Replaces the text reported for `code`; an absent text changes nothing, but the call still
    // reports OK.
    if (!isAbsentName(text)) kest::lib::replaceStatusText(code, text);
    return reportStatus(KESTLIB_OK);
}

KESTLIB_API int kestlib_version(char* buffer, int size) {
    return kest::lib::copyVersion(buffer, size);
}

// The argument is ignored.
KESTLIB_API int setPort(int) { return KESTLIB_OK; }

}  // extern "C"
