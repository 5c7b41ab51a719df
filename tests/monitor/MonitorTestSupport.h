// What the tests of the monitor operations share: a view that records what a
// person would see, a console that writes into the same transcript and can
// act when a reader operation begins, and a bench with the reader connected to
// the in-process simulator.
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
#include "monitor/MonitorView.h"
#include "monitor/Sequence.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"

namespace kest::monitor::test {

using kest::reader::ConsoleSink;
using kest::reader::CReader;

inline const char* FieldName(ConfigField field) {
    static const char* const kNames[] = {"StartupTime", "LogInterval", "LimitHigh",
                                         "LimitLow",    "Average",     "AlarmCount"};
    return kNames[static_cast<int>(field)];
}

inline const char* FieldName(InventoryField field) {
    static const char* const kNames[] = {"Uid", "Afi", "Dsfid"};
    return kNames[static_cast<int>(field)];
}

// Everything a person would see, in order, as lines of text shared with the
// console: status texts ("status: ..."; "(shown)" when the view was made to
// repaint right after), gauge values and the sequence's waits. Field texts,
// check boxes and dialogs are kept as state and records.
class RecordingView : public MonitorView {
public:
    explicit RecordingView(std::vector<std::string>& transcript) : m_transcript(transcript) {
        editable.fill(true);
    }

    void SetMonitorStatus(const std::string& text) override {
        status = text;
        statuses.push_back(text);
        m_transcript.push_back("[page] status: " + text);
        m_lastWasStatus = true;
    }
    std::string GetMonitorStatus() const override { return status; }
    void Repaint() override {
        ++repaints;
        if (m_lastWasStatus) m_transcript.back() += "  (shown)";
        m_lastWasStatus = false;
    }
    void SetMonitorGaugeRange(int range) override {
        gaugeRange = range;
        Note("[page] gauge range " + std::to_string(range));
    }
    void SetMonitorGauge(int value) override {
        gauge = value;
        gauges.push_back(value);
        Note("[page] gauge " + std::to_string(value));
    }

    std::string GetFieldText(ConfigField field) const override {
        return fields[static_cast<int>(field)];
    }
    void SetFieldText(ConfigField field, const std::string& text) override {
        fields[static_cast<int>(field)] = text;
    }
    void SetFieldEditable(ConfigField field, bool on) override {
        editable[static_cast<int>(field)] = on;
    }

    bool IsTouchSensorsChecked() const override { return touchSensors; }
    void SetTouchSensorsChecked(bool checked) override { touchSensors = checked; }
    bool IsTemperatureChecked() const override { return temperature; }
    void SetTemperatureChecked(bool checked) override { temperature = checked; }
    LogMode GetLogMode() const override { return logMode; }
    void SetLogMode(LogMode mode) override { logMode = mode; }

    void SetInventoryText(InventoryField field, const std::string& text) override {
        inventory[static_cast<int>(field)] = text;
        Note(std::string("[inventory] ") + FieldName(field) + ": \"" + text + "\"");
    }
    void SetInventoryIcon(InventoryIcon icon) override {
        inventoryIcon = icon;
        static const char* const kIcons[] = {"search", "found", "fail"};
        Note(std::string("[inventory] icon ") + kIcons[static_cast<int>(icon)]);
    }
    void SetInventoryGaugeRange(int range) override {
        inventoryGaugeRange = range;
        Note("[inventory] gauge range " + std::to_string(range));
    }
    void SetInventoryGauge(int value) override {
        inventoryGauge = value;
        Note("[inventory] gauge " + std::to_string(value));
    }

    void ClearGraph() override {
        ++graphClears;
        Note("[graph] cleared");
    }

    bool AskYesNo(const std::string& caption, const std::string& text) override {
        questions.push_back({caption, text});
        return answerYes;
    }
    void ShowError(const std::string& caption, const std::string& text) override {
        errors.push_back({caption, text});
    }
    std::optional<std::string> ChooseFileToSave(const FileRequest& request) override {
        saveRequests.push_back(request);
        return chosenFile;
    }
    std::optional<std::string> ChooseFileToOpen(const FileRequest& request) override {
        openRequests.push_back(request);
        return chosenFile;
    }

    // A line of the sequence's own (a wait), kept in order with the rest.
    void Note(const std::string& line) {
        m_transcript.push_back(line);
        m_lastWasStatus = false;
    }

    std::string status;
    std::vector<std::string> statuses;
    int repaints = 0;
    int gauge = -1;
    int gaugeRange = -1;
    std::vector<int> gauges;
    std::array<std::string, kConfigFieldCount> fields{};
    std::array<bool, kConfigFieldCount> editable{};
    bool touchSensors = true;
    bool temperature = false;
    LogMode logMode = LogMode::Continuous;
    std::array<std::string, 3> inventory{};
    InventoryIcon inventoryIcon = InventoryIcon::Search;
    int inventoryGauge = -1;
    int inventoryGaugeRange = -1;
    int graphClears = 0;

    struct Message {
        std::string caption;
        std::string text;
    };
    bool answerYes = true;
    std::optional<std::string> chosenFile;
    std::vector<Message> questions;
    std::vector<Message> errors;
    std::vector<FileRequest> saveRequests;
    std::vector<FileRequest> openRequests;

private:
    std::vector<std::string>& m_transcript;
    bool m_lastWasStatus = false;
};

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
        ASSERT_TRUE(sim.Start(&error)) << error;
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
    RecordingView view{transcript};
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
