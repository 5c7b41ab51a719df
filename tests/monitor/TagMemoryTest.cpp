/*
 * Checks the tag memory model with no reader involved: how the pointer U splits blocks between
 * MONDAT and USER, how the image's accessors map block numbers onto its arrays and give zero
 * outside them, which USER word holds the start date, and how the UID bank's words decode into
 * identity fields.
 */
#include "monitor/model/TagMemory.h"

#include <gtest/gtest.h>

using namespace kest::monitor;

namespace {

TEST(BankLayout, SizesFollowTheAreaPointer) {
    struct Case {
        int u;
        int mondatSize, userFirst, userSize;
    } cases[] = {
        {0x00, 1, 0x02, 254},  {26, 1, 28, 228},  // below 27: MONDAT is still one block
        {27, 1, 29, 227},      {28, 2, 30, 226},
        {0xF0, 214, 0xF2, 14}, {0xFA, 224, 0xFC, 4},  // what start monitor writes
        {253, 227, 255, 1},                           // USER is only block 0xFF
        {254, 228, 256, 0},    {255, 229, 257, 0},    // 254 - U would be -1
        {0x1FA, 224, 0xFC, 4},                        // only bits 0-7 are U
    };
    // Worked case U = 0xF0: MONDAT has U - 26 = 214 blocks, USER starts at U + 2 = 0xF2 and has
    // 254 - U = 14 blocks; below 27 MONDAT stays at one block and USER size never drops below
    // zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U=" << c.u);
        const BankLayout layout = BankLayoutFromU(c.u);
        EXPECT_EQ(layout.u, c.u & 0xFF);
        EXPECT_EQ(layout.mondatSize, c.mondatSize);
        EXPECT_EQ(layout.userFirst, c.userFirst);
        EXPECT_EQ(layout.userSize, c.userSize);
        if (layout.u >= 27) {
            // MONDAT starts at a fixed block and ends at U + 1, so its size grows one for one with
            // U.
            EXPECT_EQ(TagBlock::kMondatFirst + layout.mondatSize - 1, layout.u + 1);
        }
        if (layout.userSize > 0) {
            // USER always runs up to the last block, e.g. 0xF2 + 14 - 1 = 0xFF.
            EXPECT_EQ(layout.userFirst + layout.userSize - 1, TagBlock::kLast);
        }
        EXPECT_LE(layout.mondatSize, TagMemoryImage::kMondatCapacity);
        EXPECT_LE(layout.userSize, TagMemoryImage::kUserCapacity);
    }
}

TEST(TagMemoryImage, AccessorsMapBlocksAndStayInBounds) {
    TagMemoryImage image;
    for (int i = 0; i < TagMemoryImage::kMonregWords; ++i) image.monreg[i] = 0x100u + i;
    for (int i = 0; i < TagMemoryImage::kUidWords; ++i) image.uid[i] = 0x200u + i;
    image.mondat[254] = 0xABCDu;

    // Registers cover blocks 0x10 to 0x1B, so 0x1B reads monreg[11]; the neighbours 0x0F and 0x1C
    // read as zero rather than outside the array.
    EXPECT_EQ(image.Register(0x10), 0x100u);
    EXPECT_EQ(image.Register(0x1B), 0x10Bu);
    EXPECT_EQ(image.Register(0x0F), 0u);
    EXPECT_EQ(image.Register(0x1C), 0u);
    EXPECT_EQ(image.UidWord(0x0E), 0x20Eu);
    EXPECT_EQ(image.UidWord(-1), 0u);
    EXPECT_EQ(image.UidWord(16), 0u);
    EXPECT_EQ(image.MondatWord(254), 0xABCDu);
    EXPECT_EQ(image.MondatWord(255), 0u);
    EXPECT_EQ(image.MondatWord(-1), 0u);

    image.Clear();
    EXPECT_EQ(image.Register(0x10), 0u);
    EXPECT_EQ(image.UidWord(0x0E), 0u);
    EXPECT_EQ(image.MondatWord(254), 0u);
}

TEST(TagMemoryImage, StartDateIsTheLastUserWord) {
    TagMemoryImage image;
    image.user[3] = 28333333u;  // block 0xFF with U = 0xFA
    image.user[253] = 77u;      // block 0xFF with U = 0
    image.user[0] = 5u;         // block 0xFF with U = 253

    // The argument is the USER size: the date is user[size - 1], so size 4 (U = 0xFA) reads
    // user[3]; sizes 0, -1 and 256 give no date.
    EXPECT_EQ(image.StartDate(4), std::optional<std::uint32_t>(28333333u));
    EXPECT_EQ(image.StartDate(254), std::optional<std::uint32_t>(77u));
    EXPECT_EQ(image.StartDate(1), std::optional<std::uint32_t>(5u));
    // U of 254 or 255: no USER block holds a date.
    EXPECT_FALSE(image.StartDate(0).has_value());
    EXPECT_FALSE(image.StartDate(-1).has_value());
    EXPECT_FALSE(image.StartDate(256).has_value());
}

TEST(TagIdentity, FieldsOfTheUidBank) {
    TagMemoryImage image;
    image.uid[0x00] = 0x00070102u;  // version 7 (screen), revision 0x0102
    image.uid[0x01] = 0x00090055u;  // version 9 (read routine), AFI 0x55
    image.uid[0x02] = 0xE03E0A0Bu;  // manufacturer 0x3E
    image.uid[0x03] = 0x000000FFu;  // leading zeros must be printed

    // The UID text is uid[2] then uid[3] as eight upper-case hex digits each; the manufacturer is
    // bits 16 to 23 of uid[2], here 0x3E.
    const TagIdentity id = DecodeTagIdentity(image);
    EXPECT_EQ(id.uidText, "E03E0A0B000000FF");
    EXPECT_EQ(id.manufacturer, kTagManufacturerCode);
    EXPECT_EQ(id.revision, 0x0102);
    EXPECT_EQ(id.versionFromBlock0, 7);
    EXPECT_EQ(id.versionFromBlock1, 9);
    EXPECT_EQ(id.afi, 0x55);
}

}  // namespace
