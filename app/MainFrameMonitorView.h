// The main window as the monitor operations' view, every part of it: the "Tag Inventory"
// and "Sensor Monitor" pages, the temperature graph, message boxes and file dialogs. Holds
// no state of its own; everything lives in the controls, and the page's settings move to
// and from them only in ShowConfig and ReadConfig.
#pragma once

#include "monitor/MonitorView.h"

namespace kest::ui {

class wxMainFrame;

class MainFrameMonitorView : public monitor::MonitorView {
public:
    explicit MainFrameMonitorView(wxMainFrame& frame) : m_frame(frame) {}

    // StatusView
    void SetMonitorStatus(const std::string& text) override;
    std::string GetMonitorStatus() const override;
    void Repaint() override;
    void SetMonitorGaugeRange(int range) override;
    void SetMonitorGauge(int value) override;

    // ConfigView
    void ShowConfig(const monitor::ConfigPage& page) override;
    monitor::ConfigPage ReadConfig() const override;

    // InventoryView
    void SetInventoryText(monitor::InventoryField field, const std::string& text) override;
    void SetInventoryIcon(monitor::InventoryIcon icon) override;
    void SetInventoryGaugeRange(int range) override;
    void SetInventoryGauge(int value) override;

    // GraphView
    void ClearGraph() override;

    // QuestionView
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    monitor::RunAtRiskAnswer AskAboutRunAtRisk(const std::string& caption,
                                               const std::string& text) override;
    bool AcceptWarning(const std::string& caption, const std::string& text) override;
    void ShowError(const std::string& caption, const std::string& text) override;

    // FileView
    std::optional<std::string> ChooseFileToSave(const monitor::FileRequest& request) override;
    std::optional<std::string> ChooseFileToOpen(const monitor::FileRequest& request) override;

private:
    wxMainFrame& m_frame;
};

}  // namespace kest::ui
