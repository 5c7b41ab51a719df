// The kestsim options of the network module, kept apart from the program's own.
#pragma once

#include "sim/NetModule.h"

#include <string>

namespace CLI {
class App;
}

namespace kest::sim {

struct NetCommandLine {
    bool enabled = false;  // any network option turns the module on
    NetOptions options;
};

// Adds the module's options to the program's; they fill *line. A value an option does not take
// ends the parse with a CLI::ValidationError that says which.
void AddNetOptions(CLI::App& app, NetCommandLine* line);

// The lines of the usage text for these options.
const char* NetUsage();

// The line the program prints once the module serves, e.g.
// "lan data 127.0.0.1:2101 command 127.0.0.1:23 addp 2362".
std::string NetReadyLine(const NetCommandLine& line, const NetModule& module);

}  // namespace kest::sim
