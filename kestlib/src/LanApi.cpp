// The exported LAN functions: module discovery, the device list, device configuration, the
// module's command port and the LAN settings.
#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>

#include "AddressText.h"
#include "ApiGuard.h"
#include "ComName.h"
#include "DeviceConfig.h"
#include "DeviceList.h"
#include "LanSettings.h"
#include "LanTransport.h"
#include "PortTable.h"
#include "StatusTexts.h"
#include "TextCopy.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using kest::lib::guarded;
using kest::lib::isAbsentName;
using kest::lib::PortKind;
using kest::lib::reportStatus;
namespace addp = kest::lib::addp;
namespace lan = kest::lib::lan;

constexpr int kMacTextEnd = 22;  // setMac puts the MAC text's LF here
constexpr int kMacTextMax = 23;  // setMacNew copies at most this many characters of the source
constexpr int kSendTimeDigitsMax = 9;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool holdsList() { return devs[0] != nullptr && devs[0] != KESTLIB_NO_LIST; }

// A working instance for one call; null when it cannot be created.
std::unique_ptr<TCPIP> workingInstance() {
    try {
        return std::make_unique<TCPIP>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Runs a discovery on a working instance into `text` (kDeviceTextSize characters) and `devs`;
// `found` receives the number of modules (-1 when nothing came back). False when no working
// instance could be created.
bool discover(char* text, int* found) {
    std::unique_ptr<TCPIP> working = workingInstance();
    if (!working) return false;
    *found = working->sucheGeraete(text, const_cast<char**>(devs));
    return true;
}

bool validSendTime(const char* text) {
    int n = 0;
    for (; text[n] != '\0'; ++n)
        if (text[n] < '0' || text[n] > '9' || n >= kSendTimeDigitsMax) return false;
    return n > 0;
}

// Keeps a port number for the LAN name `name` with `keep`; then `open` is the port of that
// name that is open now, or null. 0, or the status that refuses the setting.
template <typename Keep>
int keepPortSetting(const char* name, int port, Keep&& keep, USERINST** open) {
    *open = nullptr;
    if (isAbsentName(name)) return KESTLIB_NULL_POINTER;
    if (kest::lib::portKind(name) != PortKind::Lan) return KESTLIB_WRONG_KIND;
    if (port < 1 || port > 65535) return KESTLIB_FUNCTION_ERROR;
    char stored[USERINST::kTextSize];
    kest::lib::storedName(name, PortKind::Lan, stored, sizeof stored);
    if (!keep(stored)) return KESTLIB_FUNCTION_ERROR;
    kest::lib::PortTable& table = kest::lib::portTable();
    int index = table.find(stored);
    if (index >= 0) *open = table.slots[index].instance;
    return KESTLIB_OK;
}

}  // namespace

extern "C" {

KESTLIB_API int showDeviceList(char* text) {
    return guarded([&] {
        if (text == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
        std::vector<char> own(TCPIP::kDeviceTextSize, '\0');
        int found = 0;
        if (!discover(own.data(), &found)) return reportStatus(KESTLIB_FUNCTION_ERROR);
        // The text reads as the first entry; a caller who wants every module reads `devs`.
        kest::lib::copyCut(response, KESTLIB_RESPONSE_SIZE, own.data());
        if (text != deviceList) kest::lib::copyCut(text, TCPIP::kDeviceTextSize, own.data());
        return reportStatus(found > 0 ? KESTLIB_OK : KESTLIB_NO_DEVICE);
    });
}

KESTLIB_API int showDeviceListVB(char* text, int* count) {
    return guarded([&] {
        if (count != nullptr) *count = 0;
        if (text == nullptr || count == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
        std::vector<char> own(TCPIP::kDeviceTextSize, '\0');
        int found = 0;
        if (!discover(own.data(), &found)) return reportStatus(KESTLIB_FUNCTION_ERROR);
        if (found <= 0) return reportStatus(KESTLIB_NO_DEVICE);
        *count = found;
        addp::joinEntries(own.data(), found, text, TCPIP::kDeviceTextSize);
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int setDeviceIP(const char* address, const char* mac, const char* gateway,
                            const char* mask) {
    return guarded([&] {
        if (isAbsentName(address) || isAbsentName(mac)) return reportStatus(KESTLIB_NULL_POINTER);
        if (isAbsentName(gateway)) gateway = nullptr;
        if (isAbsentName(mask)) mask = nullptr;
        // Each exchange on a working instance of its own, on the ADDP port.
        addp::Exchange exchange = [](const addp::Message& message, addp::Message* reply) {
            TCPIP working;
            return lan::udpExchange(working, message, reply);
        };
        addp::Delay delay = [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        return reportStatus(addp::configureDevice(address, mac, gateway, mask,
                                                  lan::devicePassword(), exchange, delay));
    });
}

KESTLIB_API int setIp(char* address, int device) {
    if (address == nullptr) return KESTLIB_NULL_POINTER;
    int result = KESTLIB_OK;
    if (device != 0) {
        char entry[16];
        if (holdsList() && addp::entryAddress(devs, KESTLIB_DEVS_COUNT, device, entry)) {
            if (!isLetter(entry[0])) kest::lib::copyCut(address, sizeof entry, entry);
        } else {
            result = KESTLIB_NO_DEVICE;
        }
    }
    if (!isLetter(address[0])) kest::lib::normaliseAddress(address);
    return result;
}

KESTLIB_API int setMac(char* text, int device) {
    if (text == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
    text[0] = '\0';
    if (isLetter(deviceList[1])) return reportStatus(KESTLIB_BAD_ADDRESS);
    char part[kMacTextEnd + 1];
    if (!addp::entryMacText(deviceList, KESTLIB_DEVICELIST_SIZE, device, part))
        return reportStatus(KESTLIB_NO_DEVICE);
    // The MAC text and its LF end at position 22; positions 1 to 4 are left as they were.
    std::size_t n = std::strlen(part);
    std::memcpy(text + kMacTextEnd + 1 - n, part, n);
    text[kMacTextEnd + 1] = '\0';
    return reportStatus(KESTLIB_OK);
}

KESTLIB_API int setMacNew(char* text, const char* source) {
    if (text == nullptr || source == nullptr) return reportStatus(KESTLIB_NULL_POINTER);
    if (source[0] == '\0') return reportStatus(KESTLIB_BAD_ADDRESS);
    if (source[0] == '\t') {
        std::size_t n = strnlen(source, kMacTextMax + 1);
        for (std::size_t i = 1; i < n; ++i) text[i] = source[i - 1];
    }
    return reportStatus(KESTLIB_OK);
}

KESTLIB_API int set_tcpipTimeout(const char* sendTime, const char* address) {
    try {
        if (isAbsentName(sendTime) || isAbsentName(address)) return KESTLIB_NULL_POINTER;
        // Only a number goes onto the module's command line: nothing else can end the line early.
        if (!validSendTime(sendTime)) return KESTLIB_FUNCTION_ERROR;
        return lan::sendCommandLines(
            address, {"set tcpserial buffered=on\n", "set tcpserial sendcount=1002\n",
                      std::string("set tcpserial sendtime=") + sendTime + "\n"});
    } catch (const std::bad_alloc&) {
        return KESTLIB_FILE_ERROR;
    }
}

KESTLIB_API int setTcpPort(const char* name, int port) {
    return guarded([&] {
        USERINST* open = nullptr;
        int kept = keepPortSetting(
            name, port, [&](const char* stored) { return lan::keepTcpPort(stored, port); }, &open);
        if (kept != KESTLIB_OK) return reportStatus(kept);
        if (open != nullptr) {
            // The connection is made at open: an open port moves to the new port at once.
            open->tcpPort = port;
            open->trenneAnschluss();
            if (open->oeffneAnschluss(open->name) != KESTLIB_OK)
                return reportStatus(KESTLIB_OPEN_FAILED);
        }
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int setUdpPort(const char* name, int port) {
    return guarded([&] {
        USERINST* open = nullptr;
        int kept = keepPortSetting(
            name, port, [&](const char* stored) { return lan::keepUdpPort(stored, port); }, &open);
        if (kept != KESTLIB_OK) return reportStatus(kept);
        if (open != nullptr) open->setUDPPort(port);
        return reportStatus(KESTLIB_OK);
    });
}

KESTLIB_API int setDevicePassword(const char* password) {
    return guarded([&] {
        if (isAbsentName(password)) return reportStatus(KESTLIB_NULL_POINTER);
        return reportStatus(lan::setDevicePassword(password) ? KESTLIB_OK : KESTLIB_OVERFLOW);
    });
}

}  // extern "C"
