// INTERIM: see InterimMonitorView.h.
#include "app/InterimMonitorView.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "app/wxMainFrame.h"
#include "resources/Resources.h"

namespace kest::ui {

using kest::monitor::ConfigField;
using kest::monitor::InventoryField;
using kest::monitor::InventoryIcon;
using kest::monitor::LogMode;

namespace {
// Bridges the view's UTF-8 std::string texts and wxString, both ways.
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }
}  // namespace

// Every configuration field has its own text control on the frame, so field text, editability and
// colour all go through this one lookup.
wxTextCtrl* InterimMonitorView::Field(ConfigField field) const {
    switch (field) {
        case ConfigField::StartupTime:
            return m_frame.m_textStartupTime;
        case ConfigField::LogInterval:
            return m_frame.m_textLogInterval;
        case ConfigField::LimitHigh:
            return m_frame.m_textLimitHigh;
        case ConfigField::LimitLow:
            return m_frame.m_textLimitLow;
        case ConfigField::Average:
            return m_frame.m_textAverage;
        case ConfigField::AlarmCount:
            return m_frame.m_textAlarmCount;
    }
    // A value outside the enumerated cases falls back to the startup-time control, so callers
    // never get a null control.
    return m_frame.m_textStartupTime;
}

// Keeps at least one of the two checks on: with touch sensors off, temperature is forced on; with
// touch sensors on and temperature off, the log interval becomes 255 in both the state and its
// field. Editability is then decided from the checks as they now stand.
void InterimMonitorView::UpdateConfigControls(kest::monitor::MonitorState& state) {
    if (!IsTouchSensorsChecked())
        SetTemperatureChecked(true);
    else if (!IsTemperatureChecked()) {
        state.timer.interval = 255;
        SetFieldText(ConfigField::LogInterval, "255");
    }
    const bool temperature = IsTemperatureChecked();
    // The limits apply only to Outband logging of temperature: temperature on in Continuous mode
    // leaves average, interval and alarm count editable but both limits greyed.
    const bool limits = temperature && GetLogMode() == LogMode::Outband;
    SetFieldEditable(ConfigField::Average, temperature);
    SetFieldEditable(ConfigField::LogInterval, temperature);
    SetFieldEditable(ConfigField::AlarmCount, temperature);
    SetFieldEditable(ConfigField::LimitHigh, limits);
    SetFieldEditable(ConfigField::LimitLow, limits);
}

void InterimMonitorView::SetMonitorStatus(const std::string& text) {
    m_frame.m_textMonitorStatus->SetValue(FromUtf8(text));
}
std::string InterimMonitorView::GetMonitorStatus() const {
    return ToUtf8(m_frame.m_textMonitorStatus->GetValue());
}
// Update repaints any invalid parts at once instead of waiting for the event loop, so progress
// shows during a long step.
void InterimMonitorView::Repaint() { m_frame.Update(); }
void InterimMonitorView::SetMonitorGaugeRange(int range) { m_frame.m_gaugePreset->SetRange(range); }
void InterimMonitorView::SetMonitorGauge(int value) { m_frame.m_gaugePreset->SetValue(value); }

std::string InterimMonitorView::GetFieldText(ConfigField field) const {
    return ToUtf8(Field(field)->GetValue());
}
void InterimMonitorView::SetFieldText(ConfigField field, const std::string& text) {
    Field(field)->SetValue(FromUtf8(text));
}
void InterimMonitorView::SetFieldEditable(ConfigField field, bool editable) {
    wxTextCtrl* text = Field(field);
    text->SetEditable(editable);
    // A read-only field is also painted grey, and Refresh makes the new colour show at once.
    text->SetBackgroundColour(wxColour(editable ? wxS("WHITE") : wxS("GREY")));
    text->Refresh();
}

bool InterimMonitorView::IsTouchSensorsChecked() const {
    return m_frame.m_checkTouchSensors->GetValue();
}
void InterimMonitorView::SetTouchSensorsChecked(bool checked) {
    m_frame.m_checkTouchSensors->SetValue(checked);
}
bool InterimMonitorView::IsTemperatureChecked() const {
    return m_frame.m_checkTemperature->GetValue();
}
void InterimMonitorView::SetTemperatureChecked(bool checked) {
    m_frame.m_checkTemperature->SetValue(checked);
}
LogMode InterimMonitorView::GetLogMode() const {
    // Radio index 1 is Outband and any other index reads as Continuous; SetLogMode writes the same
    // mapping back.
    return m_frame.m_radioLogMode->GetSelection() == 1 ? LogMode::Outband : LogMode::Continuous;
}
void InterimMonitorView::SetLogMode(LogMode mode) {
    m_frame.m_radioLogMode->SetSelection(mode == LogMode::Outband ? 1 : 0);
}

void InterimMonitorView::SetInventoryText(InventoryField field, const std::string& text) {
    // Uid and Afi have their own controls; any other field goes to the DSFID control.
    wxTextCtrl* control = field == InventoryField::Uid   ? m_frame.m_textUid
                          : field == InventoryField::Afi ? m_frame.m_textAfi
                                                         : m_frame.m_textDsfid;
    control->SetValue(FromUtf8(text));
}
void InterimMonitorView::SetInventoryIcon(InventoryIcon icon) {
    // Found and Fail have their own icons; any other value shows the search icon, loaded at 32
    // pixels.
    const char* name = icon == InventoryIcon::Found  ? "ICO_INVENTORY_FOUND"
                       : icon == InventoryIcon::Fail ? "ICO_INVENTORY_FAIL"
                                                     : "ICO_INVENTORY_SEARCH";
    m_frame.m_bitmapInventory->SetBitmap(resources::ResourceBitmap(name, 32));
}
void InterimMonitorView::SetInventoryGaugeRange(int range) {
    m_frame.m_gaugeInventory->SetRange(range);
}
void InterimMonitorView::SetInventoryGauge(int value) { m_frame.m_gaugeInventory->SetValue(value); }

void InterimMonitorView::ClearGraph() { m_frame.m_plot->DeleteAllCurves(); }

// True only for Yes; a No or any other way out of the box counts as no.
bool InterimMonitorView::AskYesNo(const std::string& caption, const std::string& text) {
    return wxMessageBox(FromUtf8(text), FromUtf8(caption), wxYES_NO | wxICON_QUESTION, &m_frame) ==
           wxYES;
}
void InterimMonitorView::ShowError(const std::string& caption, const std::string& text) {
    wxMessageBox(FromUtf8(text), FromUtf8(caption), wxOK | wxICON_ERROR, &m_frame);
}

namespace {
// Returns nothing when the dialog is left with anything but OK; the chosen path is converted to
// the file-name encoding.
std::optional<std::string> ChooseFile(wxWindow* parent, const kest::monitor::FileRequest& r,
                                      long style) {
    wxFileDialog dialog(parent, FromUtf8(r.title), FromUtf8(r.directory), FromUtf8(r.proposedName),
                        FromUtf8(r.filter), style);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::string(dialog.GetPath().fn_str());
}
}  // namespace

std::optional<std::string> InterimMonitorView::ChooseFileToSave(
    const kest::monitor::FileRequest& request) {
    // No overwrite prompt of the dialog's own: the operation asks its own question.
    return ChooseFile(&m_frame, request, wxFD_SAVE);
}
std::optional<std::string> InterimMonitorView::ChooseFileToOpen(
    const kest::monitor::FileRequest& request) {
    // Opening demands a file that exists, so a typed name of a missing file is refused by the
    // dialog itself.
    return ChooseFile(&m_frame, request, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

}  // namespace kest::ui
