// "Inventory" and "Reader Default" against the simulated reader and tag.
#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "monitor/Inventory.h"

namespace kest::monitor::test {
namespace {

using InventoryTest = SimBench;

// Each round clears the transcript and compares it in full. The first lines show the three
// inventory fields being emptied before the search icon, the gauge and "Searching..." appear,
// followed by one reader exchange and the decoded result.
TEST_F(InventoryTest, ShowsAfiDsfidAndTheUidOfTheTagInTheField) {
    MonitorSession session = Session();
    // Twice: the second run clears the page of the first before it searches.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        transcript.clear();
        EXPECT_EQ(RunInventory(session), Outcome::Completed);
        const std::vector<std::string> expected = {
            "[inventory] Uid: \"\"",
            "[inventory] Afi: \"\"",
            "[inventory] Dsfid: \"\"",
            "[inventory] icon search",
            "[inventory] gauge 0",
            "[inventory] gauge range 2",
            "[inventory] Uid: \"Searching...\"",
            "[inventory] gauge 1",
            "Tag Inventory",
            "TX >> S4C16n",
            "RX << A4C160y00219F3D7B5C0A3EE00100",
            "[inventory] Afi: \"00\"",
            "[inventory] Dsfid: \"01\"",
            "[inventory] Uid: \"E0 3E 0A 5C 7B 3D 9F 21 \"",
            "[inventory] icon found",
            "[inventory] gauge 2",
        };
        EXPECT_EQ(transcript, expected);
    }
    // The UID text has eight two-digit groups, each followed by a space: 8 × 3 = 24 characters.
    EXPECT_EQ(view.inventory[0].size(), 24u);
    // At least one repaint per round, since two rounds ran.
    EXPECT_GE(view.repaints, 2) << "\"Searching...\" is shown before the reader is asked";
}

TEST_F(InventoryTest, NoAnswerShowsNotFound) {
    struct Case {
        const char* context;
        std::function<void()> arrange;
        // Commands the simulated reader receives: kMaxTries when every try fails, 1 when the first
        // answer starts correctly but is cut off, and 0 with no link.
        std::size_t commands;
    };
    const Case cases[] = {
        {"no tag in the field", [&] { Sim("field off"); }, CReader::kMaxTries},
        {"the reader refuses every try", [&] { Sim("fault nak 10"); }, CReader::kMaxTries},
        // Accepted by the reader (it starts right), but it ends before the UID.
        {"an answer cut short", [&] { Sim("fault cut"); }, 1},
        {"no link: nothing is sent", [&] { reader.Disconnect(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        Sim("field on");
        // Stale text from an earlier find, so the checks below show that a failure overwrites all
        // three fields.
        view.inventory = {"E0 3E ", "00", "01"};
        c.arrange();
        // Cleared after arrange, so Commands() counts only what the inventory itself sends.
        sim.ClearCommandLog();
        MonitorSession session = Session();
        EXPECT_EQ(RunInventory(session), Outcome::Failed);
        EXPECT_EQ(view.inventory, (std::array<std::string, 3>{"Not Found", "", ""}));
        EXPECT_EQ(view.inventoryIcon, InventoryIcon::Fail);
        // Even on failure the gauge ends at its full range of 2.
        EXPECT_EQ(view.inventoryGauge, 2);
        EXPECT_EQ(view.inventoryGaugeRange, 2);
        EXPECT_EQ(Commands().size(), c.commands);
    }
}

// The reader's text becomes numbers, and the page's and tmxctl's texts come back from them.
TEST(InventoryText, ParsesToNumbersAndFormatsBack) {
    // The text order is AFI, DSFID, then the eight UID bytes with the most significant first: "E0
    // 3E ... 21" becomes 0xE03E0A5C7B3D9F21.
    const Expected<TagInventory> tag = ParseInventoryText("00 01 E0 3E 0A 5C 7B 3D 9F 21");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->uid, 0xE03E0A5C7B3D9F21u);
    EXPECT_EQ(tag->afi, 0x00);
    EXPECT_EQ(tag->dsfid, 0x01);
    EXPECT_EQ(UidGroups(tag->uid), "E0 3E 0A 5C 7B 3D 9F 21 ");
    EXPECT_EQ(UidHex(tag->uid), "E03E0A5C7B3D9F21");
    // UidHex always pads to 16 hex digits.
    EXPECT_EQ(UidHex(0x1F), "000000000000001F") << "leading zero bytes are kept";
    EXPECT_EQ(HexByteText(0x0A), "0A");

    // Lower-case digits are accepted, and bytes at 0x80 and above come through unchanged in afi,
    // dsfid and the top of the uid.
    const Expected<TagInventory> high = ParseInventoryText("FF 80 ff ee dd cc bb aa 99 88");
    ASSERT_TRUE(high);
    EXPECT_EQ(high->uid, 0xFFEEDDCCBBAA9988u);
    EXPECT_EQ(high->afi, 0xFF);
    EXPECT_EQ(high->dsfid, 0x80);

    // Rejected inputs: only nine bytes, the non-hex digit G, a "0x" prefix, and the empty string.
    for (const char* bad : {"00 01 E0 3E 0A 5C 7B 3D 9F", "00 01 E0 3E 0A 5C 7B 3D 9F 2G",
                            "0x 01 E0 3E 0A 5C 7B 3D 9F 21", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseInventoryText(bad));
    }
}

TEST_F(InventoryTest, ReaderDefaultResetsALinkedReaderAndAlwaysEndsTheSame) {
    struct Case {
        const char* context;
        bool linked;
        std::vector<std::string> commands;
        std::vector<unsigned> waits;  // the reset's own 2000 ms, then the page's 1000 ms
    };
    // The linked case must come first, because Disconnect in the second case is not undone inside
    // the loop.
    const Case cases[] = {
        {"linked",
         true,
         {"1001", "1011020002", "1c31010000", "1c31020000", "1c31030001"},
         {CReader::kResetWaitMs, 1000}},
        {"no link: no reset, the same page", false, {}, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        if (!c.linked) reader.Disconnect();
        sim.ClearCommandLog();
        transcript.clear();
        waits.clear();
        // Stale page text, so the check below shows the operation replaces all three fields.
        view.inventory = {"x", "y", "z"};
        MonitorSession session = Session();
        EXPECT_EQ(RunReaderDefault(session), Outcome::Completed);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(view.inventory,
                  (std::array<std::string, 3>{"Reader set to default status", "", ""}));
        // Reader Default leaves the Search icon, not Found or Fail.
        EXPECT_EQ(view.inventoryIcon, InventoryIcon::Search);
        EXPECT_EQ(view.inventoryGauge, 2);

        // "Reader Reset..." shows before the reset, the gauge moves after it, and the
        // closing text follows the page's one-second wait.
        const auto at = [&](const std::string& line) {
            // at returns the index of the first matching line, or transcript.size() when the line
            // is absent, so a missing line sorts after every present one.
            return std::find(transcript.begin(), transcript.end(), line) - transcript.begin();
        };
        const auto resetShown = at("[inventory] Uid: \"Reader Reset...\"");
        const auto reset = at("Reset Reader");
        const auto gauge = at("[inventory] gauge 1");
        const auto wait = at("[wait] 1000 ms");
        const auto done = at("[inventory] Uid: \"Reader set to default status\"");
        if (c.linked) {
            EXPECT_LT(resetShown, reset);
            EXPECT_LT(reset, gauge);
        } else {
            // With no link the reset line is absent, so at gives the transcript size; the ordering
            // check then runs from "Reader Reset..." straight to the gauge.
            EXPECT_EQ(reset, static_cast<std::ptrdiff_t>(transcript.size())) << "no reset";
            EXPECT_LT(resetShown, gauge);
        }
        EXPECT_LT(gauge, wait);
        EXPECT_LT(wait, done);
    }
}

}  // namespace
}  // namespace kest::monitor::test
