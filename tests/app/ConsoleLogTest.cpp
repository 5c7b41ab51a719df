/*
 * ConsoleLog buffers console lines without a window: Append returns an update whose `append` flag
 * says whether its text is to be shown now. Running, each line comes straight back; after Stop
 * lines are held, and Start returns them as one update in order and empties the store. Clear drops
 * held lines and stays stopped.
 */
#include <gtest/gtest.h>

#include "app/ConsoleLog.h"

using namespace kest::ui;

namespace {

TEST(ConsoleLogTest, LinesShowAtOnceWhileRunning) {
    ConsoleLog log;
    const ConsoleUpdate u = log.Append("TX >> S1001\n");
    EXPECT_TRUE(u.append);
    EXPECT_EQ(u.text, "TX >> S1001\n");
    EXPECT_TRUE(log.HeldText().empty());
}

TEST(ConsoleLogTest, HeldLinesAppearTogetherInOrderAtStart) {
    ConsoleLog log;
    log.Append("before\n");
    log.Stop();
    EXPECT_FALSE(log.Append("one\n").append);
    EXPECT_FALSE(log.Append("two\n").append);
    log.Stop();  // a second stop keeps what is held
    EXPECT_FALSE(log.Append("three\n").append);

    const ConsoleUpdate u = log.Start();
    EXPECT_TRUE(u.append);
    EXPECT_EQ(u.text, "one\ntwo\nthree\n");
    EXPECT_FALSE(log.IsStopped());

    // Running again: new lines show directly, a second start shows nothing twice.
    EXPECT_EQ(log.Append("four\n").text, "four\n");
    // Start while running has nothing to release, so its update is not appended.
    EXPECT_FALSE(log.Start().append);

    // The next stop begins a new collection.
    log.Stop();
    log.Append("five\n");
    EXPECT_EQ(log.Start().text, "five\n");
}

TEST(ConsoleLogTest, ClearWhileStoppedDropsHeldLines) {
    ConsoleLog log;
    log.Stop();
    log.Append("dropped\n");
    log.Clear();
    EXPECT_TRUE(log.IsStopped());
    log.Append("kept\n");
    const ConsoleUpdate u = log.Start();
    EXPECT_TRUE(u.append);
    EXPECT_EQ(u.text, "kept\n");
}

TEST(ConsoleLogTest, PassesLatin1BytesUnchanged) {
    ConsoleLog log;
    log.Stop();
    log.Append("RX << A\xB0\xFF\n");
    // Bytes above 0x7F come back unchanged.
    EXPECT_EQ(log.Start().text, "RX << A\xB0\xFF\n");
}

}  // namespace
