// The simulator without a terminal: bytes from the host in, bytes to the
// host out. Owns the tag, the reader and the injected link faults.
#pragma once

#include "sim/Simulator.h"

#include <cstdint>
#include <string>

namespace kestsim {

class SimCore {
public:
    explicit SimCore(const Options& options);
    ~SimCore();

    // Feeds bytes received from the host; returns the bytes to send back.
    std::string Feed(const std::string& bytes);

    std::string Control(const std::string& command);

private:
    Options options_;
};

}  // namespace kestsim
