/*
 * Builds the ADDP datagrams the library sends (a search, a static address setting, a reboot, a
 * DHCP setting) and checks the datagrams that come back. Every message starts with an eight-byte
 * header: the four magic bytes, then the message type and the payload length, each as two bytes
 * with the high byte first. answers decides whether a received datagram replies to a given
 * request, and configAccepted reads the result text of a reply to a configuration.
 */
#include "AddpMessages.h"

#include <cstring>

namespace kest::lib::addp {

namespace {

constexpr std::uint8_t kMagic[4] = {'D', 'I', 'G', 'I'};

Message header(std::uint16_t type, std::size_t payload) {
    // Both fields are written high byte first, so a payload of 19 becomes the bytes 0x00 and 0x13.
    return Message{kMagic[0],
                   kMagic[1],
                   kMagic[2],
                   kMagic[3],
                   static_cast<std::uint8_t>(type >> 8),
                   static_cast<std::uint8_t>(type & 0xFF),
                   static_cast<std::uint8_t>(payload >> 8),
                   static_cast<std::uint8_t>(payload & 0xFF)};
}

void append(Message& m, const std::uint8_t* bytes, std::size_t n) {
    m.insert(m.end(), bytes, bytes + n);
}

std::uint16_t typeOf(const std::uint8_t* message) {
    return static_cast<std::uint16_t>(message[4] << 8 | message[5]);
}

bool isRequestType(std::uint16_t type) {
    return type == kSearch || type == kStaticConfig || type == kReboot || type == kDhcpConfig;
}

// How much of a reply to this request the library reads.
std::size_t bytesRead(std::uint16_t requestType) {
    // A reply only has to be long enough for the fields read from it: the MAC of a search reply,
    // or the result of a static configuration reply; any other reply needs only the header.
    switch (requestType) {
        case kSearch:
            return kReplyMacAt + 6;
        case kStaticConfig:
            return kReplyResultAt + 6;
        default:
            return kHeaderSize;
    }
}

}  // namespace

Message searchMessage(const Mac mac) {
    Message m = header(kSearch, 6);
    append(m, mac, 6);
    return m;
}

Message staticConfigMessage(const std::uint8_t address[4], const std::uint8_t mask[4],
                            const std::uint8_t gateway[4], const Mac mac) {
    Message m = header(kStaticConfig, 19);
    append(m, address, 4);
    append(m, mask, 4);
    append(m, gateway, 4);
    append(m, mac, 6);
    m.push_back(0);  // no password
    return m;
}

Message rebootMessage(const Mac mac) {
    Message m = header(kReboot, 7);
    append(m, mac, 6);
    m.push_back(0);  // no password
    return m;
}

Message dhcpConfigMessage(const Mac mac, const std::string& password) {
    // The password is cut to 255 bytes so its length fits the single length byte. The payload is
    // then 8 + n bytes, so a 4-character password gives 12.
    std::size_t n = password.size() > 255 ? 255 : password.size();
    Message m = header(kDhcpConfig, 1 + 6 + 1 + n);
    m.push_back(1);  // DHCP on
    append(m, mac, 6);
    m.push_back(static_cast<std::uint8_t>(n));
    append(m, reinterpret_cast<const std::uint8_t*>(password.data()), n);
    return m;
}

bool answers(const Message& request, const std::uint8_t* datagram, std::size_t length) {
    if (request.size() < kHeaderSize || datagram == nullptr || length < kHeaderSize) return false;
    if (std::memcmp(datagram, kMagic, sizeof kMagic) != 0) return false;
    // A request type here means the datagram is a request, such as the search itself or another
    // host's request, and not an answer.
    if (isRequestType(typeOf(datagram))) return false;
    std::uint16_t requestType = typeOf(request.data());
    if (length < bytesRead(requestType)) return false;
    // A search sent to one MAC accepts only replies from that MAC. A search to kEveryModule
    // accepts a reply from any module.
    if (requestType == kSearch && request.size() >= kHeaderSize + 6) {
        const std::uint8_t* asked = request.data() + kHeaderSize;
        if (std::memcmp(asked, kEveryModule, 6) != 0 &&
            std::memcmp(datagram + kReplyMacAt, asked, 6) != 0)
            return false;
    }
    return true;
}

bool configAccepted(const std::uint8_t* reply, std::size_t length) {
    // sizeof counts the terminator of kResultSuccess, so n covers only its characters.
    constexpr std::size_t n = sizeof kResultSuccess - 1;
    return reply != nullptr && length >= kReplyResultAt + n &&
           std::memcmp(reply + kReplyResultAt, kResultSuccess, n) == 0;
}

}  // namespace kest::lib::addp
