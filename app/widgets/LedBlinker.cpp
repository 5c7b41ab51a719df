/*
 * Keeps an LED's mode and blink phase without any window: a control asks NeedsTimer whether a
 * timer should run, calls Tick on each firing and draws according to IsLit.
 */
#include "app/widgets/LedBlinker.h"

#include <algorithm>

namespace kest::widgets {

LedBlinker::LedBlinker(LedState state, int intervalMs) : m_state(state), m_intervalMs(500) {
    SetInterval(intervalMs);
}

void LedBlinker::SetState(LedState state) {
    // Only a change into Blink resets the phase, so repeating SetState(Blink) does not restart the
    // blink.
    if (state == LedState::Blink && m_state != LedState::Blink) m_phaseLit = true;
    m_state = state;
}

void LedBlinker::SetInterval(int ms) { m_intervalMs = std::max(ms, kMinIntervalMs); }

bool LedBlinker::IsLit() const {
    switch (m_state) {
        case LedState::On:
            return true;
        case LedState::Blink:
            return m_phaseLit;
        case LedState::Off:
            break;
    }
    return false;
}

bool LedBlinker::Tick() {
    if (m_state != LedState::Blink) return false;
    m_phaseLit = !m_phaseLit;
    return true;
}

LedRgb LedUnlitColour(LedRgb lit) {
    // Dark grey plus a little of the lit colour: dim, but still tinted.
    auto dim = [](unsigned char c) { return static_cast<unsigned char>(40 + c * 70 / 255); };
    return {dim(lit.r), dim(lit.g), dim(lit.b)};
}

}  // namespace kest::widgets
