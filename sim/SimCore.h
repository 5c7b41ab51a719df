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
    // A control line as typed ("ident" keeps its spacing) and its blank-separated words, the
    // command's name first.
    struct ControlLine {
        const std::string& text;
        std::vector<std::string> words;
    };
    // One row of the control commands: a line whose first word is `name` (any case) and that
    // has minWords to maxWords words, the name included, goes to `handle`, which reads the
    // rest. Any other line is an unknown command. `synopsis` is how "help" lists the row.
    struct ControlCommand {
        const char* name;
        size_t minWords;
        size_t maxWords;
        const char* synopsis;
        std::string (SimCore::*handle)(const ControlLine&);
    };
    static const ControlCommand kControlCommands[];

    std::string Advance(const ControlLine& line);
    std::string Time(const ControlLine& line);
    std::string Touch(const ControlLine& line);
    std::string Field(const ControlLine& line);
    std::string Fault(const ControlLine& line);
    std::string Battery(const ControlLine& line);
    std::string Temp(const ControlLine& line);
    std::string Profile(const ControlLine& line);
    std::string Dump(const ControlLine& line);
    std::string Peek(const ControlLine& line);
    std::string Poke(const ControlLine& line);
    std::string Ident(const ControlLine& line);
    std::string Model(const ControlLine& line);
    std::string Preset(const ControlLine& line);
    std::string TagNew(const ControlLine& line);
    std::string Status(const ControlLine& line);
    std::string Help(const ControlLine& line);

    link::Fault NextFault();
    // A new tag in the state of `preset`, with the UID of the one it replaces.
    void LoadPreset(TagPreset preset);
    // A UID of this tag family that differs from the present tag's.
    uint64_t DrawUid();

    Options m_options;
    Tag m_tag;
    Reader m_reader;
    link::FrameDecoder m_decoder;
    std::deque<std::pair<link::Fault, unsigned>> m_faults;
    unsigned m_fieldOffAfter = 0;  // commands still answered before the field goes off; 0 = none
    double m_faultRate = 0.0;
    unsigned m_faultSeed = 1;
    std::mt19937 m_faultRng;
    std::map<link::Fault, unsigned> m_randomCounts;
    std::mt19937 m_uidRng;
    std::deque<std::string> m_log;
    uint64_t m_frames = 0;
};

}  // namespace kest::sim
