/*
 * Tests LedCtrl as a real window inside a shown frame. SetUp builds a 200x120 frame holding a
 * 100x40 green LED that starts Off with a 500 ms interval. Each test then reads the control's
 * state or the centre pixel of a snapshot, calling Redraw after a change before sampling. The
 * blinking tests shorten the interval and pump the event loop with PumpUntil until the lit flag
 * flips, which drives the control's own timer.
 */
#include "app/widgets/LedCtrl.h"

#include "tests/support/ToolkitWait.h"
#include "tests/widgets/WxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace kest::widgets {
namespace {

using test::PixelAt;
using test::PumpUntil;

class LedCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "led test", wxDefaultPosition, wxSize(200, 120));
        // As on the touch page: green, off, 500 ms.
        led_ = new LedCtrl(frame_, wxID_ANY, *wxGREEN, LedState::Off, 500, wxDefaultPosition,
                           wxSize(100, 40));
        frame_->Show();
    }
    // Destroying the frame also destroys its child LED, so the control is never destroyed
    // separately here.
    void TearDown() override { frame_->Destroy(); }

    test::Rgb Centre() {
        // This size must match the one given to LedCtrl in SetUp, so the sampled pixel is the
        // lamp's centre at (50, 20).
        const wxSize size(100, 40);
        const wxImage image = test::Snapshot(*led_, size);
        return PixelAt(image, size.x / 2, size.y / 2);
    }

    wxFrame* frame_ = nullptr;
    LedCtrl* led_ = nullptr;
};

TEST_F(LedCtrlTest, LampShowsItsColourWhenOnAndADarkShadeWhenOff) {
    EXPECT_FALSE(led_->IsLit());
    EXPECT_FALSE(led_->IsBlinking());
    // The Off shade sampled here is the baseline that the lit green is compared against.
    const test::Rgb off = Centre();

    led_->SetState(LedState::On);
    led_->Redraw();
    const test::Rgb green = Centre();
    // The margins of 80 and 60 require a clearly green pixel that is clearly brighter than the Off
    // shade.
    EXPECT_GT(green.g, green.r + 80);
    EXPECT_GT(green.g, off.g + 60);

    led_->SetColour(*wxRED);
    led_->Redraw();
    const test::Rgb red = Centre();
    EXPECT_GT(red.r, red.g + 80);
    EXPECT_EQ(led_->GetColour(), *wxRED);
}

TEST_F(LedCtrlTest, BlinkingAlternatesOnTheTimerAndStopsWithTheState) {
    // A 20 ms interval keeps the waits short. The first wait sees the lamp go dark and the second
    // sees it lit again, so at least two timer ticks reached the control.
    led_->SetBlinkInterval(20);
    led_->SetState(LedState::Blink);
    EXPECT_TRUE(led_->IsBlinking());
    EXPECT_TRUE(led_->IsLit());
    EXPECT_TRUE(PumpUntil([&] { return !led_->IsLit(); }));
    EXPECT_TRUE(PumpUntil([&] { return led_->IsLit(); }));

    led_->SetState(LedState::On);
    EXPECT_FALSE(led_->IsBlinking());
    EXPECT_TRUE(led_->IsLit());
    led_->SetState(LedState::Off);
    EXPECT_FALSE(led_->IsLit());
}

TEST_F(LedCtrlTest, DestroyingABlinkingLedLeavesNoTimerBehind) {
    led_->SetBlinkInterval(10);
    led_->SetState(LedState::Blink);
    led_->Destroy();
    // Cleared so nothing later in the test reaches the destroyed control through the fixture.
    led_ = nullptr;
    // Ticks due after destruction must not reach the deleted control.
    PumpUntil([] { return false; }, 100);
    SUCCEED();
}

}  // namespace
}  // namespace kest::widgets
