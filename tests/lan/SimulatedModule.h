// A simulated reader behind its network module, served in the calling thread's network
// namespace, for the LAN tests.
#pragma once

#include "sim/NetModule.h"
#include "sim/Simulator.h"

#include <memory>
#include <string>

namespace kest::test {

struct SimulatedModule {
    explicit SimulatedModule(const kest::sim::NetOptions& options) : net(sim, options) {}

    kest::sim::Simulator sim;
    kest::sim::NetModule net;
};

// Starts one; null (with the reason in *error) when its ports cannot be opened.
inline std::unique_ptr<SimulatedModule> StartModule(const kest::sim::NetOptions& options,
                                                    std::string* error) {
    auto module = std::make_unique<SimulatedModule>(options);
    if (!module->net.Start(error)) return nullptr;
    return module;
}

}  // namespace kest::test
