// Splits a control-channel line into its blank-separated words; the simulator's control
// commands and the network module's "net" commands read their lines the same way.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kest::sim {

inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

}  // namespace kest::sim
