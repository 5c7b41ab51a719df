// Recording stand-ins for the main window in the monitor operations' tests: the "Tag
// Inventory" and "Sensor Monitor" pages with the file questions (RecordingView), and the
// three result pages (RecordingResultsView). What a person would see in order (status texts,
// "(shown)" when the view was made to repaint right after, gauges, inventory texts, graph
// resets) goes into a transcript that the console may share; the page's settings, the
// dialogs and the result pages are kept as state and records. The file chooser and the
// Yes/No question answer from a script. Header-only: the targets that use it link monitor/.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "monitor/MonitorView.h"
#include "monitor/ResultsView.h"

namespace kest::test {

using kest::monitor::ConfigField;
using kest::monitor::InventoryField;

inline const char* FieldName(ConfigField field) {
    static const char* const kNames[] = {"StartupTime", "LogInterval", "LimitHigh",
                                         "LimitLow",    "Average",     "AlarmCount"};
    return kNames[static_cast<int>(field)];
}

inline const char* FieldName(InventoryField field) {
    static const char* const kNames[] = {"Uid", "Afi", "Dsfid"};
    return kNames[static_cast<int>(field)];
}

// The six field texts, indexed by position or by field.
struct FieldTexts : std::array<std::string, kest::monitor::kConfigFieldCount> {
    using Texts = std::array<std::string, kest::monitor::kConfigFieldCount>;
    FieldTexts() = default;
    FieldTexts(const Texts& texts) : Texts(texts) {}  // NOLINT: as the page's array
    FieldTexts(std::initializer_list<std::string> texts) : Texts{} {
        std::copy(texts.begin(), texts.end(), begin());
    }
    using Texts::operator[];
    std::string& operator[](ConfigField field) { return at(static_cast<int>(field)); }
    const std::string& operator[](ConfigField field) const { return at(static_cast<int>(field)); }
};

class RecordingView : public kest::monitor::MonitorView {
public:
    using LogMode = kest::monitor::LogMode;
    using FileRequest = kest::monitor::FileRequest;
    using InventoryIcon = kest::monitor::InventoryIcon;

    // Without a transcript of its own the view keeps one.
    explicit RecordingView(std::vector<std::string>* transcript = nullptr)
        : m_transcript(transcript != nullptr ? transcript : &m_ownTranscript) {
        editable.fill(true);
    }
    RecordingView(const RecordingView&) = delete;
    RecordingView& operator=(const RecordingView&) = delete;

    // Forgets what was shown and asked, keeps the transcript it writes to.
    void Reset() {
        status.clear();
        statuses.clear();
        repaints = 0;
        gauge = gaugeRange = -1;
        gauges.clear();
        fields = FieldTexts{};
        editable.fill(true);
        touchSensors = true;
        temperature = false;
        logMode = LogMode::Continuous;
        configShows = 0;
        inventory = {};
        inventoryIcon = InventoryIcon::Search;
        inventoryGauge = inventoryGaugeRange = -1;
        graphClears = 0;
        answerYes = true;
        chosenFile.reset();
        questions.clear();
        riskAnswer = kest::monitor::RunAtRiskAnswer::LeaveTag;
        riskQuestions.clear();
        acceptWarnings = true;
        warnings.clear();
        errors.clear();
        saveRequests.clear();
        openRequests.clear();
    }

    void SetMonitorStatus(const std::string& text) override {
        status = text;
        statuses.push_back(text);
        m_transcript->push_back("[page] status: " + text);
        m_lastWasStatus = true;
    }
    std::string GetMonitorStatus() const override { return status; }
    void Repaint() override {
        ++repaints;
        if (m_lastWasStatus) m_transcript->back() += "  (shown)";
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

    void ShowConfig(const kest::monitor::ConfigPage& page) override {
        ++configShows;
        fields = page.text;
        editable = page.editable;
        touchSensors = page.touchSensors;
        temperature = page.temperature;
        logMode = page.mode;
    }
    kest::monitor::ConfigPage ReadConfig() const override {
        kest::monitor::ConfigPage page;
        page.text = fields;
        page.editable = editable;
        page.touchSensors = touchSensors;
        page.temperature = temperature;
        page.mode = logMode;
        return page;
    }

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
        if (onClearGraph) onClearGraph();
        Note("[graph] cleared");
    }

