// Host-side helpers for the simulator tests: framing as the host library
// does it, and reading answers as the program does.
#pragma once

#include "sim/Link.h"
#include "sim/SimCore.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kest::test {

inline std::string HostFrame(const std::string& cmd) { return kest::sim::link::Frame(cmd); }

// What the host library would hand over for a well-formed answer: "A"+text
// for an ACK frame, "N" for a NAK. Anything else comes back as "?" + bytes.
inline std::string Unframe(const std::string& bytes) {
    using namespace kest::sim::link;
    if (bytes.size() == 1 && bytes[0] == kNak) return "N";
    if (bytes.size() >= 4 && bytes[0] == kAck && bytes[1] == kStx &&
        bytes[bytes.size() - 2] == kEtx &&
        uint8_t(bytes.back()) == Xor(bytes.substr(0, bytes.size() - 1)))
        return "A" + bytes.substr(2, bytes.size() - 4);
    return "?" + bytes;
}

inline std::string Ask(kest::sim::SimCore& core, const std::string& cmd) {
    return Unframe(core.Feed(HostFrame(cmd)));
}

inline std::string WriteCmd(unsigned block, uint32_t w) {
    char b[32];
    std::snprintf(b, sizeof b, "5C10%02Xn%02X%02X%02X%02X", block, w & 0xFF, (w >> 8) & 0xFF,
                  (w >> 16) & 0xFF, w >> 24);
    return b;
}

inline std::string ReadCmd(unsigned first, unsigned count) {
    char b[16];
    std::snprintf(b, sizeof b, "4C12%02X%02Xn", first, count - 1);
    return b;
}

inline std::string IcMfgCmd(unsigned arg) {
    char b[16];
    std::snprintf(b, sizeof b, "6C1E00A0%04X", arg);
    return b;
}

// Words of a read answer "A4C120y" + 8 hex digits per block, LSB first.
inline std::vector<uint32_t> BlockWords(const std::string& answer) {
    std::vector<uint32_t> w;
    for (size_t p = 7; p + 8 <= answer.size(); p += 8) {
        uint32_t v = 0;
        for (int byte = 3; byte >= 0; --byte)
            v = (v << 8) | uint32_t(std::stoul(answer.substr(p + 2 * byte, 2), nullptr, 16));
        w.push_back(v);
    }
    return w;
}

}  // namespace kest::test
