/*
 * A dialog that lists COM1 to COM9 in a choice, the USB serial devices in an editable combo, and a
 * table with one row per port: name, device, source and USB description. "Assign" gives the chosen
 * COM number to the typed device, shows the result or the error on the result label, and then
 * reads the table again whether or not the assignment succeeded. Closing by button ends the dialog
 * with wxID_OK, closing the window ends it with wxID_CLOSE.
 */
#include "app/CPortsDialog.h"

#include "reader/SerialPorts.h"
#include "resources/Resources.h"

namespace kest::ui {

namespace {
constexpr unsigned kFirstPort = 1;
constexpr unsigned kLastPort = 9;  // the connect dialog's search
}  // namespace

CPortsDialog::CPortsDialog(wxWindow* parent) : wxPortsDialog(parent) {
    SetIcon(resources::ResourceIcon("APPICON"));
    for (unsigned n = kFirstPort; n <= kLastPort; ++n)
        m_choicePort->Append(wxString::Format("COM%u", n));
    m_choicePort->SetSelection(0);
    for (const std::string& device : reader::UsbSerialDevices())
        m_comboDevice->Append(wxString::FromUTF8(device));
    ShowPorts();
}

void CPortsDialog::ShowPorts() {
    m_list->DeleteAllItems();
    for (const reader::ComPortRow& row : reader::ListComPorts(kFirstPort, kLastPort)) {
        const long item = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(row.name));
        m_list->SetItem(item, 1, wxString::FromUTF8(row.device));
        m_list->SetItem(item, 2, wxString::FromUTF8(row.source));
        m_list->SetItem(item, 3, wxString::FromUTF8(reader::UsbDescription(row)));
    }
}

void CPortsDialog::OnAssign(wxCommandEvent&) {
    // The choice holds COM1 first, so an index counts up from kFirstPort: selection 2 gives COM3.
    const unsigned number = kFirstPort + static_cast<unsigned>(m_choicePort->GetSelection());
    // Trim() cuts trailing blanks and Trim(false) leading ones, so " dev " is assigned as "dev".
    const std::string device = m_comboDevice->GetValue().Trim().Trim(false).ToStdString(wxConvUTF8);
    // The Status tests true on success; on failure its error text replaces the label.
    if (const Status assigned = reader::AssignComPort(number, device))
        m_textResult->SetLabel(wxString::Format("COM%u: ", number) + wxString::FromUTF8(device));
    else
        m_textResult->SetLabel(wxString::FromUTF8(assigned.error()));
    ShowPorts();
}

void CPortsDialog::OnCloseButton(wxCommandEvent&) { EndDialog(wxID_OK); }

void CPortsDialog::OnClose(wxCloseEvent&) { EndDialog(wxID_CLOSE); }

}  // namespace kest::ui
