// Monitor operations cancelled at a chosen step against the simulated tag: each ends Cancelled,
// says where it stopped and what the tag was left with, and the tag is left so.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MonitorTestSupport.h"
#include "monitor/Calibration.h"
#include "monitor/Inventory.h"
#include "monitor/MonitorControl.h"

namespace kest::monitor::test {
namespace {

using Fields = std::array<std::string, kConfigFieldCount>;

// startup, interval, high, low, average, alarm count
const Fields kPage = {"0", "1", "30.0", "10.0", "0", "20"};

class MonitorCancelTest : public SimBench {
protected:
    void TearDown() override {
        Clear();
        SimBench::TearDown();
    }

    // The three places a cancel comes from in the window: the Cancel button while the sequence
    // waits or runs a tag operation, and the reader left silent so that a try fails first.
    // Cancels as the n-th tag operation from now begins: nothing of it is sent.
    void CancelAtOperation(int n) {
        console.operations = 0;
        console.onOperation = [this, n](int operation) {
            if (operation == n) reader.Cancel();
        };
    }
    // Cancels when the sequence begins a fixed wait of `ms` (the window's delay returns then).
    void CancelInWait(unsigned ms) {
        onWait = [this, ms](unsigned waited) {
            if (waited == ms) reader.Cancel();
        };
    }
    // The n-th tag operation's first try goes out and is not answered; the cancel follows it.
    void CancelAfterFirstTryOf(int n) {
        console.operations = 0;
        console.onOperation = [this, n](int operation) {
            if (operation == n) Sim("fault silence 1");
        };
        reader.SetFailedTryFunction([this](int, CReader::TagFailure) {
            reader.Cancel();
            return CReader::AfterFailedTry::TryAgain;
        });
    }

    void Clear() {
        console.onOperation = nullptr;
        onWait = nullptr;
        reader.SetFailedTryFunction(nullptr);
        reader.ResetCancel();
    }

    bool Logging() { return sim.Control("status").find("not logging") == std::string::npos; }

    Outcome Start() {
        MonitorSession session = Session();
        return StartFromPage(session);
    }
};

TEST_F(MonitorCancelTest, EachOperationSaysWhereItStoppedAndWhatTheTagWasLeftWith) {
    struct Case {
        const char* context;
        bool loggingBefore;
        std::function<void()> arrange;
        std::function<Outcome()> run;
        std::string text;
        bool loggingAfter;
        bool onStatusLine = true;
    };
    const auto start = [this] { return Start(); };
    const auto stop = [this] {
        MonitorSession session = Session();
        return StopFromPage(session);
    };
    const Case cases[] = {
        {"start, before its first step", false, [&] { CancelAtOperation(1); }, start,
         "Start Monitor cancelled before reading the UID bank: the tag was not changed", false},
        {"start, among the register writes", false, [&] { CancelAtOperation(5); }, start,
         "Start Monitor cancelled after writing the timer register: the tag is not started", false},
        {"start, the start command sent but not answered", false,
         [&] { CancelAfterFirstTryOf(11); }, start,
         "Start Monitor cancelled while sending the start command: the tag may have started", true},
        {"start, in the wait after the start command", false, [&] { CancelInWait(2000); }, start,
         "Start Monitor cancelled after sending the start command: the tag was started", true},
        {"start of a logging tag, before STARTMON is cleared", true, [&] { CancelInWait(1000); },
         start, "Start Monitor cancelled after reading the MONREG bank: the tag still logs", true},
        {"start of a logging tag, after STARTMON was cleared", true, [&] { CancelAtOperation(4); },
         start,
         "Start Monitor cancelled after clearing STARTMON: the tag was stopped and not started "
         "again",
         false},
        {"stop, before the stop command", true, [&] { CancelAtOperation(3); }, stop,
         "Stop Monitor cancelled after reading the MONREG bank: the tag still logs", true},
        {"stop, in the wait after the stop command", true, [&] { CancelInWait(1000); }, stop,
         "Stop Monitor cancelled after sending the stop command: the tag was stopped", false},
        {"status", true, [&] { CancelAtOperation(1); },
         [this] {
             MonitorSession session = Session();
             return StatusFromPage(session);
         },
         "Get Monitor Status cancelled before reading the MONREG bank: the tag was not changed",
         true},
        {"calibration, before its first calibration command", false, [&] { CancelAtOperation(5); },
         [this] {
             MonitorSession session = Session();
             return CalibrateFromPage(session);
         },
         "Calibration cancelled after writing the sensor flags: the tag was stopped, the "
         "calibration constants were not written",
         false},
        {"inventory", false, [&] { CancelAtOperation(1); },
         [this] {
             MonitorSession session = Session();
             return RunInventory(session).outcome;
         },
         "Tag Inventory cancelled while searching for a tag: nothing was found", false, false},
        {"reader default, in the reset's wait", false, [&] { CancelInWait(2000); },
         [this] {
             MonitorSession session = Session();
             return RunReaderDefault(session);
         },
         "Reader Default cancelled while resetting the reader: the reader may not be in its "
         "default state",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        Sim("tag new");
        FillPage(kPage, false, true, LogMode::Continuous);
        if (c.loggingBefore) {
            ASSERT_EQ(Start(), Outcome::Completed);
        }
        ASSERT_EQ(Logging(), c.loggingBefore);
        const std::uint32_t calibration = sim.ReadBlock(TagBlock::kCalibrationConstant);
        view.status.clear();

        c.arrange();
        const Outcome outcome = c.run();
        Clear();
        EXPECT_EQ(outcome, Outcome::Cancelled);
        EXPECT_EQ(outcome.text, c.text);
        if (c.onStatusLine) {
            EXPECT_EQ(view.status, c.text);
        }
        EXPECT_EQ(Logging(), c.loggingAfter);
        EXPECT_EQ(sim.ReadBlock(TagBlock::kCalibrationConstant), calibration);
        Sim("fault clear");
    }
}

TEST_F(MonitorCancelTest, TheStepsAfterACancelAreNotSent) {
    FillPage(kPage, false, true, LogMode::Continuous);
    CancelAtOperation(5);
    EXPECT_EQ(Start(), Outcome::Cancelled);
    // UID and MONREG read, the area and timer registers written; nothing after them.
    ASSERT_EQ(Commands().size(), 4u);
    EXPECT_EQ(Commands()[3].rfind("5C1015n", 0), 0u) << "the timer register was the last write";

    // After the reset of the cancel the same start runs through.
    Clear();
    EXPECT_EQ(Start(), Outcome::Completed);
    EXPECT_TRUE(Logging());
}

}  // namespace
}  // namespace kest::monitor::test
