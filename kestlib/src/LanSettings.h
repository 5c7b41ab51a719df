// The library's LAN settings: the device password of the DHCP configuration, and the TCP and UDP
// ports kept for LAN port names.
#pragma once

#include <string>

namespace kest::lib::lan {

constexpr int kDefaultTcpPort = 2101;
constexpr int kDefaultUdpPort = 2362;
constexpr int kPasswordMax = 64;
constexpr int kNamesMax = 100;

// The password the DHCP configuration message carries; the ADDP default until it is replaced.
// It is only ever put into that message.
const std::string& devicePassword();
// Replaces it (0 to kPasswordMax characters); false, and nothing changed, for a longer text.
bool setDevicePassword(const char* text);

struct PortNumbers {
    int tcp = kDefaultTcpPort;
    int udp = kDefaultUdpPort;
};

// The ports kept for the LAN port stored under `storedName` (any case); the defaults when none.
PortNumbers portsFor(const char* storedName);
// Keeps a TCP or a UDP port for that name; false when kNamesMax other names already have some.
bool keepTcpPort(const char* storedName, int port);
bool keepUdpPort(const char* storedName, int port);

}  // namespace kest::lib::lan
