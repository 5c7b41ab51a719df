// What the tests of the monitor operations share: the recording view of
// tests/support writing into a transcript, a console that writes into the same
// transcript and can act when a reader operation begins, and a bench with the
// reader connected to the in-process simulator.
#pragma once

#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ComMapping.h"
#include "tests/support/RecordingView.h"
#include "monitor/Calibration.h"
#include "monitor/ConfigPage.h"
#include "monitor/MonitorControl.h"
#include "monitor/MonitorView.h"
#include "monitor/Sequence.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"

namespace kest::monitor::test {

using kest::reader::ConsoleSink;
using kest::reader::CReader;

using kest::test::FieldName;
using kest::test::RecordingView;

// The reader's console lines in the shared transcript (without their line
// feeds). `onOperation` runs when a tag operation writes its first line,
// before anything is sent: the place to make that operation fail.
class TranscriptConsole : public ConsoleSink {
public:
    explicit TranscriptConsole(std::vector<std::string>& transcript) : m_transcript(transcript) {}

    void Log(const char* line) override {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        m_transcript.push_back(text);
        const bool operation = text.rfind("Tag Read Adr", 0) == 0 ||
                               text.rfind("Tag Write Adr", 0) == 0 ||
                               text.rfind("Tag ICMfg Adr", 0) == 0 || text == "Tag Inventory";
        if (operation) {
            ++operations;
            if (onOperation) onOperation(operations);
        }
    }

    int operations = 0;
    std::function<void(int operation)> onOperation;

private:
    std::vector<std::string>& m_transcript;
};

// The operations as the window runs them: the page's settings are taken when the button is
// pressed, normalised for a start, as typed otherwise.
inline Outcome StartFromPage(MonitorSession& s) {
    return StartMonitor(s, ReadNormalisedConfig(s.view, s.state));
}
inline Outcome StopFromPage(MonitorSession& s) { return StopMonitor(s, ReadTypedConfig(s.view)); }
inline Outcome StatusFromPage(MonitorSession& s) { return GetMonitorStatus(s).outcome; }
inline Outcome CalibrateFromPage(MonitorSession& s) {
    return RunCalibration(s, ReadTypedConfig(s.view));
}

// 2024-01-31 14:25:02 UTC, a fixed "now" for start dates.
inline constexpr std::time_t kFixedNow = 1706711102;

// The reader on COM3, connected to a fresh simulated tag (QRC reader, 22 C,
// frozen clock). Waits are recorded, not slept.
class SimBench : public ::testing::Test {
protected:
    static constexpr unsigned kSimPort = 3;
    // Far below the product's 6000 ms: the vanishing reader costs ten time-outs.
    static constexpr unsigned kShortTimeoutMs = 300;

    kest::test::ComMapping com;

    void SetUp() override {
        com.MapAllAway();
        std::string error;
        const kest::Status started = sim.Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(kSimPort, sim.DevicePath());
        reader.SetRequestTimeout(kShortTimeoutMs);
        reader.SetDelayFunction([this](unsigned ms) { RecordWait(ms); });
        ASSERT_TRUE(reader.Scan(kSimPort));
        sim.ClearCommandLog();
        transcript.clear();
        console.operations = 0;
    }

    void TearDown() override {
        console.onOperation = nullptr;
        reader.Disconnect();
        closePort(("COM" + std::to_string(kSimPort)).c_str());
        sim.Stop();
    }

    void RecordWait(unsigned ms) {
        waits.push_back(ms);
        view.Note("[wait] " + std::to_string(ms) + " ms");
        if (onWait) onWait(ms);
    }

    MonitorSession Session(bool connected = true) {
        return MonitorSession{reader,
                              image,
                              state,
                              view,
                              connected,
                              [this](unsigned ms) { RecordWait(ms); },
                              [] { return kFixedNow; }};
    }

    // The page as the person leaves it before pressing a button.
    void FillPage(const std::array<std::string, kConfigFieldCount>& fields, bool touch,
                  bool temperature, LogMode mode) {
        view.fields = fields;
        view.touchSensors = touch;
        view.temperature = temperature;
        view.logMode = mode;
    }

    void Sim(const std::string& command) {
        const std::string answer = sim.Control(command);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << command << " -> " << answer;
    }

    // The commands the simulator received since the last clear.
    std::vector<std::string> Commands() const { return sim.CommandLog(); }

    // Fails the n-th tag operation from now on: every one of its ten tries is
    // answered with NAK (`vanish`: the reader disappears instead).
    void FailOperation(int n, bool vanish = false) {
        console.operations = 0;
        console.onOperation = [this, n, vanish](int operation) {
            if (operation != n) return;
            if (vanish)
                sim.Stop();
            else
                sim.Control("fault nak " + std::to_string(CReader::kMaxTries));
        };
    }

    std::string Transcript() const {
        std::string all;
        for (const std::string& line : transcript) all += line + "\n";
        return all;
    }

    kest::sim::Simulator sim;
    std::vector<std::string> transcript;
    TranscriptConsole console{transcript};
    CReader reader{&console};
    TagMemoryImage image;
    MonitorState state;
    RecordingView view{&transcript};
    std::vector<unsigned> waits;
    std::function<void(unsigned)> onWait;
};

// The text a block write sends for `word`, bytes least significant first.
inline std::string WriteCommand(int block, std::uint32_t word) {
    char text[32];
    std::snprintf(text, sizeof text, "5C10%02Xn%02X%02X%02X%02X", block, word & 0xFF,
                  (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24);
    return text;
}

inline std::string IcMfgCommandText(int argument) {
    char text[16];
    std::snprintf(text, sizeof text, "6C1E00A0%04X", argument);
    return text;
}

// Compares the transcript, under a heading, with the file of record in
// docs/transcripts/, or rewrites that file when KEST_UPDATE_TRANSCRIPTS is set.
void ExpectTranscriptOfRecord(const std::string& name, const std::string& title,
                              const std::string& transcript);

}  // namespace kest::monitor::test
