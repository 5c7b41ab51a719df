// The program's name and version, as the window's title, the about dialog and the report's
// title row show them.
#pragma once

namespace kest::monitor {

inline constexpr const char* kProgramName = "TMX7450 Touch Sensor Monitor";
inline constexpr const char* kProgramVersion = "1.0";

}  // namespace kest::monitor
