// The ports dialog (Options > "Ports..."): the table of "tmxctl ports", and a COM number given
// to a device, remembered in the ports file.
#pragma once

#include "app/wxPortsDialog.h"

namespace kest::ui {

class CPortsDialog : public wxPortsDialog {
public:
    explicit CPortsDialog(wxWindow* parent);

    // Reads the table again (after an assignment, or when devices came or went).
    void ShowPorts();

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnAssign(wxCommandEvent& event) override;
    void OnCloseButton(wxCommandEvent& event) override;
};

}  // namespace kest::ui
