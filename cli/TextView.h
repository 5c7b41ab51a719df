// The command line's view of the monitor operations: the status lines the window
// shows go to standard error as lines, the questions get fixed answers (a script
// cannot answer), and errors are kept for the caller's one message.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/ResultsView.h"
#include "reader/ConsoleSink.h"

namespace kest::cli {

class TextView : public monitor::MonitorView, public monitor::ResultsView {
public:
    // `out` receives the status lines (null: dropped, as with --quiet).
    explicit TextView(std::FILE* out) : m_out(out) {}

    // Progress of a long read, drawn on one line; only when `out` is a terminal.
    void EnableProgress(bool on) { m_progress = on; }

    const std::string& LastError() const { return m_lastError; }
    const std::string& Status() const { return m_status; }

    // MonitorView
    void SetMonitorStatus(const std::string& text) override;
    std::string GetMonitorStatus() const override { return m_status; }
    void Repaint() override {}
    void SetMonitorGaugeRange(int range) override { m_gaugeRange = range; }
    void SetMonitorGauge(int value) override { Progress(value); }
    std::string GetFieldText(monitor::ConfigField field) const override;
    void SetFieldText(monitor::ConfigField field, const std::string& text) override;
    void SetFieldEditable(monitor::ConfigField, bool) override {}
    bool IsTouchSensorsChecked() const override { return m_touch; }
    void SetTouchSensorsChecked(bool checked) override { m_touch = checked; }
    bool IsTemperatureChecked() const override { return m_temperature; }
    void SetTemperatureChecked(bool checked) override { m_temperature = checked; }
    monitor::LogMode GetLogMode() const override { return m_mode; }
    void SetLogMode(monitor::LogMode mode) override { m_mode = mode; }
    void SetInventoryText(monitor::InventoryField field, const std::string& text) override;
    void SetInventoryIcon(monitor::InventoryIcon) override {}
    void SetInventoryGaugeRange(int) override {}
    void SetInventoryGauge(int) override {}
    void ClearGraph() override {}
    // A script is never asked: existing files are not overwritten behind its back.
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void ShowError(const std::string& caption, const std::string& text) override;
    std::optional<std::string> ChooseFileToSave(const monitor::FileRequest&) override {
        return std::nullopt;
    }
    // The file named on the command line stands for the person's choice.
    std::optional<std::string> ChooseFileToOpen(const monitor::FileRequest&) override {
        return openPath;
    }

    // ResultsView: the report and graph stay in the operations' data; only status shows.
    void SetResultsGaugeRange(int) override {}
    void SetResultsGauge(int) override {}
    void SetReportText(const std::string&) override {}
    void SetGraphStartDate(const std::string&) override {}
    void AddGraphCurve(const monitor::GraphCurve&) override {}
    void SetTouchStartDate(const std::string&) override {}
    void ShowTouchSensor(monitor::TouchSensor, const monitor::TouchIndicator&) override {}

    std::string inventory[3];
    std::optional<std::string> openPath;

private:
    void Progress(int value);
    void EndProgress();

    std::FILE* m_out;
    bool m_progress = false;
    bool m_progressShown = false;
    int m_gaugeRange = 10;
    std::string m_status;
    std::string m_lastError;
    std::string m_fields[monitor::kConfigFieldCount];
    bool m_touch = false;
    bool m_temperature = false;
    monitor::LogMode m_mode = monitor::LogMode::Continuous;
};

// The reader's traffic lines ("TX >> ...", "RX << ...") on a stream, for --trace.
class StreamSink : public reader::ConsoleSink {
public:
    explicit StreamSink(std::FILE* out) : m_out(out) {}
    void Log(const char* line) override {
        std::fputs(line, m_out);
        std::fflush(m_out);
    }

private:
    std::FILE* m_out;
};

}  // namespace kest::cli
