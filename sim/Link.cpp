/*
 * Implements the STX/ETX framing. FrameDecoder is a byte-at-a-time state machine that keeps the
 * partial frame in m_buf and its position in m_state, so a frame split across Feed calls is still
 * decoded. Frame and AckFrame build answers whose check byte is the XOR of every byte before it.
 * Corrupt damages such a built answer to simulate link faults, and one name table serves both
 * ParseFault and FaultName.
 */
#include "sim/Link.h"

namespace kest::sim {
namespace link {

void FrameDecoder::Reset() {
    m_state = State::Idle;
    m_buf.clear();
}

void FrameDecoder::Feed(const char* data, size_t n, std::vector<Received>& out) {
    for (size_t i = 0; i < n; ++i) {
        char c = data[i];
        switch (m_state) {
            case State::Idle:
                if (c == kStx) {
                    m_buf.clear();
                    m_state = State::Data;
                }
                break;
            case State::Data:
                if (c == kStx) {
                    m_buf.clear();
                } else if (c == kEtx) {
                    m_state = State::Check;
                } else if (m_buf.size() >= kMaxCommand) {
                    m_buf.clear();
                    m_state = State::Overlong;
                    out.push_back({false, std::string()});
                } else {
                    m_buf.push_back(c);
                }
                break;
            case State::Check: {
                // The expected byte covers STX and ETX as well, matching Frame. For text "A"
                // (0x41) that is 0x02 ^ 0x41 ^ 0x03 = 0x40.
                uint8_t expect = static_cast<uint8_t>(kStx ^ Xor(m_buf) ^ kEtx);
                bool ok = static_cast<uint8_t>(c) == expect;
                // Any byte after ETX is taken as the check byte, even an STX. A failed check
                // reports an empty text.
                out.push_back({ok, ok ? m_buf : std::string()});
                m_buf.clear();
                m_state = State::Idle;
                break;
            }
            case State::Overlong:
                // Skip the rest of the oversized frame up to its end.
                if (c == kStx) {
                    // An STX inside the skipped frame begins a fresh frame, as it does in Data.
                    m_buf.clear();
                    m_state = State::Data;
                } else if (c == kEtx) {
                    m_state = State::Idle;
                }
                break;
        }
    }
}

uint8_t Xor(const std::string& bytes) {
    uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<uint8_t>(c);
    return x;
}

std::string Frame(const std::string& text) {
    std::string f;
    f.reserve(text.size() + 3);
    f.push_back(kStx);
    f += text;
    f.push_back(kEtx);
    // Xor(f) runs over STX, text and ETX: every byte before the check byte.
    f.push_back(static_cast<char>(Xor(f)));
    return f;
}

std::string AckFrame(const std::string& text) {
    std::string f(1, kAck);
    f.push_back(kStx);
    f += text;
    f.push_back(kEtx);
    // Here the check byte also covers the leading ACK.
    f.push_back(static_cast<char>(Xor(f)));
    return f;
}

namespace {
struct FaultNameRow {
    Fault fault;
    const char* name;
};
const FaultNameRow kFaultNames[] = {
    {Fault::Silence, "silence"}, {Fault::Nak, "nak"},         {Fault::BadBcc, "badbcc"},
    {Fault::NoBcc, "nobcc"},     {Fault::Garbage, "garbage"}, {Fault::Cut, "cut"},
    {Fault::NoTag, "notag"},     {Fault::None, "none"},
};
}  // namespace

bool ParseFault(const std::string& name, Fault* out) {
    for (const auto& row : kFaultNames)
        if (name == row.name) {
            *out = row.fault;
            return true;
        }
    return false;
}

const char* FaultName(Fault f) {
    for (const auto& row : kFaultNames)
        if (row.fault == f) return row.name;
    return "none";
}

std::string Corrupt(const std::string& answer, Fault f) {
    // Treats an answer as framed when it has at least 4 bytes and ETX is second to last, as Frame
    // builds it. A bare one-byte NAK is not framed and passes BadBcc, NoBcc and Cut unchanged.
    bool framed = answer.size() >= 4 && answer[answer.size() - 2] == kEtx;
    switch (f) {
        case Fault::None:
        case Fault::NoTag:
            return answer;
        case Fault::Silence:
            return std::string();
        case Fault::Nak:
            return std::string(1, kNak);
        case Fault::Garbage:
            return "GARBAGE?";
        case Fault::BadBcc:
            if (!framed) return answer;
            // XOR with a nonzero constant always changes the check byte, so the host's check
            // fails.
            return answer.substr(0, answer.size() - 1) + static_cast<char>(answer.back() ^ 0x5A);
        case Fault::NoBcc:
            if (!framed) return answer;
            return answer.substr(0, answer.size() - 1);
        case Fault::Cut:
            // Half of the frame: the head with part of the data, no ETX.
            if (!framed) return answer;
            // For any framed answer of 4 or more bytes, size/2 ends before the ETX at size-2. For
            // example, a 10-byte answer keeps bytes 0..4 and loses its ETX.
            return answer.substr(0, answer.size() / 2);
    }
    return answer;
}

}  // namespace link
}  // namespace kest::sim
