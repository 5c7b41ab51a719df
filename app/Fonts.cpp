/*
 * Each font is built anew on each call: the normal ones take the point size of the system's
 * default GUI font, and the Arial ones name that face on the Swiss family, while Teletype gives an
 * empty face name so the family alone picks it.
 */
#include "app/Fonts.h"

#include <wx/settings.h>

namespace kest::ui {

int NormalPointSize() { return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize(); }

wxFont ArialNormal() { return Arial(NormalPointSize(), wxFONTWEIGHT_NORMAL); }

wxFont ArialNormalBold() { return Arial(NormalPointSize(), wxFONTWEIGHT_BOLD); }

wxFont Arial(int points, wxFontWeight weight, bool underlined) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, underlined, wxS("Arial"));
}

wxFont Teletype(int points, wxFontWeight weight, bool underlined) {
    return wxFont(points, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, weight, underlined,
                  wxEmptyString);
}

}  // namespace kest::ui
