/*
 * Maps the monitor operations' view calls onto the main window's controls. Statuses, gauges and
 * inventory fields become control values, and the configuration page moves as a whole between a
 * ConfigPage and the text controls, check boxes and radio box. Questions and file choices become
 * modal dialogs on the frame. Strings cross through the converters in the anonymous namespace:
 * operation texts as UTF-8 with a Latin-1 fallback, paths as file-system bytes. Field maps each
 * enum to its control, so ShowConfig and ReadConfig walk the fields by index.
 */
#include "app/MainFrameMonitorView.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "app/wxMainFrame.h"
#include "resources/Resources.h"

namespace kest::ui {

namespace {

// The operations' texts are ASCII, paths are the file system's bytes.
wxString ToWx(const std::string& text) {
    // UTF-8 is tried first. FromUTF8 gives an empty string for bytes that are not valid UTF-8, and
    // then ISO-8859-1 maps each byte to one character, so a lone 0xE9 still shows as é instead of
    // vanishing.
    wxString converted = wxString::FromUTF8(text.c_str());
    if (converted.empty() && !text.empty()) converted = wxString(text.c_str(), wxConvISO8859_1);
    return converted;
}

std::string FromWx(const wxString& text) { return std::string(text.utf8_str()); }

std::string PathFromWx(const wxString& path) {
    // fn_str converts to the file system's encoding, and a null buffer means that conversion
    // failed; the UTF-8 bytes are returned then, so the path is not lost.
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() != nullptr ? std::string(bytes.data()) : FromWx(path);
}

wxString PathToWx(const std::string& path) {
    // Decodes with the file-name converter. An empty result for a non-empty path means it failed,
    // and ToWx's UTF-8/Latin-1 decoding takes over.
    wxString converted(path.c_str(), *wxConvFileName);
    return converted.empty() && !path.empty() ? ToWx(path) : converted;
}

// Each configuration field has its own text control. A value outside the enumerators falls through
// the switch to the startup-time control rather than giving null.
wxTextCtrl* Field(wxMainFrame& frame, monitor::ConfigField field) {
    switch (field) {
        case monitor::ConfigField::StartupTime:
            return frame.m_textStartupTime;
        case monitor::ConfigField::LogInterval:
            return frame.m_textLogInterval;
        case monitor::ConfigField::LimitHigh:
            return frame.m_textLimitHigh;
        case monitor::ConfigField::LimitLow:
            return frame.m_textLimitLow;
        case monitor::ConfigField::Average:
            return frame.m_textAverage;
        case monitor::ConfigField::AlarmCount:
            return frame.m_textAlarmCount;
    }
    return frame.m_textStartupTime;
}

wxTextCtrl* Field(wxMainFrame& frame, monitor::InventoryField field) {
    switch (field) {
        case monitor::InventoryField::Uid:
            return frame.m_textUid;
        case monitor::InventoryField::Afi:
            return frame.m_textAfi;
        case monitor::InventoryField::Dsfid:
            return frame.m_textDsfid;
    }
    return frame.m_textUid;
}

std::optional<std::string> ChooseFile(wxWindow* parent, const monitor::FileRequest& request,
                                      long style) {
    wxFileDialog dialog(parent, ToWx(request.title), PathToWx(request.directory),
                        PathToWx(request.proposedName), ToWx(request.filter), style);
    // Cancel or the close box gives no path; a chosen path is handed back as file-system bytes.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return PathFromWx(dialog.GetPath());
}

}  // namespace

void MainFrameMonitorView::SetMonitorStatus(const std::string& text) {
    // ChangeValue sets the text without a text-changed event, so a status written by an operation
    // does not look like an edit.
    m_frame.m_textMonitorStatus->ChangeValue(ToWx(text));
}

std::string MainFrameMonitorView::GetMonitorStatus() const {
    return FromWx(m_frame.m_textMonitorStatus->GetValue());
}

void MainFrameMonitorView::Repaint() {
    // Paint now: the operation blocks the event loop right after.
    m_frame.Refresh();
    m_frame.Update();
}

void MainFrameMonitorView::SetMonitorGaugeRange(int range) {
    m_frame.m_gaugePreset->SetRange(range);
}

void MainFrameMonitorView::SetMonitorGauge(int value) { m_frame.m_gaugePreset->SetValue(value); }

void MainFrameMonitorView::ShowConfig(const monitor::ConfigPage& page) {
    for (int i = 0; i < monitor::kConfigFieldCount; ++i) {
        const auto field = static_cast<monitor::ConfigField>(i);
        wxTextCtrl* control = Field(m_frame, field);
        // An unchanged text keeps the caret where the person left it.
        const wxString text = ToWx(page[field]);
        if (control->GetValue() != text) control->ChangeValue(text);
        // page.editable is indexed like the fields. Grey marks a read-only field, and Refresh
        // repaints the new colour at once.
        const bool editable = page.editable[i];
        control->SetEditable(editable);
        control->SetBackgroundColour(wxColour(editable ? wxS("WHITE") : wxS("GREY")));
        control->Refresh();
    }
    m_frame.m_checkTouchSensors->SetValue(page.touchSensors);
    m_frame.m_checkTemperature->SetValue(page.temperature);
    // Index 1 of the radio box is Outband and every other mode selects index 0; ReadConfig maps it
    // back the same way.
    m_frame.m_radioLogMode->SetSelection(page.mode == monitor::LogMode::Outband ? 1 : 0);
}

monitor::ConfigPage MainFrameMonitorView::ReadConfig() const {
    monitor::ConfigPage page;
    for (int i = 0; i < monitor::kConfigFieldCount; ++i) {
        const wxTextCtrl* control = Field(m_frame, static_cast<monitor::ConfigField>(i));
        page.text[i] = FromWx(control->GetValue());
        // Editability is read back from the controls, so a page read and shown again keeps which
        // fields are locked.
        page.editable[i] = control->IsEditable();
    }
    page.touchSensors = m_frame.m_checkTouchSensors->GetValue();
    page.temperature = m_frame.m_checkTemperature->GetValue();
    page.mode = m_frame.m_radioLogMode->GetSelection() == 1 ? monitor::LogMode::Outband
                                                            : monitor::LogMode::Continuous;
    return page;
}

void MainFrameMonitorView::SetInventoryText(monitor::InventoryField field,
                                            const std::string& text) {
    Field(m_frame, field)->ChangeValue(ToWx(text));
}

void MainFrameMonitorView::SetInventoryIcon(monitor::InventoryIcon icon) {
    // Search is shown unless the icon is Found or Fail; the bitmap is loaded by resource name at
    // 32 pixels.
    const char* name = "ICO_INVENTORY_SEARCH";
    if (icon == monitor::InventoryIcon::Found) name = "ICO_INVENTORY_FOUND";
    if (icon == monitor::InventoryIcon::Fail) name = "ICO_INVENTORY_FAIL";
    m_frame.m_bitmapInventory->SetBitmap(resources::ResourceBitmap(name, 32));
}

void MainFrameMonitorView::SetInventoryGaugeRange(int range) {
    m_frame.m_gaugeInventory->SetRange(range);
}

void MainFrameMonitorView::SetInventoryGauge(int value) {
    m_frame.m_gaugeInventory->SetValue(value);
}

void MainFrameMonitorView::ClearGraph() {
    m_frame.m_plot->DeleteAllCurves();
    // Only compared runs have names to show; a single run's colour is the label's.
    m_frame.m_plot->SetShowKey(false);
    // Showing the label changes the page's sizes, so the page is laid out again; when it is
    // already shown nothing moves.
    if (!m_frame.m_labelTempRed->IsShown()) {
        m_frame.m_labelTempRed->Show();
        m_frame.m_pageGraph->Layout();
    }
}

bool MainFrameMonitorView::AskYesNo(const std::string& caption, const std::string& text) {
    // The text goes through the path conversion, so a question quoting a file path shows it in the
    // file system's encoding.
    wxMessageDialog dialog(&m_frame, PathToWx(text), ToWx(caption),
                           wxYES_NO | wxICON_QUESTION | wxCENTRE);
    return dialog.ShowModal() == wxID_YES;
}

// Yes reads first, Help erases, and every other way out (No, Escape, the close box) leaves
// the tag as it is: erasing takes the one button that says so.
monitor::RunAtRiskAnswer MainFrameMonitorView::AskAboutRunAtRisk(const std::string& caption,
                                                                 const std::string& text) {
    // wxNO_DEFAULT puts the default on the No button, here labelled Leave Tag, so pressing Enter
    // neither reads nor erases.
    wxMessageDialog dialog(&m_frame, ToWx(text), ToWx(caption),
                           wxYES_NO | wxHELP | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
    dialog.SetYesNoLabels(wxS("Read First"), wxS("Leave Tag"));
    dialog.SetHelpLabel(wxS("Erase Anyway"));
    switch (dialog.ShowModal()) {
        case wxID_YES:
            return monitor::RunAtRiskAnswer::ReadFirst;
        case wxID_HELP:
            return monitor::RunAtRiskAnswer::Erase;
        default:
            return monitor::RunAtRiskAnswer::LeaveTag;
    }
}

// No is the default: going on despite the warning takes a deliberate Yes.
bool MainFrameMonitorView::AcceptWarning(const std::string& caption, const std::string& text) {
    wxMessageDialog dialog(&m_frame, ToWx(text), ToWx(caption),
                           wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
    return dialog.ShowModal() == wxID_YES;
}

void MainFrameMonitorView::ShowError(const std::string& caption, const std::string& text) {
    // As in AskYesNo, the text is decoded as a path so an error naming a file shows it readably;
    // returns once OK or the close box is pressed.
    wxMessageDialog dialog(&m_frame, PathToWx(text), ToWx(caption), wxOK | wxICON_ERROR | wxCENTRE);
    dialog.ShowModal();
}

std::optional<std::string> MainFrameMonitorView::ChooseFileToSave(
    const monitor::FileRequest& request) {
    return ChooseFile(&m_frame, request, wxFD_SAVE);
}

std::optional<std::string> MainFrameMonitorView::ChooseFileToOpen(
    const monitor::FileRequest& request) {
    return ChooseFile(&m_frame, request, wxFD_OPEN);
}

}  // namespace kest::ui
