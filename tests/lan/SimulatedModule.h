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

// Starts one, or says why its ports cannot be opened.
inline Expected<std::unique_ptr<SimulatedModule>> StartModule(
    const kest::sim::NetOptions& options) {
    auto module = std::make_unique<SimulatedModule>(options);
    if (const Status started = module->net.Start(); !started) return Failure(started.error());
    return module;
}

}  // namespace kest::test
