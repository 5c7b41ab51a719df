/*
 * Simulates a network module answering ADDP. Handle logs each datagram, checks the DIGI header and
 * the stated payload length, then dispatches on the request type. Searches report the live
 * settings, while static and DHCP configurations only build pending settings, which a reboot
 * copies into the live ones before a silent period starts. Replies are built from
 * type-length-value fields, and the payload length is patched into the header last.
 */
#include "sim/AddpModule.h"

#include <cstdio>
#include <cstring>

namespace kest::sim {

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kLogLimit = 1000;
constexpr uint8_t kEveryModule[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void Field(Bytes& out, uint8_t type, const uint8_t* value, size_t n) {
    out.push_back(type);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), value, value + n);
}

void Field(Bytes& out, uint8_t type, const std::string& text) {
    Field(out, type, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Bytes Header(uint16_t type) {
    return Bytes{'D', 'I', 'G', 'I', static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                 0,   0};
}

// The length is written after all fields are appended; e.g. the default search reply holds six
// fields of 8+6+6+6+3+9 bytes, so bytes 6 and 7 become 0x00 0x26.
void SetPayloadLength(Bytes& message) {
    size_t n = message.size() - kHeader;
    message[6] = static_cast<uint8_t>(n >> 8);
    message[7] = static_cast<uint8_t>(n);
}

std::string Dotted(const Ipv4& a) {
    char b[20];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return b;
}

}  // namespace

bool AddpModule::TakeReboot() {
    if (m_rebootTaken) return false;
    m_rebootTaken = true;
    return true;
}

bool AddpModule::PasswordMatches(const uint8_t* field, size_t left) const {
    // The first byte is the password length and must fit in what is left; e.g. "dbps" needs at
    // least five bytes: 04, then the four characters.
    if (left < 1 || static_cast<size_t>(field[0]) + 1 > left) return false;
    size_t n = field[0];
    // A message without a password is taken as it comes; one with a password must carry ours.
    return n == 0 || (n == m_settings.password.size() &&
                      std::memcmp(field + 1, m_settings.password.data(), n) == 0);
}

Bytes AddpModule::Reply(uint16_t type, bool done) const {
    Bytes r = Header(static_cast<uint16_t>(type + 1));
    uint8_t flag = done ? 0x00 : 0xFF;
    Field(r, addp::kFieldResultFlag, &flag, 1);
    Field(r, addp::kFieldResultText, done ? addp::kDone : addp::kRefused);
    Field(r, addp::kFieldMac, m_settings.mac.data(), 6);
    SetPayloadLength(r);
    return r;
}

Bytes AddpModule::Handle(const uint8_t* datagram, size_t length, Clock::time_point now) {
    // Every datagram is logged, even those later ignored; dropping the oldest first caps the log
    // at 1000.
    if (m_received.size() >= kLogLimit) m_received.pop_front();
    m_received.emplace_back(datagram, datagram + length);
    if (m_silent || Rebooting(now)) return {};
    if (length < kHeader || std::memcmp(datagram, "DIGI", 4) != 0) return {};
    uint16_t type = static_cast<uint16_t>(datagram[4] << 8 | datagram[5]);
    size_t payload = static_cast<size_t>(datagram[6] << 8 | datagram[7]);
    // A search, with its 6-byte MAC, must therefore arrive as exactly 14 bytes.
    if (payload != length - kHeader) return {};
    const uint8_t* p = datagram + kHeader;
    const uint8_t* mine = m_settings.mac.data();

    switch (type) {
        case addp::kSearch: {
            if (payload != 6 ||
                (std::memcmp(p, kEveryModule, 6) != 0 && std::memcmp(p, mine, 6) != 0))
                return {};
            Bytes r = Header(static_cast<uint16_t>(type + 1));
            Field(r, addp::kFieldMac, mine, 6);
            Field(r, addp::kFieldAddress, m_settings.address.data(), 4);
            Field(r, addp::kFieldMask, m_settings.mask.data(), 4);
            Field(r, addp::kFieldGateway, m_settings.gateway.data(), 4);
            uint8_t dhcp = m_settings.dhcp ? 1 : 0;
            Field(r, addp::kFieldDhcp, &dhcp, 1);
            Field(r, addp::kFieldDeviceName, m_settings.name);
            SetPayloadLength(r);
            return r;
        }
        case addp::kStaticConfig: {
            // Payload layout: address at 0, mask at 4, gateway at 8, MAC at 12 and password from
            // 18, so 19 bytes is the minimum with an empty password.
            if (payload < 19 || std::memcmp(p + 12, mine, 6) != 0) return {};
            bool done = !m_refuse && PasswordMatches(p + 18, payload - 18);
            if (done) {
                // Starts from the live settings, so an earlier pending DHCP change is replaced,
                // and a static address turns DHCP off.
                m_pending = m_settings;
                std::memcpy(m_pending.address.data(), p, 4);
                std::memcpy(m_pending.mask.data(), p + 4, 4);
                std::memcpy(m_pending.gateway.data(), p + 8, 4);
                m_pending.dhcp = false;
                m_havePending = true;
            }
            return Reply(type, done);
        }
        case addp::kReboot: {
            if (payload < 7 || std::memcmp(p, mine, 6) != 0) return {};
            // SetRefuse does not refuse a reboot; only a wrong password gets the refusal.
            if (!PasswordMatches(p + 6, payload - 6)) return Reply(type, false);
            if (m_havePending) m_settings = m_pending;
            m_havePending = false;
            // The reply still goes out because the silence check has already passed. From here
            // Handle answers nothing until the period ends, and TakeReboot yields true once.
            m_rebootUntil = now + std::chrono::milliseconds(m_settings.rebootMs);
            m_rebootTaken = false;
            return Reply(type, true);
        }
        case addp::kDhcpConfig: {
            if (payload < 8 || std::memcmp(p + 1, mine, 6) != 0) return {};
            // Unlike the other requests, this one needs a non-empty password: byte 7 is the
            // password length and must be above zero.
            bool done = !m_refuse && p[7] > 0 && PasswordMatches(p + 7, payload - 7);
            if (done) {
                // Builds on a pending static configuration if there is one, so both take effect at
                // the next reboot.
                m_pending = m_havePending ? m_pending : m_settings;
                m_pending.dhcp = p[0] != 0;
                m_havePending = true;
            }
            return Reply(type, done);
        }
        default:
            return {};
    }
}

std::string AddpModule::Describe() const {
    char b[160];
    const Mac& m = m_settings.mac;
    std::snprintf(b, sizeof b,
                  "mac %02x:%02x:%02x:%02x:%02x:%02x address %s mask %s gateway %s dhcp %s", m[0],
                  m[1], m[2], m[3], m[4], m[5], Dotted(m_settings.address).c_str(),
                  Dotted(m_settings.mask).c_str(), Dotted(m_settings.gateway).c_str(),
                  m_settings.dhcp ? "on" : "off");
    return std::string(b) + (m_refuse ? ", refusing" : "") + (m_silent ? ", silent" : "");
}

}  // namespace kest::sim
