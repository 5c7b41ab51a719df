// In-process simulated reader with a TMX7450 tag in its field, served on a
// pseudo-terminal from a background thread.
//
// Typical use in a test:
//
//   kest::sim::Simulator sim;                       // QRC reader, fresh tag, frozen clock
//   ASSERT_TRUE(sim.Start());
//   setenv("KESTLIB_COM3", sim.DevicePath().c_str(), 1);
//   ... talk to COM3 through KestLib ...
//   sim.Control("advance 90");                    // 90 simulated minutes pass at once
//   sim.Control("fault silence 2");               // next two answers are swallowed
//   uint32_t status = sim.ReadBlock(0x10);
//   sim.Stop();                                   // also done by the destructor
//
// The text commands of Control() are the ones the kestsim program reads from
// its standard input; sim/README.md lists them with their answers.
//
// Thread safety: every public member may be called from any thread while the
// server thread runs; they all take the simulator's one lock.
#pragma once

#include "base/Expected.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kest::sim {

enum class ReaderModel { QRA, QRB, QRC };

enum class TagPreset {
    Fresh,   // stopped, nothing logged, sensors uncalibrated (readings saturated)
    Logged,  // stopped after a finished run: configuration, start date, touches and samples in
             // MONDAT
};

struct Options {
    ReaderModel model = ReaderModel::QRC;
    TagPreset preset = TagPreset::Fresh;

    // Simulated seconds per real second. 0 freezes the tag clock: it then
    // moves only through Advance() or the "advance" command, which is what
    // tests want. The kestsim program defaults to 1.
    double speed = 0.0;

    // Demo scenario: slowly warming temperature with a spike above 35 °C
    // from 95 to 125 minutes after each start, and a touch of X from
    // minute 12 to 14 and of Y from minute 40 to 41 after each start.
    // Without it the temperature is constant (see `temperature`) and only
    // the control commands touch the sensors.
    bool demo = false;
    double temperature = 22.0;  // °C, used when demo is off

    // Link realism, all off by default so tests run fast.
    unsigned bitRate = 0;    // pace answers at 10 bits per byte; 0 = as fast as possible
    unsigned commandMs = 0;  // reader processing time per command
    unsigned blockMs = 0;    // air time per block read or written

    // Random link faults: each answer is spoiled with this probability (0 to 1), the kind
    // drawn from all fault kinds alike. The same seed gives the same faults for the same
    // answers. Faults queued by the "fault" command come first.
    double faultRate = 0.0;
    unsigned faultSeed = 1;
    // Seed of the UIDs the "tag new" command draws: the same seed gives the same tags in the
    // same order. A generator of its own, so that swapping tags leaves the faults as they were.
    unsigned uidSeed = 1;
};

// Parses "QRA"/"QRB"/"QRC" and "fresh"/"logged" (case-insensitive); false
// when the text names none of them.
bool ParseReaderModel(const std::string& text, ReaderModel* out);
bool ParseTagPreset(const std::string& text, TagPreset* out);

class SimCore;

class Simulator {
public:
    explicit Simulator(Options options = Options());
    ~Simulator();  // stops the server thread if it runs
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pseudo-terminal and starts serving it, or says why not (the
    // terminal could not be created, or the simulator already runs).
    Status Start();

    // Stops serving, joins the thread and closes the terminal. Safe to call
    // twice or without Start().
    void Stop();

    bool IsRunning() const;

    // The slave side of the pseudo-terminal, e.g. "/dev/pts/7"; empty before
    // Start(). Stays valid (openable) until Stop(), also while the host has
    // it closed.
    std::string DevicePath() const;

    // Runs one control command ("advance 30", "touch x", "fault nak 3",
    // "dump", ...) and returns its answer text. Answers begin with "ok" or
    // "error:"; "dump" answers with the memory, 8 words per line. Works
    // before Start() as well.
    std::string Control(const std::string& command);

    // Direct access to the tag memory (block 0x00..0xFF). Writing bypasses
    // the tag's own rules (e.g. the read-only UID bank).
    uint32_t ReadBlock(unsigned block) const;
    void WriteBlock(unsigned block, uint32_t word);
    std::array<uint32_t, 256> Memory() const;

    // Simulated tag clock in seconds: 0 for a fresh tag; the logged preset
    // starts just under eight hours in. Never goes back.
    int64_t NowSeconds() const;
    // Moves the tag clock forward, running every logging and touch event on
    // the way (same as the "advance" command).
    void AdvanceSeconds(int64_t seconds);
    void AdvanceMinutes(int64_t minutes) { AdvanceSeconds(minutes * 60); }

    // The command texts received in well-formed frames, oldest first (at
    // most the last 10000). Lets tests check exactly what a host sent.
    std::vector<std::string> CommandLog() const;
    void ClearCommandLog();

    // Number of frames answered (or deliberately left unanswered by an
    // injected fault) since Start().
    uint64_t FramesServed() const;

    // Bytes a host sent over another transport (the network module's TCP data port) go to the
    // reader as those from the terminal do; returns the reader's answer bytes. *workMs (optional)
    // receives the processing and air time to wait before sending them.
    std::string FeedHostBytes(const std::string& bytes, unsigned* workMs = nullptr);

    // The core, for tests that feed frames as bytes without a terminal.
    SimCore& Core();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kest::sim
