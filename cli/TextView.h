// The command line's view of the monitor operations: the status lines the window
// shows go to standard error as lines, the questions get fixed answers (a script
// cannot answer), and errors are kept for the caller's one message.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "monitor/MonitorView.h"
#include "reader/ConsoleSink.h"

namespace kest::cli {

// The parts it shows: the status line (with the progress of a long read), the questions (with
// fixed answers) and the page's settings. No file chooser, inventory page, graph or result page:
// a command names its files and prints its results itself.
class TextView : public monitor::StatusView,
                 public monitor::QuestionView,
                 public monitor::ConfigView {
public:
    // `out` receives the status lines (null: dropped, as with --quiet).
    explicit TextView(std::FILE* out) : m_out(out) {}

    // Progress of a long read, drawn on one line; only when `out` is a terminal.
    void EnableProgress(bool on) { m_progress = on; }
    // Drops every line from now on: the command ends with a message of its own.
    void Mute() { m_out = nullptr; }
    // Told each step of the gauge as a percentage, whatever is drawn (a station's worker).
    void OnProgress(std::function<void(int percent)> listener) {
        m_onProgress = std::move(listener);
    }

    // A line of its own between the status lines (the progress is wiped first); not kept as the
    // status.
    void ShowNote(const std::string& line);

    const std::string& LastError() const { return m_lastError; }
    const std::string& Status() const { return m_status; }

    // StatusView
    void SetMonitorStatus(const std::string& text) override;
    std::string GetMonitorStatus() const override { return m_status; }
    void Repaint() override {}
    void SetMonitorGaugeRange(int range) override { m_gaugeRange = range; }
    void SetMonitorGauge(int value) override { Progress(value); }

    // ConfigView: no page. The configuration a command gives is the one its operation takes,
    // and what the operation shows back is kept only for the page rules that read it again.
    void ShowConfig(const monitor::ConfigPage& page) override { m_page = page; }
    monitor::ConfigPage ReadConfig() const override { return m_page; }

    // QuestionView. A script is never asked: existing files are not overwritten behind its back.
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    // Nor does a script erase a run it was not told to: the command refuses instead.
    monitor::RunAtRiskAnswer AskAboutRunAtRisk(const std::string&, const std::string&) override {
        return monitor::RunAtRiskAnswer::LeaveTag;
    }
    // A warning the command has already given on standard error (once): it goes on, as it
    // always did, without saying it twice.
    bool AcceptWarning(const std::string&, const std::string&) override { return true; }
    void ShowError(const std::string& caption, const std::string& text) override;

private:
    void Progress(int value);
    void EndProgress();

    std::FILE* m_out;
    std::function<void(int)> m_onProgress;
    bool m_progress = false;
    bool m_progressShown = false;
    int m_gaugeRange = 10;
    std::string m_status;
    std::string m_lastError;
    monitor::ConfigPage m_page;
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
