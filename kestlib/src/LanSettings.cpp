/*
 * Keeps the library's LAN settings in one function-local static: the device password and a map of
 * TCP and UDP port numbers keyed by lowercased stored name. devicePassword and portsFor only read,
 * so portsFor never adds a name. keepTcpPort and keepUdpPort go through entry, which adds a
 * default-filled record for a new name until kNamesMax names are held.
 */
#include "LanSettings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace kest::lib::lan {

namespace {

// The default password of ADDP devices.
constexpr char kDefaultPassword[] = "dbps";

struct Settings {
    std::string password = kDefaultPassword;
    std::map<std::string, PortNumbers> ports;
};

Settings& settings() {
    static Settings s;
    return s;
}

// A null name gives the empty key; "Host" and "HOST" both become "host".
std::string key(const char* storedName) {
    std::string k = storedName != nullptr ? storedName : "";
    std::transform(k.begin(), k.end(), k.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

PortNumbers* entry(const char* storedName) {
    auto& ports = settings().ports;
    std::string k = key(storedName);
    auto found = ports.find(k);
    if (found != ports.end()) return &found->second;
    // At kNamesMax names a new name gets null, while names already held still update; ports[k]
    // creates a record holding the defaults 2101 and 2362.
    if (static_cast<int>(ports.size()) >= kNamesMax) return nullptr;
    return &ports[k];
}

// Overwrites the old password before its memory is given back.
void wipe(std::string& text) {
    // Writing through volatile keeps these zeroing stores from being dropped before clear.
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

const std::string& devicePassword() { return settings().password; }

bool setDevicePassword(const char* text) {
    std::size_t n = text != nullptr ? std::strlen(text) : 0;
    // Returns before wipe, so a rejected text leaves the old password in place.
    if (n > static_cast<std::size_t>(kPasswordMax)) return false;
    wipe(settings().password);
    settings().password.assign(text != nullptr ? text : "", n);
    return true;
}

PortNumbers portsFor(const char* storedName) {
    auto& ports = settings().ports;
    auto found = ports.find(key(storedName));
    return found != ports.end() ? found->second : PortNumbers{};
}

bool keepTcpPort(const char* storedName, int port) {
    PortNumbers* p = entry(storedName);
    if (p == nullptr) return false;
    p->tcp = port;
    return true;
}

bool keepUdpPort(const char* storedName, int port) {
    PortNumbers* p = entry(storedName);
    if (p == nullptr) return false;
    p->udp = port;
    return true;
}

}  // namespace kest::lib::lan
