// Process entry: hands control to the toolkit, which creates the application object.
#include "app/App.h"

wxIMPLEMENT_APP(kest::ui::app);
