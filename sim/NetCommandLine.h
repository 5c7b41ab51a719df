// The kestsim options of the network module, kept apart from the program's own.
#pragma once

#include "sim/NetModule.h"

#include <string>

namespace kest::sim {

struct NetCommandLine {
    bool enabled = false;  // any network option turns the module on
    NetOptions options;
};

enum class NetArgument { NotMine, Taken, Bad };

// Looks at argv[*i] (and takes its value, advancing *i). Bad comes with a reason in *error.
NetArgument ParseNetArgument(int argc, char** argv, int* i, NetCommandLine* line,
                             std::string* error);

// The lines of the usage text for these options.
const char* NetUsage();

// The line the program prints once the module serves, e.g.
// "lan data 127.0.0.1:2101 command 127.0.0.1:23 addp 2362".
std::string NetReadyLine(const NetCommandLine& line, const NetModule& module);

}  // namespace kest::sim
