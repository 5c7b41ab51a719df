// CReader::Cancel from another thread against the simulated reader at the program's 6000 ms
// time-out: a silent reader would hold a tag operation for ten of them.
#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SilentTerminal.h"

using kest::test::ComMapping;
using kest::test::RecordingSink;

using namespace kest::reader;

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Cancels `reader` from a thread of its own after `delayMs`, and tells when it did.
class LateCancel {
public:
    LateCancel(CReader& reader, int delayMs)
        : m_thread([this, &reader, delayMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
              m_at = Clock::now();
              reader.Cancel();
          }) {}
    ~LateCancel() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Milliseconds from the cancel to now, once it was made.
    long long MsSinceCancel() {
        m_thread.join();
        return MsSince(m_at);
    }

private:
    Clock::time_point m_at;
    std::thread m_thread;
};

class ReaderCancelTest : public ::testing::Test {
protected:
    void SetUp() override {
        com.MapAllAway();
        const kest::Status started = sim.Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(3, sim.DevicePath());
        ASSERT_EQ(reader.GetRequestTimeout(), 6000u);
        ASSERT_TRUE(reader.Scan(3));
        sim.ClearCommandLog();
    }
    void TearDown() override {
        reader.ResetCancel();
        reader.Disconnect();
        closePort("COM3");
        closePort("COM4");
    }
    void Sim(const std::string& command) { ASSERT_EQ(sim.Control(command).rfind("ok", 0), 0u); }

    ComMapping com;
    kest::sim::Simulator sim;
    RecordingSink sink;
    CReader reader{&sink};
};

// Every tag operation, each with a word to write and a place for what it reads.
std::vector<std::pair<const char*, std::function<TagResult(CReader&)>>> TagOperations() {
    return {
        {"inventory",
         [](CReader& r) {
             std::string text;
             return r.TagInventory(text);
         }},
        {"read",
         [](CReader& r) {
             std::uint32_t words[4] = {};
             return r.ReadBlocks(words, 0x10, 4);
         }},
        {"write", [](CReader& r) { return r.WriteBlock(0x15, 0x00050001u); }},
        {"ICMfg",
         [](CReader& r) {
             std::string out;
             return r.IcMfgCommand(out, 0xA0, 0x3E04);
         }},
    };
}

TEST_F(ReaderCancelTest, CancelEndsATagOperationOnASilentReaderAfterOneTryAndHoldsUntilReset) {
    Sim("fault silence 1");
    std::vector<int> toldOfTries;
    reader.SetFailedTryFunction([&](int attempt, TagFailure) {
        toldOfTries.push_back(attempt);
        return CReader::AfterFailedTry::TryAgain;
    });
    LateCancel cancel(reader, 200);
    const TagResult result = reader.WriteBlock(0x15, 0x00050001u);
    EXPECT_LT(cancel.MsSinceCancel(), 500);
    EXPECT_EQ(result.cause, TagFailure::Cancelled);
    EXPECT_EQ(result.status, KESTLIB_CANCELLED);
    EXPECT_TRUE(result.sent) << "the write went out: the tag may have taken it";
    EXPECT_EQ(reader.LastTagResult().cause, TagFailure::Cancelled);
    EXPECT_EQ(sim.CommandLog().size(), 1u) << "no further try";
    EXPECT_TRUE(toldOfTries.empty()) << "a cancelled try is no failed try of the reader";
    EXPECT_EQ(DescribeTagFailure(result), "cancelled");

    // Until the reset every operation and exchange fails at once, sending nothing.
    const Clock::time_point start = Clock::now();
    for (const auto& [context, run] : TagOperations()) {
        SCOPED_TRACE(context);
        const TagResult later = run(reader);
        EXPECT_EQ(later.cause, TagFailure::Cancelled);
        EXPECT_FALSE(later.sent);
    }
    EXPECT_EQ(reader.Request("1001", 4), KESTLIB_CANCELLED);
    EXPECT_FALSE(reader.HasResponse());
    EXPECT_LT(MsSince(start), 100);
    EXPECT_EQ(sim.CommandLog().size(), 1u);
    EXPECT_TRUE(reader.IsConnected());

    reader.ResetCancel();
    EXPECT_FALSE(reader.IsCancelled());
    for (const auto& [context, run] : TagOperations()) {
        SCOPED_TRACE(context);
        EXPECT_TRUE(run(reader).Ok());
    }
}

TEST_F(ReaderCancelTest, ACancelBetweenOperationsCostsTheNextOperationNothingAfterReset) {
    // No exchange is under way: the library keeps the cancel for the port's next call.
    reader.Cancel();
    EXPECT_EQ(reader.WriteBlock(0x15, 1).cause, TagFailure::Cancelled);
    reader.ResetCancel();
    std::vector<int> failedTries;
    reader.SetFailedTryFunction([&](int attempt, TagFailure) {
        failedTries.push_back(attempt);
        return CReader::AfterFailedTry::TryAgain;
    });
    const TagResult result = reader.WriteBlock(0x15, 0x00050001u);
    EXPECT_TRUE(result.Ok()) << DescribeTagFailure(result);
    EXPECT_TRUE(failedTries.empty()) << "the left-over cancel is no failed try";
    EXPECT_EQ(sim.CommandLog(), std::vector<std::string>{"5C1015n01000500"});
    EXPECT_EQ(sim.ReadBlock(0x15), 0x00050001u);
}

TEST_F(ReaderCancelTest, AFailedTryListenerThatCancelsEndsTheTries) {
    Sim("fault nak 10");
    reader.SetFailedTryFunction([this](int attempt, TagFailure) {
        if (attempt == 2) reader.Cancel();
        return CReader::AfterFailedTry::TryAgain;
    });
    const TagResult result = reader.WriteBlock(0x15, 7);
    EXPECT_EQ(result.cause, TagFailure::Cancelled);
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(sim.CommandLog().size(), 2u);
    Sim("fault clear");
}

TEST_F(ReaderCancelTest, LinkOperationsStopAtTheCancel) {
    // A scan of a port nobody answers on.
    kest::test::SilentTerminal silent;
    com.Map(4, silent.Path());
    CReader other(nullptr);
    LateCancel scanCancel(other, 200);
    EXPECT_FALSE(other.Scan(4));
    EXPECT_LT(scanCancel.MsSinceCancel(), 500);
    EXPECT_EQ(other.GetScanStatus(), KESTLIB_CANCELLED);
    EXPECT_EQ(findPort("COM4"), KESTLIB_NOT_OPEN) << "the scan closed the port";

    // A reset cancelled in its 2000 ms wait (the default delay) reopens the port at once, and
    // the link works again after the reset of the cancel.
    LateCancel resetCancel(reader, 200);
    reader.Reset();
    EXPECT_LT(resetCancel.MsSinceCancel(), 500);
    EXPECT_EQ(sim.CommandLog(), std::vector<std::string>{"1001"}) << "no configuration";
    EXPECT_TRUE(reader.IsConnected());
    reader.ResetCancel();
    std::string inventory;
    EXPECT_TRUE(reader.TagInventory(inventory).Ok());

    // A cancelled disconnect sends nothing, and still lets the port go.
    sim.ClearCommandLog();
    reader.Cancel();
    reader.Disconnect();
    EXPECT_TRUE(sim.CommandLog().empty());
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_EQ(findPort("COM3"), KESTLIB_NOT_OPEN);
}

}  // namespace
