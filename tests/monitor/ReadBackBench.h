// A bench for the result operations: the in-process simulator on a pseudo-terminal,
// reached through KestLib by a connected CReader as COM3, recording views, a fixed clock,
// and a scratch folder for the dump and the saved reports.
#pragma once

#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/RecordingView.h"
#include "ScopedTimeZone.h"
#include "monitor/model/Registers.h"
#include "monitor/ResultsOperations.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"

namespace kest::test {

using kest::monitor::EncodeAreaWord;
using kest::monitor::EncodeCapacitanceLimitWord;
using kest::monitor::EncodeExtSenseFlagsWord;
using kest::monitor::EncodeTemperatureLimitWord;
using kest::monitor::EncodeTimerWord;
using kest::monitor::ExtSenseFields;
using kest::monitor::kDefaultNormalisationWord;
using kest::monitor::MonitorState;
namespace IcMfg = kest::monitor::IcMfg;
using kest::monitor::TagMemoryImage;
using kest::reader::CReader;

// 31.12.2009 23:59:59 in the test zone.
inline constexpr std::time_t kFixedNow = 1262300399;
// 14.07.2009 10:00 in the test zone (summer time), as minutes since 1970.
inline constexpr std::uint32_t kStartDate = 1247558400 / 60;

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReadBackBench : public ::testing::Test {
protected:
    static constexpr unsigned kPort = 3;

    // Options of the simulator; a test may change them before calling StartBench().
    kest::sim::Options simOptions;

    void SetUp() override {
        char pattern[] = "/tmp/kest-results-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        results.dumpPath = folder + "/MemoryDump.txt";
        com.MapAllAway();
    }

    // Starts the simulator and connects the reader to it.
    void StartBench(unsigned requestTimeoutMs = 1000) {
        sim = std::make_unique<kest::sim::Simulator>(simOptions);
        std::string error;
        const kest::Status started = sim->Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(kPort, sim->DevicePath());
        reader.SetRequestTimeout(requestTimeoutMs);
        reader.SetDelayFunction([](unsigned) {});
        ASSERT_TRUE(reader.Scan(kPort));
        sim->ClearCommandLog();
    }

    void TearDown() override {
        reader.Disconnect();
        closePort(("COM" + std::to_string(kPort)).c_str());
        if (sim) sim->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void Sim(const std::string& command) {
        const std::string answer = sim->Control(command);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << command << " -> " << answer;
    }

    // Calibrated sensors, default limits and normalisation, as a start leaves them.
    void CalibratedSensors() {
        sim->WriteBlock(
            0x1A, (1u << 30) | (1u << 22) | (14u << 16) | (1u << 14) | (20u << 8) | (1u << 6));
        sim->WriteBlock(0x1B, (1968u << 16) | 2148u);
        sim->WriteBlock(0x16, EncodeCapacitanceLimitWord(3648, 0));
        sim->WriteBlock(0x17, EncodeCapacitanceLimitWord(4095, 468));
        sim->WriteBlock(0x18, kDefaultNormalisationWord);
        sim->WriteBlock(0x19, kDefaultNormalisationWord);
    }

    // The registers a start writes (limits 30 and 10 C), the start date, and the start
    // command through the reader.
    void Start(bool outband, const ExtSenseFields& flags, int startup, int interval,
               int alarmCount) {
        CalibratedSensors();
        sim->WriteBlock(0x12, EncodeTemperatureLimitWord(140, 100, 0).value());
        sim->WriteBlock(0x14, EncodeAreaWord(10, alarmCount, 0, 0xFA));
        sim->WriteBlock(0x15, EncodeTimerWord(startup, interval));
        sim->WriteBlock(0x11, EncodeExtSenseFlagsWord(flags, 0));
        sim->WriteBlock(0xFF, kStartDate);
        std::string out;
        ASSERT_TRUE(reader
                        .IcMfgCommand(out, IcMfg::kCommandCode,
                                      static_cast<std::uint16_t>(IcMfg::StartArgument(outband)))
                        .Ok());
    }

    void Stop(bool outband) {
        std::string out;
        ASSERT_TRUE(reader
                        .IcMfgCommand(out, IcMfg::kCommandCode,
                                      static_cast<std::uint16_t>(IcMfg::StopArgument(outband)))
                        .Ok());
    }

    // Outband from minute 2 at interval 1 (limits 30 and 10 C), through one wrap of the
    // interval index: samples above the high limit at the start, a touch of X at minute 40,
    // and below the low limit at minutes 256 to 260 (indices 254, 255, 0, 1, 2).
    void OutbandRunAcrossTheWrap() {
        ExtSenseFields flags;
        flags.temperatureOn = flags.xOn = flags.yOn = flags.interruptMode = true;
        flags.xDifferential = true;  // Y single ended
        flags.interruptTimer = 10;
        Sim("temp 35");  // above 30: kept
        Start(true, flags, 2, 1, 20);
        Sim("advance 330s");
        Sim("temp 20");  // inside the limits: dropped
        Sim("advance 2070s");
        Sim("touch x");  // minute 40
        Sim("advance 12930s");
        Sim("temp 5");
        Sim("advance 300s");
        Sim("temp 20");
        Sim("advance 570s");
        Stop(true);
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    const ScopedTimeZone zone;
    ComMapping com;
    std::string folder;
    std::unique_ptr<kest::sim::Simulator> sim;
    CReader reader{nullptr};
    TagMemoryImage image;
    MonitorState state;
    RecordingView view;
    RecordingResultsView resultsView;
    kest::monitor::MonitorSession session{
        reader, image, state, view, true, [](unsigned) {}, [] { return kFixedNow; }};
    kest::monitor::ResultsSession results{session, resultsView};
};

}  // namespace kest::test
