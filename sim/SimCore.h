// The simulator without a terminal: bytes from the host in, bytes to the
// host out. Owns the tag, the reader, the frame decoder and the injected
// faults. Not thread-safe: Simulator serialises all calls.
#pragma once

#include "sim/Link.h"
#include "sim/Reader.h"
#include "sim/Simulator.h"
#include "sim/Tag.h"

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kest::sim {

class SimCore {
public:
    explicit SimCore(const Options& options);
    ~SimCore();

    // Feeds bytes received from the host; returns the bytes to send back.
    // *workMs (optional) receives the reader's processing and air time for
    // the commands answered, which the server waits before sending.
    std::string Feed(const std::string& bytes, unsigned* workMs = nullptr);

    // One control command; see sim/README.md.
    std::string Control(const std::string& command);

    Tag& GetTag() { return m_tag; }
    const Tag& GetTag() const { return m_tag; }
    Reader& GetReader() { return m_reader; }

    const std::deque<std::string>& CommandLog() const { return m_log; }
    void ClearCommandLog() { m_log.clear(); }
    uint64_t FramesServed() const { return m_frames; }

    // Drops a half-received frame (the host closed the terminal).
    void ResetLink() { m_decoder.Reset(); }

    // Queues a link fault for the next `count` answers.
    void InjectFault(link::Fault fault, unsigned count);

    // Random faults from now on: each answer spoiled with probability `rate` (0 switches
    // them off), drawn from a generator started with `seed`.
    void SetRandomFaults(double rate, unsigned seed);
    // How many answers the random mode has spoiled since it was last set, by kind.
    const std::map<link::Fault, unsigned>& RandomFaultCounts() const { return m_randomCounts; }

private:
    std::string Dump() const;
    link::Fault NextFault();
    void LoadPreset(TagPreset preset);

    Options m_options;
    Tag m_tag;
    Reader m_reader;
    link::FrameDecoder m_decoder;
    std::deque<std::pair<link::Fault, unsigned>> m_faults;
    double m_faultRate = 0.0;
    unsigned m_faultSeed = 1;
    std::mt19937 m_faultRng;
    std::map<link::Fault, unsigned> m_randomCounts;
    std::deque<std::string> m_log;
    uint64_t m_frames = 0;
};

}  // namespace kest::sim
