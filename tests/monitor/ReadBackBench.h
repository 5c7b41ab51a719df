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
#include "monitor/ResultsOperations.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"

namespace kest::test {

using kest::monitor::MonitorState;
using kest::monitor::TagMemoryImage;
using kest::reader::CReader;

// 31.12.2009 23:59:59 in the test zone.
inline constexpr std::time_t kFixedNow = 1262300399;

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
        ASSERT_TRUE(sim->Start(&error)) << error;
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
