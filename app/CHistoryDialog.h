// The history dialog: the program's version history in styled text.
#pragma once

#include "app/wxHistoryDialog.h"

namespace kest::ui {

class CHistoryDialog : public wxHistoryDialog {
public:
    explicit CHistoryDialog(wxWindow* parent);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnOk(wxCommandEvent& event) override;
};

}  // namespace kest::ui
