// The application object: builds the main window at start-up.
#pragma once

#include <wx/app.h>

namespace kest::ui {

class app : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

}  // namespace kest::ui