    bool AskYesNo(const std::string& caption, const std::string& text) override {
        questions.push_back({caption, text});
        return answerYes;
    }
    kest::monitor::RunAtRiskAnswer AskAboutRunAtRisk(const std::string& caption,
                                                     const std::string& text) override {
        riskQuestions.push_back({caption, text});
        return riskAnswer;
    }
    bool AcceptWarning(const std::string& caption, const std::string& text) override {
        warnings.push_back({caption, text});
        return acceptWarnings;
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
        m_transcript->push_back(line);
        m_lastWasStatus = false;
    }

    struct Message {
        std::string caption;
        std::string text;
        std::string Line() const { return caption + "|" + text; }
    };
    static std::vector<std::string> Lines(const std::vector<Message>& messages) {
        std::vector<std::string> lines;
        for (const Message& m : messages) lines.push_back(m.Line());
        return lines;
    }

    std::string status;
    std::vector<std::string> statuses;  // every text set on the status line
    int repaints = 0;
    int gauge = -1;
    int gaugeRange = -1;
    std::vector<int> gauges;
    FieldTexts fields{};
    std::array<bool, kest::monitor::kConfigFieldCount> editable{};
    bool touchSensors = true;
    bool temperature = false;
    LogMode logMode = LogMode::Continuous;
    int configShows = 0;                 // how often the page's settings were shown
    std::function<void()> onClearGraph;  // the results view's own part of the clear
    std::array<std::string, 3> inventory{};
    InventoryIcon inventoryIcon = InventoryIcon::Search;
    int inventoryGauge = -1;
    int inventoryGaugeRange = -1;
    int graphClears = 0;

    bool answerYes = true;
    std::optional<std::string> chosenFile;  // nothing: the person cancels
    std::vector<Message> questions;
    // The question about a run an erase would lose; a person who closes it leaves the tag.
    kest::monitor::RunAtRiskAnswer riskAnswer = kest::monitor::RunAtRiskAnswer::LeaveTag;
    std::vector<Message> riskQuestions;
    bool acceptWarnings = true;
    std::vector<Message> warnings;  // the warnings put to the person to accept
    std::vector<Message> errors;
    std::vector<FileRequest> saveRequests;
    std::vector<FileRequest> openRequests;

private:
    std::vector<std::string> m_ownTranscript;
    std::vector<std::string>* m_transcript;
    bool m_lastWasStatus = false;
};

class RecordingResultsView : public kest::monitor::ResultsView {
public:
    std::vector<std::string> reportHistory;  // every text set on the report field
    std::string report;
    int gauge = -1;
    int gaugeRange = -1;
    std::string graphStartDate;
    std::vector<kest::monitor::GraphCurve> curves;  // added since the last ClearGraph
    std::string touchStartDate;
    kest::monitor::TouchIndicator x, y;
    int touchUpdates = 0;

    void SetResultsGaugeRange(int range) override { gaugeRange = range; }
    void SetResultsGauge(int value) override { gauge = value; }
    void SetReportText(const std::string& latin1) override {
        report = latin1;
        reportHistory.push_back(latin1);
    }
    void SetGraphStartDate(const std::string& text) override { graphStartDate = text; }
    void AddGraphCurve(const kest::monitor::GraphCurve& curve) override { curves.push_back(curve); }
    void SetTouchStartDate(const std::string& text) override { touchStartDate = text; }
    void ShowTouchSensor(kest::monitor::TouchSensor sensor,
                         const kest::monitor::TouchIndicator& indicator) override {
        (sensor == kest::monitor::TouchSensor::X ? x : y) = indicator;
        ++touchUpdates;
    }
};

}  // namespace kest::test
