// The window's views as an operation on the worker sees them: what it shows goes to the
// window's thread in order and is not waited for; what it asks (questions, file choices, the
// page's settings) waits for the window's answer. Once the operation is cancelled a question
// is not put: it gets the answer that leaves the tag alone.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/OperationWorker.h"
#include "monitor/MonitorView.h"
#include "monitor/ResultsView.h"

namespace kest::ui {

// Told, on the window's thread, of each step an operation shows: a one-line text it puts on the
// status line, the report page or a start-date field ("Reading MONDAT Bank...").
using StepListener = std::function<void(const std::string& step)>;

class WorkerMonitorView : public monitor::MonitorView {
public:
    // `target`: the window's own view, called on the window's thread only.
    WorkerMonitorView(OperationWorker& worker, monitor::MonitorView& target)
        : m_worker(worker), m_target(target) {}

    void SetMonitorStatus(const std::string& text) override;
    std::string GetMonitorStatus() const override;
    // The window repaints on its own: the operation no longer holds its thread.
    void Repaint() override {}
    void SetMonitorGaugeRange(int range) override;
    void SetMonitorGauge(int value) override;

    void ShowConfig(const monitor::ConfigPage& page) override;
    monitor::ConfigPage ReadConfig() const override;

    void SetInventoryText(monitor::InventoryField field, const std::string& text) override;
    void SetInventoryIcon(monitor::InventoryIcon icon) override;
    void SetInventoryGaugeRange(int range) override;
    void SetInventoryGauge(int value) override;

    void ClearGraph() override;

    bool AskYesNo(const std::string& caption, const std::string& text) override;
    monitor::RunAtRiskAnswer AskAboutRunAtRisk(const std::string& caption,
                                               const std::string& text) override;
    bool AcceptWarning(const std::string& caption, const std::string& text) override;
    void ShowError(const std::string& caption, const std::string& text) override;

    std::optional<std::string> ChooseFileToSave(const monitor::FileRequest& request) override;
    std::optional<std::string> ChooseFileToOpen(const monitor::FileRequest& request) override;

    void SetStepListener(StepListener listener) {
        m_step = std::make_shared<StepListener>(std::move(listener));
    }

private:
    OperationWorker& m_worker;
    monitor::MonitorView& m_target;
    std::shared_ptr<StepListener> m_step = std::make_shared<StepListener>();
};

class WorkerResultsView : public monitor::ResultsView {
public:
    WorkerResultsView(OperationWorker& worker, monitor::ResultsView& target)
        : m_worker(worker), m_target(target) {}

    void SetResultsGaugeRange(int range) override;
    void SetResultsGauge(int value) override;
    void SetReportText(const std::string& latin1) override;
    void SetGraphStartDate(const std::string& text) override;
    void AddGraphCurve(const monitor::GraphCurve& curve) override;
    void SetTouchStartDate(const std::string& text) override;
    void ShowTouchSensor(monitor::TouchSensor sensor,
                         const monitor::TouchIndicator& indicator) override;

    void SetStepListener(StepListener listener) {
        m_step = std::make_shared<StepListener>(std::move(listener));
    }

private:
    OperationWorker& m_worker;
    monitor::ResultsView& m_target;
    std::shared_ptr<StepListener> m_step = std::make_shared<StepListener>();
};

}  // namespace kest::ui
