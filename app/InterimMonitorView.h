// INTERIM, to be removed when the "Sensor Monitor" operations land: CMainFrame then
// implements kest::monitor::MonitorView itself (with the real UpdateConfigControls), and
// CMainFrame::ResultsMonitorView() and CMainFrame::ResultsUpdateConfigControls() turn into
// `*this` and that UpdateConfigControls.
//
// A minimal MonitorView on the main window's controls, so that the result operations run
// in the window before the configuration operations exist.
#pragma once

#include <wx/textctrl.h>

#include "monitor/MonitorView.h"

namespace kest::ui {

class wxMainFrame;

class InterimMonitorView : public kest::monitor::MonitorView {
public:
    explicit InterimMonitorView(wxMainFrame& frame) : m_frame(frame) {}

    // The page's field rules: at least one of "Touch Sensors" and "Temperature" ticked;
    // interval 255 without temperature logging; which fields are editable.
    void UpdateConfigControls(kest::monitor::MonitorState& state);

    void SetMonitorStatus(const std::string& text) override;
    std::string GetMonitorStatus() const override;
    void Repaint() override;
    void SetMonitorGaugeRange(int range) override;
    void SetMonitorGauge(int value) override;
    std::string GetFieldText(kest::monitor::ConfigField field) const override;
    void SetFieldText(kest::monitor::ConfigField field, const std::string& text) override;
    void SetFieldEditable(kest::monitor::ConfigField field, bool editable) override;
    bool IsTouchSensorsChecked() const override;
    void SetTouchSensorsChecked(bool checked) override;
    bool IsTemperatureChecked() const override;
    void SetTemperatureChecked(bool checked) override;
    kest::monitor::LogMode GetLogMode() const override;
    void SetLogMode(kest::monitor::LogMode mode) override;
    void SetInventoryText(kest::monitor::InventoryField field, const std::string& text) override;
    void SetInventoryIcon(kest::monitor::InventoryIcon icon) override;
    void SetInventoryGaugeRange(int range) override;
    void SetInventoryGauge(int value) override;
    void ClearGraph() override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    std::optional<std::string> ChooseFileToSave(const kest::monitor::FileRequest& request) override;
    std::optional<std::string> ChooseFileToOpen(const kest::monitor::FileRequest& request) override;

private:
    wxTextCtrl* Field(kest::monitor::ConfigField field) const;

    wxMainFrame& m_frame;
};

}  // namespace kest::ui
