#include "app/widgets/LedBlinker.h"

#include <algorithm>

namespace kest::widgets {

LedBlinker::LedBlinker(LedState state, int intervalMs) : state_(state), intervalMs_(500) {
    SetInterval(intervalMs);
}

void LedBlinker::SetState(LedState state) {
    if (state == LedState::Blink && state_ != LedState::Blink) phaseLit_ = true;
    state_ = state;
}

void LedBlinker::SetInterval(int ms) { intervalMs_ = std::max(ms, kMinIntervalMs); }

bool LedBlinker::IsLit() const {
    switch (state_) {
        case LedState::On:
            return true;
        case LedState::Blink:
            return phaseLit_;
        case LedState::Off:
            break;
    }
    return false;
}

bool LedBlinker::Tick() {
    if (state_ != LedState::Blink) return false;
    phaseLit_ = !phaseLit_;
    return true;
}

LedRgb LedUnlitColour(LedRgb lit) {
    // Dark grey plus a little of the lit colour: dim, but still tinted.
    auto dim = [](unsigned char c) { return static_cast<unsigned char>(40 + c * 70 / 255); };
    return {dim(lit.r), dim(lit.g), dim(lit.b)};
}

}  // namespace kest::widgets
