// The reader's end of the STX/ETX link: splits the host's byte stream into
// commands and frames the answers. Bounded: a frame that grows past
// kMaxCommand bytes is dropped and answered with NAK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::sim {
namespace link {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kSyn = 0x16;

// The host's frame buffer holds 1000 bytes; allow a little more, then cut.
constexpr size_t kMaxCommand = 1024;

struct Received {
    bool valid;        // false: wrong check byte or too long; answer NAK
    std::string text;  // the command bytes (valid frames only)
};

class FrameDecoder {
public:
    // Takes any bytes; appends every frame completed by them to `out`.
    // Bytes outside a frame are ignored; an STX inside a frame starts over
    // (the host gave up on the previous one).
    void Feed(const char* data, size_t n, std::vector<Received>& out);
    void Reset();
    bool InFrame() const { return m_state != State::Idle; }

private:
    enum class State { Idle, Data, Check, Overlong };
    State m_state = State::Idle;
    std::string m_buf;
};

// XOR of all bytes.
uint8_t Xor(const std::string& bytes);
// STX text ETX BCC, the BCC covering every byte before it.
std::string Frame(const std::string& text);
// ACK STX text ETX BCC: an acknowledged answer (the host sees "A" + text).
std::string AckFrame(const std::string& text);

enum class Fault { None, Silence, Nak, BadBcc, NoBcc, Garbage, Cut, NoTag };

// The kinds a random fault is drawn from, in a fixed order (the draw depends on it).
constexpr Fault kRandomFaultKinds[] = {Fault::Silence, Fault::Nak, Fault::BadBcc, Fault::NoBcc,
                                       Fault::Garbage, Fault::Cut, Fault::NoTag};

// "none" names Fault::None: queued, it lets answers through untouched, so that a
// fault queued behind it hits a later answer.
bool ParseFault(const std::string& name, Fault* out);
const char* FaultName(Fault f);

// Applies a link fault to the bytes of one answer (NoTag is not a link fault
// and leaves the bytes alone). Faults that need a frame leave a bare NAK as it is.
std::string Corrupt(const std::string& answer, Fault f);

}  // namespace link
}  // namespace kest::sim
