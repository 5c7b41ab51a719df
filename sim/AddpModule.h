// The network module's side of ADDP, without sockets: each datagram in, the reply out, and the
// module's network settings as searches, configurations and reboots change them.
//
// Messages: "DIGI", type and payload length (two bytes each, most significant first), payload.
// Requests 0x0001 search (MAC), 0x0003 static configuration (address, mask, gateway, MAC,
// password), 0x0005 reboot (MAC, password), 0x0007 DHCP configuration (on/off, MAC, password);
// each password is its length (one byte) and its characters. The reply's type is the request's
// plus one, its payload a row of fields: type (one byte), length (one byte), value.
//   search reply: MAC address, IP address, netmask, gateway, DHCP, device name
//   other replies: result flag (0x00 done, 0xFF refused), result text, MAC address
// so that a search reply carries the MAC address at bytes 10 to 15, and a configuration reply
// its result text from byte 13 ("Operation Successful": "Succes" at bytes 23 to 28).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kest::sim {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;
using Ipv4 = std::array<uint8_t, 4>;

namespace addp {
constexpr uint16_t kSearch = 0x0001;
constexpr uint16_t kStaticConfig = 0x0003;
constexpr uint16_t kReboot = 0x0005;
constexpr uint16_t kDhcpConfig = 0x0007;

constexpr uint8_t kFieldMac = 0x01;
constexpr uint8_t kFieldAddress = 0x02;
constexpr uint8_t kFieldMask = 0x03;
constexpr uint8_t kFieldResultText = 0x09;
constexpr uint8_t kFieldResultFlag = 0x0A;
constexpr uint8_t kFieldGateway = 0x0B;
constexpr uint8_t kFieldDeviceName = 0x0D;
constexpr uint8_t kFieldDhcp = 0x10;

constexpr char kDone[] = "Operation Successful";
constexpr char kRefused[] = "Operation Failed";
}  // namespace addp

struct AddpSettings {
    Mac mac{{0x02, 0x4B, 0x53, 0x00, 0x00, 0x01}};  // locally administered
    Ipv4 address{{127, 0, 0, 1}};
    Ipv4 mask{{255, 255, 255, 0}};
    Ipv4 gateway{{0, 0, 0, 0}};
    bool dhcp = false;
    std::string password = "dbps";  // what a message that carries a password must carry
    std::string name = "kestsim";
    unsigned rebootMs = 1000;  // silent after a reboot for this long
};

class AddpModule {
public:
    using Clock = std::chrono::steady_clock;

    explicit AddpModule(AddpSettings settings = AddpSettings()) : m_settings(settings) {}

    // One datagram received at `now`; the reply to send to its sender, or nothing (not ADDP,
    // malformed, for another module, or while silent or rebooting).
    Bytes Handle(const uint8_t* datagram, size_t length, Clock::time_point now);

    // Refuse configurations (answered with the refusal), or answer nothing at all.
    void SetRefuse(bool refuse) { m_refuse = refuse; }
    void SetSilent(bool silent) { m_silent = silent; }
    bool Rebooting(Clock::time_point now) const { return now < m_rebootUntil; }
    // True once after each reboot request: the owner drops its connections.
    bool TakeReboot();

    const AddpSettings& Settings() const { return m_settings; }
    // Every datagram received, oldest first (the last 1000).
    const std::deque<Bytes>& Received() const { return m_received; }
    std::string Describe() const;

private:
    Bytes Reply(uint16_t type, bool done) const;
    bool PasswordMatches(const uint8_t* field, size_t left) const;

    AddpSettings m_settings;
    AddpSettings m_pending;  // applied at the next reboot
    bool m_havePending = false;
    bool m_refuse = false;
    bool m_silent = false;
    bool m_rebootTaken = true;
    Clock::time_point m_rebootUntil{};
    std::deque<Bytes> m_received;
};

}  // namespace kest::sim
