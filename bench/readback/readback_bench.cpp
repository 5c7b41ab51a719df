// Reading a whole tag (UID, MONREG, USER and the full MONDAT) through CReader and KestLib
// from the simulator paced like a real link: 230400 bit/s (10 bits per byte), 5 ms of
// reader processing per command and 1 ms of air time per block. Reports the read's time
// against what the link itself needs in the same run: every byte of every request and
// answer on the wire, plus the simulator's delays. A ratio near 1 means the program and
// the library add next to nothing to the link's own time.
#include <benchmark/benchmark.h>

#include <kestlib/KestLib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reader/CReader.h"
#include "sim/Simulator.h"

using kest::reader::CReader;

namespace {

constexpr unsigned kPort = 42;
constexpr unsigned kBitRate = 230400;
constexpr unsigned kCommandMs = 5;
constexpr unsigned kBlockMs = 1;

struct Bank {
    std::uint8_t first;
    int count;
};
// The standard layout (U = 0xFA): UID, MONREG, USER 0xFC-0xFF, MONDAT 0x1C-0xFB.
constexpr Bank kBanks[] = {{0x00, 16}, {0x10, 12}, {0xFC, 4}, {0x1C, 224}};

// Seconds the link needs for the exchanges of one read: the request frame (STX, command,
// ETX, check byte) and the answer frame (ACK, STX, "4C120y", 8 digits per block, ETX,
// check byte), 10 bits per byte, plus the reader's time per command and per block.
// With `requests` false only the answers count: the simulator paces what it sends, while
// the pseudo-terminal delivers the host's requests at once.
double LinkSeconds(const std::vector<std::string>& commands, bool requests = true) {
    double seconds = 0;
    for (const std::string& c : commands) {
        const int blocks = std::stoi(c.substr(6, 2), nullptr, 16) + 1;
        const double bytes = (requests ? 3.0 + c.size() : 0.0) + (4.0 + 6.0 + 8.0 * blocks);
        seconds += bytes * 10.0 / kBitRate + (kCommandMs + kBlockMs * blocks) / 1000.0;
    }
    return seconds;
}

void BM_FullTagRead(benchmark::State& state) {
    kest::sim::Options options;
    options.preset = kest::sim::TagPreset::Logged;
    options.bitRate = kBitRate;
    options.commandMs = kCommandMs;
    options.blockMs = kBlockMs;
    kest::sim::Simulator sim(options);
    if (const kest::Status started = sim.Start(); !started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    const std::string name = "KESTLIB_COM" + std::to_string(kPort);
    ::setenv(name.c_str(), sim.DevicePath().c_str(), 1);
    CReader reader(nullptr);
    reader.SetDelayFunction([](unsigned) {});
    if (!reader.Scan(kPort)) {
        state.SkipWithError("the simulated reader did not answer");
        return;
    }

    std::vector<std::uint32_t> words(256);
    double readSeconds = 0, linkSeconds = 0, pacedSeconds = 0;
    for (auto _ : state) {
        sim.ClearCommandLog();
        const auto begin = std::chrono::steady_clock::now();
        bool ok = true;
        for (const Bank& bank : kBanks)
            ok = ok && reader.ReadBlocks(words.data(), bank.first, bank.count).Ok();
        readSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!ok) {
            state.SkipWithError("a bank read failed");
            break;
        }
        const std::vector<std::string> commands = sim.CommandLog();
        linkSeconds += LinkSeconds(commands);
        pacedSeconds += LinkSeconds(commands, false);
        benchmark::DoNotOptimize(words.data());
    }
    reader.Disconnect();
    closePort(("COM" + std::to_string(kPort)).c_str());
    sim.Stop();
    ::unsetenv(name.c_str());

    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readSeconds / n * 1000.0;
    state.counters["link_ms"] = linkSeconds / n * 1000.0;
    state.counters["ratio"] = linkSeconds > 0 ? readSeconds / linkSeconds : 0;
    // Against the answers and delays alone: what the program and library add on top.
    state.counters["ratio_paced"] = pacedSeconds > 0 ? readSeconds / pacedSeconds : 0;
}

BENCHMARK(BM_FullTagRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
