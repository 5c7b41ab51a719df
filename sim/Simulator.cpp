#include "sim/Simulator.h"

#include "sim/SimCore.h"

namespace kestsim {

struct Simulator::Impl {
    explicit Impl(const Options& o) : options(o), core(o) {}
    Options options;
    SimCore core;
};

bool ParseReaderModel(const std::string&, ReaderModel*) { return false; }
bool ParseTagPreset(const std::string&, TagPreset*) { return false; }

Simulator::Simulator(Options options) : impl_(new Impl(options)) {}
Simulator::~Simulator() { Stop(); }
bool Simulator::Start(std::string* error) {
    if (error) *error = "not implemented yet";
    return false;
}
void Simulator::Stop() {}
bool Simulator::IsRunning() const { return false; }
std::string Simulator::DevicePath() const { return std::string(); }
std::string Simulator::Control(const std::string& command) { return impl_->core.Control(command); }
uint32_t Simulator::ReadBlock(unsigned) const { return 0; }
void Simulator::WriteBlock(unsigned, uint32_t) {}
std::array<uint32_t, 256> Simulator::Memory() const { return {}; }
int64_t Simulator::NowSeconds() const { return 0; }
void Simulator::AdvanceSeconds(int64_t) {}
std::vector<std::string> Simulator::CommandLog() const { return {}; }
void Simulator::ClearCommandLog() {}
uint64_t Simulator::FramesServed() const { return 0; }
SimCore& Simulator::Core() { return impl_->core; }

}  // namespace kestsim
