#include "sim/SimCore.h"

namespace kestsim {

SimCore::SimCore(const Options& options) : options_(options) {}
SimCore::~SimCore() = default;

std::string SimCore::Feed(const std::string&) { return std::string(); }

std::string SimCore::Control(const std::string&) { return "error: not implemented yet"; }

}  // namespace kestsim
