// The program's name, version and version history: shown by the main window's
// title, the about dialog and the history dialog, which must agree.
#pragma once

#include <string>

#include "monitor/model/ProgramInfo.h"

namespace kest::ui {

inline constexpr const char* kAppName = monitor::kProgramName;
inline constexpr const char* kAppVersion = monitor::kProgramVersion;

// Main window title: name, a space, version.
inline std::string MainWindowTitle() { return std::string(kAppName) + " " + kAppVersion; }

// The about dialog's version line.
inline std::string VersionLine() { return std::string("Version ") + kAppVersion; }

enum class HistoryStyle { Title, Heading, Body };

struct HistoryPiece {
    const char* text;
    HistoryStyle style;
};

// The history text, appended piece by piece in its style. "Tested Reader DLL"
// is deliberately followed by two empty lines: no library version is listed yet.
inline constexpr HistoryPiece kHistory[] = {
    {kAppName, HistoryStyle::Title},
    {" - History\n", HistoryStyle::Title},
    {"\n", HistoryStyle::Title},
    {"Tested Reader\n", HistoryStyle::Heading},
    {"\n", HistoryStyle::Heading},
    {"  KESTRON QRC4400\n", HistoryStyle::Body},
    {"\n", HistoryStyle::Body},
    {"Tested Reader DLL\n", HistoryStyle::Heading},
    {"\n", HistoryStyle::Heading},
    {"\n", HistoryStyle::Body},
    {"Version v1.0\n", HistoryStyle::Heading},
    {"\n", HistoryStyle::Heading},
    {"  Added KESTRON Reader DLL via USB support\n", HistoryStyle::Body},
    {"\n", HistoryStyle::Body},
    {"...on development...\n", HistoryStyle::Body},
};

}  // namespace kest::ui
