// Program artwork (icons and the about logo), embedded in the binary as SVG
// and rasterised on demand at the size the caller asks for.
//
// Names: "APPICON", "ICO_CONNECT_ON", "ICO_CONNECT_OFF", "ICO_CONSOLE_ON",
// "ICO_CONSOLE_OFF", "ICO_ABOUT", "ICO_EXIT", "ICO_INVENTORY_SEARCH",
// "ICO_INVENTORY_FOUND", "ICO_INVENTORY_FAIL", "ICO_PAUSE", "ICO_CLEAR",
// "ICO_CONNECT_SEARCH", "ICO_CONNECT_FOUND", "ICO_CONNECT_FAIL" and the about
// dialog's logo kest::resources::kLogoResource ("BMP_LOGO").
//
// An unknown name gives an invalid bitmap/icon (IsOk() false) rather than a
// placeholder, so that a misspelt name shows up in the window tests.
// The functions that return bitmaps or icons need an initialised wx library
// (a wxApp or wxInitializer); the name table does not.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

#include <string>
#include <vector>

namespace kest::resources {

// The about dialog's logo: a wide bitmap (natural size ResourceDefaultSize()).
inline constexpr const char* kLogoResource = "BMP_LOGO";

// True when the name is one of the embedded resources.
bool HasResource(const char* name);

// Every embedded resource name, in a fixed order.
std::vector<std::string> ResourceNames();

// The size the artwork is drawn for: 32x32 for APPICON and the toolbar and
// inventory icons, 16x16 for ICO_PAUSE/ICO_CLEAR, 128x128 for the three
// connect pictures, a wide rectangle for the logo. wxDefaultSize if unknown.
wxSize ResourceDefaultSize(const char* name);

// The artwork as a scalable bundle whose default size is ResourceDefaultSize().
wxBitmapBundle ResourceBundle(const char* name);

// The artwork rasterised to size x size pixels (the logo keeps its aspect
// ratio and gets that height); size <= 0 means ResourceDefaultSize().
wxBitmap ResourceBitmap(const char* name, int size = 0);
// The artwork rasterised to exactly this size; wxDefaultSize means the default.
wxBitmap ResourceBitmap(const char* name, const wxSize& size);

// The artwork as an icon of size x size pixels; size <= 0 means the default.
wxIcon ResourceIcon(const char* name, int size = 0);

// The artwork at 16, 24, 32, 48, 64 and 128 pixels, for wxTopLevelWindow::SetIcons,
// so that the window manager picks the size it shows.
wxIconBundle ResourceIconBundle(const char* name);

}  // namespace kest::resources
