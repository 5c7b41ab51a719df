/*
 * Checks the LedBlinker state logic without any window. The steady Off and On states keep a fixed
 * lit flag and never ask for a timer. Blink starts lit and flips on every Tick. The tests also
 * check that the blink interval is raised to a floor, and that LedUnlitColour darkens a colour
 * while keeping its strongest channel.
 */
#include "app/widgets/LedBlinker.h"

#include <gtest/gtest.h>

namespace kest::widgets {
namespace {

TEST(LedBlinker, SteadyStatesNeitherBlinkNorNeedATimer) {
    // In both steady states, Tick must report no change and leave the lamp as it was.
    for (LedState s : {LedState::Off, LedState::On}) {
        LedBlinker led(s, 500);
        const bool lit = s == LedState::On;
        EXPECT_EQ(led.IsLit(), lit);
        EXPECT_FALSE(led.NeedsTimer());
        EXPECT_FALSE(led.Tick());
        EXPECT_EQ(led.IsLit(), lit);
    }
}

TEST(LedBlinker, BlinkStartsLitAndAlternates) {
    LedBlinker led(LedState::Off, 500);
    led.SetState(LedState::Blink);
    EXPECT_TRUE(led.NeedsTimer());
    EXPECT_TRUE(led.IsLit());
    // Blink starts lit and each tick flips it, so four ticks give dark, lit, dark, lit.
    const bool expected[] = {false, true, false, true};
    for (bool lit : expected) {
        // Each tick in Blink reports a change, so a caller knows when to repaint.
        EXPECT_TRUE(led.Tick());
        EXPECT_EQ(led.IsLit(), lit);
    }
    led.Tick();  // now dark
    // Asking to blink again while blinking keeps the rhythm rather than restarting it.
    led.SetState(LedState::Blink);
    EXPECT_FALSE(led.IsLit());
    // Leaving and re-entering Blink starts lit again, whatever phase it stopped in.
    led.SetState(LedState::On);
    EXPECT_TRUE(led.IsLit());
    led.SetState(LedState::Off);
    EXPECT_FALSE(led.IsLit());
    // Off drops the need for a timer even right after blinking.
    EXPECT_FALSE(led.NeedsTimer());
    led.SetState(LedState::Blink);
    EXPECT_TRUE(led.IsLit());
}

TEST(LedBlinker, IntervalHasAFloor) {
    // Each case pairs a requested interval with the one Interval must report, through both the
    // constructor and SetInterval. Anything below kMinIntervalMs, including zero and negative
    // values, is raised to it.
    const struct {
        int asked;
        int kept;
    } cases[] = {{500, 500},
                 {LedBlinker::kMinIntervalMs, LedBlinker::kMinIntervalMs},
                 {1, LedBlinker::kMinIntervalMs},
                 {0, LedBlinker::kMinIntervalMs},
                 {-250, LedBlinker::kMinIntervalMs}};
    for (const auto& c : cases) {
        LedBlinker led(LedState::Blink, c.asked);
        // Streaming the requested value names the failing case in the test output.
        EXPECT_EQ(led.Interval(), c.kept) << c.asked;
        led.SetInterval(c.asked);
        EXPECT_EQ(led.Interval(), c.kept) << c.asked;
    }
}

TEST(LedBlinker, UnlitColourIsDarkButKeepsItsHue) {
    const LedRgb red = LedUnlitColour({255, 0, 0});
    const LedRgb green = LedUnlitColour({0, 255, 0});
    // Full red must come out below 160 in its own channel yet stay above green, so the shade is
    // dark but still reads as red.
    EXPECT_LT(red.r, 160);
    EXPECT_GT(red.r, red.g);
    EXPECT_GT(green.g, green.r);
    EXPECT_LT(green.g, 160);
    // Black stays distinguishable from the background rather than vanishing.
    const LedRgb black = LedUnlitColour({0, 0, 0});
    EXPECT_GT(black.r, 0);
}

}  // namespace
}  // namespace kest::widgets
