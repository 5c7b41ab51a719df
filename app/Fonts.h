// The handful of fonts the windows use, named once so that every control that
// shares a look shares the same construction.
#pragma once

#include <wx/font.h>

namespace kest::ui {

// The system's normal point size.
int NormalPointSize();
// "Arial" at the system's normal point size, normal weight: frames, notebook, pages.
wxFont ArialNormal();
// "Arial" at the system's normal point size, bold.
wxFont ArialNormalBold();
// "Arial" at a fixed point size.
wxFont Arial(int points, wxFontWeight weight, bool underlined = false);
// Fixed-pitch family without a face name.
wxFont Teletype(int points, wxFontWeight weight = wxFONTWEIGHT_NORMAL, bool underlined = false);

}  // namespace kest::ui
