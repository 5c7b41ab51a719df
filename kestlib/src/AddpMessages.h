// The ADDP messages the library sends to network modules, and what it reads from their replies.
// Every message: "DIGI", the type and the payload length (two bytes each, most significant
// first), the payload. Addresses and MAC addresses go one byte per octet, first octet first.
#pragma once

#include "NetSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::lib::addp {

using Message = std::vector<std::uint8_t>;
using Mac = std::uint8_t[6];

constexpr int kPort = 2362;
constexpr net::Ipv4 kGroup{{224, 0, 5, 128}};
constexpr std::size_t kHeaderSize = 8;

constexpr std::uint16_t kSearch = 0x0001;
constexpr std::uint16_t kStaticConfig = 0x0003;
constexpr std::uint16_t kReboot = 0x0005;
constexpr std::uint16_t kDhcpConfig = 0x0007;

// The MAC address a search sends to ask every module.
constexpr std::uint8_t kEveryModule[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Where a reply carries what the library reads: the module's MAC address in a search reply, and
// the first six letters of the result text ("Succes") in a configuration reply.
constexpr std::size_t kReplyMacAt = 10;
constexpr std::size_t kReplyResultAt = 23;
constexpr char kResultSuccess[] = "Succes";

Message searchMessage(const Mac mac);
Message staticConfigMessage(const std::uint8_t address[4], const std::uint8_t mask[4],
                            const std::uint8_t gateway[4], const Mac mac);
Message rebootMessage(const Mac mac);
// The password goes out as its length (one byte, at most 255 characters are sent) and its bytes.
Message dhcpConfigMessage(const Mac mac, const std::string& password);

// True when `datagram` may be the reply to `request`: an ADDP message that is not itself one of
// the requests the library sends (its own looped-back search, another host's), long enough for
// the bytes the library reads from a reply of this kind, and, for a search naming one module,
// carrying that module's MAC address.
bool answers(const Message& request, const std::uint8_t* datagram, std::size_t length);

// Bytes 23 to 28 of a configuration reply read "Succes".
bool configAccepted(const std::uint8_t* reply, std::size_t length);

}  // namespace kest::lib::addp
