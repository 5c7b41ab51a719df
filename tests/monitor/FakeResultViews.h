// Recording stand-ins for the main window in the result operations' tests: the "Sensor
// Monitor" page and file questions (MonitorView) and the three result pages
// (ResultsView). Every text shown is kept in order; the file chooser and the Yes/No
// question answer from a script.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/MonitorView.h"
#include "monitor/ResultsView.h"

namespace kest::test {

// FakeMonitorView keeps what each setter receives in a public member, and the matching getter
// returns it, so an operation that writes a field or the status and reads it back sees its own
// value.
class FakeMonitorView : public kest::monitor::MonitorView {
public:
    using ConfigField = kest::monitor::ConfigField;

    // ---- what the operation showed ----
    std::vector<std::string> statusHistory;  // every text set on the status line
    // Holds only the latest status text; statusHistory keeps every one in order.
    std::string status;
    // Both gauge members start at -1, so a test can tell a gauge that was never set from one set
    // to 0.
    int gauge = -1;
    int gaugeRange = -1;
    // Fields never set are absent from the map and read back as an empty string in GetFieldText.
    std::map<ConfigField, std::string> fields;
    bool touchSensors = true;
    bool temperature = false;
    kest::monitor::LogMode logMode = kest::monitor::LogMode::Continuous;
    int repaints = 0;
    int graphClears = 0;
    std::vector<kest::monitor::FileRequest> saveRequests;
    std::vector<std::string> questions;  // caption + "|" + text
    std::vector<std::string> errors;     // caption + "|" + text

    // ---- scripted answers ----
    std::optional<std::string> chosenPath;  // nothing: the person cancels
    // Returned by every AskYesNo call; each question is still recorded in questions first.
    bool answerYes = true;

    void SetMonitorStatus(const std::string& text) override {
        status = text;
        statusHistory.push_back(text);
    }
    std::string GetMonitorStatus() const override { return status; }
    void Repaint() override { ++repaints; }
    void SetMonitorGaugeRange(int range) override { gaugeRange = range; }
    void SetMonitorGauge(int value) override { gauge = value; }
    std::string GetFieldText(ConfigField field) const override {
        const auto it = fields.find(field);
        return it == fields.end() ? std::string() : it->second;
    }
    void SetFieldText(ConfigField field, const std::string& text) override { fields[field] = text; }
    // Editable flags and the inventory setters below are accepted and dropped, so nothing about
    // them can be checked through this view.
    void SetFieldEditable(ConfigField, bool) override {}
    bool IsTouchSensorsChecked() const override { return touchSensors; }
    void SetTouchSensorsChecked(bool checked) override { touchSensors = checked; }
    bool IsTemperatureChecked() const override { return temperature; }
    void SetTemperatureChecked(bool checked) override { temperature = checked; }
    kest::monitor::LogMode GetLogMode() const override { return logMode; }
    void SetLogMode(kest::monitor::LogMode mode) override { logMode = mode; }
    void SetInventoryText(kest::monitor::InventoryField, const std::string&) override {}
    void SetInventoryIcon(kest::monitor::InventoryIcon) override {}
    void SetInventoryGaugeRange(int) override {}
    void SetInventoryGauge(int) override {}
    void ClearGraph() override { ++graphClears; }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        questions.push_back(caption + "|" + text);
        return answerYes;
    }
    void ShowError(const std::string& caption, const std::string& text) override {
        errors.push_back(caption + "|" + text);
    }
    // The request is recorded before the scripted answer is returned, so a test can check what was
    // offered even when chosenPath is empty and the choice counts as cancelled.
    std::optional<std::string> ChooseFileToSave(
        const kest::monitor::FileRequest& request) override {
        saveRequests.push_back(request);
        return chosenPath;
    }
    // The open chooser always answers as cancelled and records nothing.
    std::optional<std::string> ChooseFileToOpen(const kest::monitor::FileRequest&) override {
        return std::nullopt;
    }
};

// FakeResultsView records the result pages the same way: the report keeps its latest text plus a
// history, graph curves accumulate, and each touch sensor keeps its latest indicator.
class FakeResultsView : public kest::monitor::ResultsView {
public:
    std::vector<std::string> reportHistory;  // every text set on the report field
    std::string report;
    int gauge = -1;
    int gaugeRange = -1;
    std::string graphStartDate;
    std::vector<kest::monitor::GraphCurve> curves;  // added since the last ClearGraph
    std::string touchStartDate;
    // The latest indicator shown for each sensor, overwritten on each ShowTouchSensor call.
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
    // Any sensor value other than X is stored in y; touchUpdates counts calls for both sensors.
    void ShowTouchSensor(kest::monitor::TouchSensor sensor,
                         const kest::monitor::TouchIndicator& indicator) override {
        (sensor == kest::monitor::TouchSensor::X ? x : y) = indicator;
        ++touchUpdates;
    }
};

}  // namespace kest::test
