// The start's refusals checked before anything is asked or erased: the same outcome and status
// text as "Start Monitor" itself on the same page and tag, reached with the UID read alone.
#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "monitor/StartCheck.h"

namespace kest::monitor::test {
namespace {

class StartCheckTest : public SimBench {
protected:
    Outcome Check(bool connected = true) {
        MonitorSession session = Session(connected);
        return CheckStartAgainstTag(session, ReadNormalisedConfig(view, state));
    }
    Outcome Start(bool connected = true) {
        MonitorSession session = Session(connected);
        return StartFromPage(session);
    }
};

// On a tag of 0.2 C a step and 20 C offset a limit byte holds -20.0 to 31.0 C.
TEST_F(StartCheckTest, RefusesWhatTheStartRefusesWithItsText) {
    sim.WriteBlock(TagBlock::kUidTemperature, 0x00001414);
    sim.WriteBlock(0x1B, (1968u << 16) | 2148u);  // calibrated: the start asks nothing
    struct Case {
        const char* context;
        const char* high;
        const char* low;
        LogMode mode;
        bool connected;
        std::vector<std::string> commands;  // what the check sends
    };
    const std::vector<std::string> uidRead = {"4C12000Fn"};
    const Case cases[] = {
        {"limits the tag holds", "31.0", "-20.0", LogMode::Outband, true, uidRead},
        {"high limit above the tag's", "31.2", "0.0", LogMode::Outband, true, uidRead},
        {"low limit below the tag's", "10.0", "-50.0", LogMode::Outband, true, uidRead},
        {"continuous: limits not written", "80.0", "-50.0", LogMode::Continuous, true, uidRead},
        {"limits the wrong way round", "30.0", "30.0", LogMode::Outband, true, {}},
        {"no reader", "31.2", "0.0", LogMode::Outband, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sim.WriteBlock(TagBlock::kStatus, 0);
        FillPage({"0", "1", c.high, c.low, "0", "20"}, true, true, c.mode);
        const auto memory = sim.Memory();
        sim.ClearCommandLog();

        const Outcome check = Check(c.connected);
        const std::string checkStatus = view.status;
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(sim.Memory(), memory);

        const Outcome start = Start(c.connected);
        EXPECT_EQ(check.kind, start.kind);
        if (start == Outcome::Completed) {
            EXPECT_EQ(checkStatus, "");
            continue;
        }
        EXPECT_EQ(check.text, start.text);
        EXPECT_EQ(checkStatus, view.status);
    }
}

TEST_F(StartCheckTest, AUidBankThatCannotBeReadRefusesTheStart) {
    FillPage({"0", "1", "30.0", "10.0", "0", "20"}, true, true, LogMode::Outband);
    FailOperation(1);
    const Outcome check = Check();
    EXPECT_EQ(check, Outcome::Failed);
    EXPECT_EQ(check.text, "Reading UID Bank - Error");
    EXPECT_EQ(view.status, "Reading UID Bank - Error");
}

}  // namespace
}  // namespace kest::monitor::test
