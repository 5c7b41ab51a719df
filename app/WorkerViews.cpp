/*
 * Stands between an operation on the worker's thread and the real views on the window's thread.
 * Calls that only display are posted with Show, carrying copies of their arguments and a reference
 * to m_target, so they run later in call order while the operation goes on at once. Calls that
 * need an answer go through AskWindow and block until the window answers, with a neutral answer
 * when the worker stops. The yes/no, warning and file questions are not asked at all once the
 * operation is cancelled. One-line status, date and report texts also go to the step listener.
 */
#include "app/WorkerViews.h"

namespace kest::ui {

namespace {
// A step is one line; a report is many.
void TellStep(const std::shared_ptr<StepListener>& step, const std::string& text) {
    // Skips an empty listener, empty text and any text with a line break, so a multi-line report
    // never reaches it.
    if (*step && !text.empty() && text.find('\n') == std::string::npos) (*step)(text);
}
}  // namespace

// ---- shown: in order, not waited for -------------------------------------------------------

void WorkerMonitorView::SetMonitorStatus(const std::string& text) {
    // The text is copied because the posted call runs after this returns. m_target is held by
    // reference and has to outlive the posted calls. The step pointer is copied and dereferenced
    // only when the call runs.
    m_worker.Show([&t = m_target, step = m_step, text] {
        t.SetMonitorStatus(text);
        TellStep(step, text);
    });
}
void WorkerMonitorView::SetMonitorGaugeRange(int range) {
    m_worker.Show([&t = m_target, range] { t.SetMonitorGaugeRange(range); });
}
void WorkerMonitorView::SetMonitorGauge(int value) {
    m_worker.Show([&t = m_target, value] { t.SetMonitorGauge(value); });
}
void WorkerMonitorView::ShowConfig(const monitor::ConfigPage& page) {
    m_worker.Show([&t = m_target, page] { t.ShowConfig(page); });
}
void WorkerMonitorView::SetInventoryText(monitor::InventoryField field, const std::string& text) {
    m_worker.Show([&t = m_target, field, text] { t.SetInventoryText(field, text); });
}
void WorkerMonitorView::SetInventoryIcon(monitor::InventoryIcon icon) {
    m_worker.Show([&t = m_target, icon] { t.SetInventoryIcon(icon); });
}
void WorkerMonitorView::SetInventoryGaugeRange(int range) {
    m_worker.Show([&t = m_target, range] { t.SetInventoryGaugeRange(range); });
}
void WorkerMonitorView::SetInventoryGauge(int value) {
    m_worker.Show([&t = m_target, value] { t.SetInventoryGauge(value); });
}
void WorkerMonitorView::ClearGraph() {
    m_worker.Show([&t = m_target] { t.ClearGraph(); });
}

// ---- asked: the operation waits for the answer ---------------------------------------------

std::string WorkerMonitorView::GetMonitorStatus() const {
    // Gives an empty status when the worker stops before the window answers.
    return m_worker.AskWindow([&t = m_target] { return t.GetMonitorStatus(); }).value_or("");
}

monitor::ConfigPage WorkerMonitorView::ReadConfig() const {
    // A window that is going answers nothing: the operation is cancelled then and writes nothing.
    return m_worker.AskWindow([&t = m_target] { return t.ReadConfig(); })
        .value_or(monitor::ConfigPage{});
}

bool WorkerMonitorView::AskYesNo(const std::string& caption, const std::string& text) {
    // A cancelled operation is answered No without a dialog.
    if (m_worker.Cancelled()) return false;
    return m_worker.AskWindow([&t = m_target, caption, text] { return t.AskYesNo(caption, text); })
        .value_or(false);
}

monitor::RunAtRiskAnswer WorkerMonitorView::AskAboutRunAtRisk(const std::string& caption,
                                                              const std::string& text) {
    // Leave Tag, the answer that changes nothing, is given for a cancelled operation or a worker
    // that stopped.
    if (m_worker.Cancelled()) return monitor::RunAtRiskAnswer::LeaveTag;
    return m_worker
        .AskWindow([&t = m_target, caption, text] { return t.AskAboutRunAtRisk(caption, text); })
        .value_or(monitor::RunAtRiskAnswer::LeaveTag);
}

bool WorkerMonitorView::AcceptWarning(const std::string& caption, const std::string& text) {
    if (m_worker.Cancelled()) return false;
    return m_worker
        .AskWindow([&t = m_target, caption, text] { return t.AcceptWarning(caption, text); })
        .value_or(false);
}

void WorkerMonitorView::ShowError(const std::string& caption, const std::string& text) {
    // Modal as before: the operation goes on once the person has read it.
    m_worker.AskWindow([&t = m_target, caption, text] {
        t.ShowError(caption, text);
        // Returns true only to give AskWindow a result type; what counts is that the call waits
        // until the box is closed.
        return true;
    });
}

std::optional<std::string> WorkerMonitorView::ChooseFileToSave(
    const monitor::FileRequest& request) {
    if (m_worker.Cancelled()) return std::nullopt;
    // value_or(nullopt) flattens the nested optional, so a stopped worker and a cancelled dialog
    // both give no file.
    return m_worker.AskWindow([&t = m_target, request] { return t.ChooseFileToSave(request); })
        .value_or(std::nullopt);
}

std::optional<std::string> WorkerMonitorView::ChooseFileToOpen(
    const monitor::FileRequest& request) {
    if (m_worker.Cancelled()) return std::nullopt;
    return m_worker.AskWindow([&t = m_target, request] { return t.ChooseFileToOpen(request); })
        .value_or(std::nullopt);
}

// ---- the result pages: shown ---------------------------------------------------------------

void WorkerResultsView::SetResultsGaugeRange(int range) {
    m_worker.Show([&t = m_target, range] { t.SetResultsGaugeRange(range); });
}
void WorkerResultsView::SetResultsGauge(int value) {
    m_worker.Show([&t = m_target, value] { t.SetResultsGauge(value); });
}
// Reports arrive as Latin-1 text; TellStep passes only a one-line one on as a step.
void WorkerResultsView::SetReportText(const std::string& latin1) {
    m_worker.Show([&t = m_target, step = m_step, latin1] {
        t.SetReportText(latin1);
        TellStep(step, latin1);
    });
}
void WorkerResultsView::SetGraphStartDate(const std::string& text) {
    m_worker.Show([&t = m_target, step = m_step, text] {
        t.SetGraphStartDate(text);
        TellStep(step, text);
    });
}
void WorkerResultsView::AddGraphCurve(const monitor::GraphCurve& curve) {
    m_worker.Show([&t = m_target, curve] { t.AddGraphCurve(curve); });
}
void WorkerResultsView::SetTouchStartDate(const std::string& text) {
    m_worker.Show([&t = m_target, step = m_step, text] {
        t.SetTouchStartDate(text);
        TellStep(step, text);
    });
}
void WorkerResultsView::ShowTouchSensor(monitor::TouchSensor sensor,
                                        const monitor::TouchIndicator& indicator) {
    m_worker.Show([&t = m_target, sensor, indicator] { t.ShowTouchSensor(sensor, indicator); });
}

}  // namespace kest::ui
