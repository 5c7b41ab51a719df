// Window-free state of an LED indicator: steady or blinking, and whether the
// lamp is lit at this moment.
#pragma once

namespace kest::widgets {

enum class LedState { Off, On, Blink };

class LedBlinker {
public:
    // Shorter intervals are raised to this, so a blinking LED cannot flood the event loop.
    static constexpr int kMinIntervalMs = 10;

    explicit LedBlinker(LedState state = LedState::Off, int intervalMs = 500);

    // Switching to Blink starts in the lit phase.
    void SetState(LedState state);
    LedState State() const { return m_state; }

    void SetInterval(int ms);
    int Interval() const { return m_intervalMs; }

    // True when the lamp is drawn lit: On, or Blink in its lit phase.
    bool IsLit() const;
    // True while a timer must call Tick() every Interval().
    bool NeedsTimer() const { return m_state == LedState::Blink; }
    // Advances the blink phase; returns true when the lamp changed (only while blinking).
    bool Tick();

private:
    LedState m_state;
    int m_intervalMs;
    bool m_phaseLit = true;
};

struct LedRgb {
    unsigned char r, g, b;
};

// The colour of an unlit lamp: the lit colour darkened, so a red and a green
// LED stay recognisable when off.
LedRgb LedUnlitColour(LedRgb lit);

}  // namespace kest::widgets
