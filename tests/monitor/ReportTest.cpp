// The report's rows and tables in their two forms, and the memory dump, from images built
// by hand. The whole layout of real runs is checked against the golden files.
#include "monitor/model/Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "TextLines.h"

namespace {

using namespace kest::monitor;
using kest::test::Lines;

constexpr std::int64_t kNow = 1262300399;  // 31.12.2009 23:59:59 in the test zone

// The line that starts with `prefix`, or "" when there is none.
std::string LineStarting(const std::string& text, const std::string& prefix) {
    // Lines keeps each line's terminator, which is why the expectations end in "\r\n" or "\n"; the
    // first matching line wins, so a prefix must be long enough to skip earlier rows.
    for (const std::string& line : Lines(text))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// Counts occurrences that may overlap, because each search restarts one character after the last
// hit: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each test gets a fresh fixture, so the settings below are the baseline each test changes; the
// zone member lives for the whole test, so every date, kNow included, formats in the test zone.
class ReportTest : public ::testing::Test {
protected:
    ReportTest() {
        image.uid[0x00] = 0x00210102;  // version 0x21 (screen), revision 0x0102
        image.uid[0x01] = 0x00050100;  // version 0x05 (saved), AFI 0x00
        image.uid[0x02] = 0xE03E0A5C;  // manufacturer 0x3E
        image.uid[0x03] = 0x7B3D9F21;
        // Slope 0.5 and offset 40 turn a raw byte into raw x 0.5 - 40 degrees: 0x7C (124) gives
        // 22.0, and a zero byte gives -40.0, which is what rows of an untouched MONDAT show.
        state.temperature = TemperatureScale{0.5, 40.0};
        // 224 MONDAT and 4 USER blocks are the sizes for U 0xFA (250), matching the dump cases
        // where U 240 gives 214 and 14 and U 253 gives 227 and 1: U - 26 and 254 - U.
        state.mondatSize = 224;
        state.userSize = 4;
        state.area.u = 0xFA;
        state.area.a = 10;
        // Sample n is dated start + startup + (n - 1) x interval minutes, so with these values the
        // first rows read 14:05, 14:15, 14:25.
        state.timer.startupTime = 5;
        state.timer.interval = 10;
        // The start date is held in minutes in the last USER block; 1262300400 is kNow plus one
        // second, midnight in the test zone, and 600 minutes earlier is 14:00.
        image.user[3] = static_cast<std::uint32_t>(1262300400 / 60 - 600);  // 31.12.2009 14:00
    }

    // Every report is built from these members with kNow as its time, so a test changes image or
    // state first and builds afterwards.
    std::string Build(const ReportForm& form) {
        return BuildReport({image, state, kNow, "TMX7450 Touch Sensor Monitor", "1.0"}, form);
    }

    const kest::test::ScopedTimeZone zone;
    TagMemoryImage image;
    MonitorState state;
};

TEST_F(ReportTest, MonitorModeLineNamesTheSensorsInUse) {
    struct Case {
        const char* what;
        bool temperature, outband, x, xDiff, y, yDiff, interrupt;
        const char* mode;
    };
    // The cases show how the parts join: each part after the first carries its own leading comma,
    // Y included, and "Interrupt Mode" appears only with the X sensor, not with temperature alone
    // or with nothing in use.
    const Case cases[] = {
        {"everything", true, true, true, true, true, false, true,
         "Temperatur (Outband), X-Sensor (Differential), Y-Sensor (Single Ended), Interrupt Mode"},
        {"nothing in use", false, false, false, false, false, false, true, ""},
        {"temperature only", true, false, false, false, false, false, true,
         "Temperatur (Continuous)"},
        {"only Y begins with its comma", false, false, false, false, true, true, false,
         ", Y-Sensor (Differential)"},
        {"X single ended, interrupt mode", false, false, true, false, false, false, true,
         "X-Sensor (Single Ended), Interrupt Mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.extSense.temperatureOn = c.temperature;
        state.status.outband = c.outband;
        state.extSense.xOn = c.x;
        state.extSense.xDifferential = c.xDiff;
        state.extSense.yOn = c.y;
        state.extSense.yDifferential = c.yDiff;
        state.extSense.interruptMode = c.interrupt;
        // Both forms must give the same Monitor Mode line.
        for (const ReportForm* form : {&kScreenReport, &kSavedReport})
            EXPECT_EQ(LineStarting(Build(*form), "           Monitor Mode:"),
                      std::string("           Monitor Mode:\t") + c.mode + "\r\n");
    }
}

// The screen form takes the version from the top byte of uid[0] (0x21, shown in decimal as v33),
// and the saved form from uid[1] (v05); revision 0x0102 shows as v258 in both.
TEST_F(ReportTest, IdentityRowsTakeEachFormsVersionSource) {
    const std::string screen = Build(kScreenReport);
    const std::string saved = Build(kSavedReport);
    EXPECT_EQ(LineStarting(screen, "            Tag Version:"),
              "            Tag Version:\tv33\r\n");
    EXPECT_EQ(LineStarting(saved, "            Tag Version:"), "            Tag Version:\tv05\r\n");
    for (const std::string& r : {screen, saved}) {
        EXPECT_EQ(LineStarting(r, "                    UID:"),
                  "                    UID:\t0xE03E0A5C7B3D9F21\r\n");
        EXPECT_EQ(LineStarting(r, "                TAG MFC:"),
                  "                TAG MFC:\t0x3E\tQuenmar\r\n");
        EXPECT_EQ(LineStarting(r, "           Tag Revision:"),
                  "           Tag Revision:\tv258\r\n");
    }
    // The title and Date rows end in a bare "\n" on screen and "\r\n" in the file, and the
    // screen's Date label sits two spaces further right; 7 spaces, 32 characters of name and
    // version, and "\n" make the 40 characters compared.
    EXPECT_EQ(screen.substr(0, 40), "       TMX7450 Touch Sensor Monitor 1.0\n");
    EXPECT_EQ(saved.substr(0, 41), "       TMX7450 Touch Sensor Monitor 1.0\r\n");
    EXPECT_EQ(LineStarting(screen, "                     Date:"),
              "                     Date:\t31. Dec 2009, 23:59:59\n");
    EXPECT_EQ(LineStarting(saved, "                   Date:"),
              "                   Date:\t31. Dec 2009, 23:59:59\r\n");

    // With a maker code the table does not name, the name column stays empty but its tab remains.
    image.uid[0x02] = 0xE0150A5C;  // another maker: the line ends after the code
    EXPECT_EQ(LineStarting(Build(kScreenReport), "                TAG MFC:"),
              "                TAG MFC:\t0x15\t\r\n");
}

TEST_F(ReportTest, DegreeSignIsTheLatin1Byte) {
    state.extSense.temperatureOn = true;
    for (const ReportForm* form : {&kScreenReport, &kSavedReport}) {
        const std::string r = Build(*form);
        // The slope shows with two decimals, padded to six characters.
        EXPECT_EQ(LineStarting(r, "           Temp Slope"),
                  "           Temp Slope [\xB0"
                  "C/lsb]:\t  0.50\r\n");
        EXPECT_EQ(Count(r,
                        "\xB0"
                        "C]"),
                  4u);                        // offset, two limits, the table header
        EXPECT_EQ(Count(r, "\xC2\xB0"), 0u);  // never UTF-8
    }
}

TEST_F(ReportTest, CapacitanceLimitsShowThreeDecimalsOnScreenTwoInTheFile) {
    // The limit word holds the high raw value in its upper half and the low in its lower half.
    // Each limit is (raw - calX) / 1000 pF: (3648 - 2148) / 1000 = 1.500, and (0 - 2148) / 1000 =
    // -2.148, rounded to -2.15 in the file.
    state.calX = 2148;
    state.xLimits = DecodeCapacitanceLimitWord((3648u << 16) | 0u, state.calX);
    EXPECT_EQ(LineStarting(Build(kScreenReport), "      X-Sensor Limit High"),
              "      X-Sensor Limit High [pf]:\t 1.500\r\n");
    EXPECT_EQ(LineStarting(Build(kSavedReport), "       X-Sensor Limit Low"),
              "       X-Sensor Limit Low [pf]:\t -2.15\r\n");
}

// The temperature words begin at index 10, the area's A. Each word holds four samples, one per
// byte, so two words give eight rows; here all four bytes of each word are equal.
TEST_F(ReportTest, ContinuousTableRowsAreNumberedAndDatedPerSample) {
    state.extSense.temperatureOn = true;
    state.status.tempAdrCount = 2;
    image.mondat[10] = 0x7C7C7C7C;  // 22.0 C
    image.mondat[11] = 0x8D8D8D8D;  // 30.5 C
    const std::vector<std::string> screen = Lines(Build(kScreenReport));
    const auto header = std::find(screen.begin(), screen.end(),
                                  "Nbr             Date\t   Temp [\xB0"
                                  "C]\r\n");
    ASSERT_NE(header, screen.end());
    // The header, eight rows and the closing blank line make ten lines from the header on.
    ASSERT_GE(screen.end() - header, 10);
    // Start date 14:00, startup 5 minutes, interval 10: 14:05, 14:15, ...
    EXPECT_EQ(header[1], "001 31.12.2009 14:05\t\t22.00\r\n");
    // Row 4 is 14:05 + 3 x 10 = 14:35 and row 8 is 14:05 + 7 x 10 = 15:15; row 5 is the first
    // sample of the second word.
    EXPECT_EQ(header[4], "004 31.12.2009 14:35\t\t22.00\r\n");
    EXPECT_EQ(header[8], "008 31.12.2009 15:15\t\t30.50\r\n");
    EXPECT_EQ(header[9], "\r\n");
    EXPECT_EQ(header + 10, screen.end());  // no touch table without interrupt mode

    const std::vector<std::string> saved = Lines(Build(kSavedReport));
    const auto savedHeader = std::find(saved.begin(), saved.end(),
                                       "            Date\t Temp [\xB0"
                                       "C]\r\n");
    // The saved form drops the row numbers and shifts the header text, but its dates and values
    // match the screen's.
    ASSERT_NE(savedHeader, saved.end());
    EXPECT_EQ(savedHeader[1], "31.12.2009 14:05\t\t22.00\r\n");
    EXPECT_EQ(savedHeader[8], "31.12.2009 15:15\t\t30.50\r\n");
}

// In outband mode each word holds two halves, and a row's date comes from the index in the half,
// not from its position: index 3 gives 14:05 + 3 x 10 = 14:35. Saved rows alternate three and two
// tabs before the value, starting with three.
TEST_F(ReportTest, SavedOutbandRowsAlternateThreeAndTwoTabs) {
    state.extSense.temperatureOn = true;
    state.status.outband = true;
    state.status.tempAdrCount = 2;
    image.mondat[10] = 0x02960196;  // 35.0 C at indices 1 and 2
    image.mondat[11] = 0x00000350;  // 0.0 C at index 3, an empty half
    const std::string saved = Build(kSavedReport);
    EXPECT_NE(saved.find("\r\n31.12.2009 14:15\t\t\t35.00\r\n"
                         "31.12.2009 14:25\t\t35.00\r\n"
                         "31.12.2009 14:35\t\t\t 0.00\r\n"
                         "31.12.2009 18:21\t\t-40.00\r\n\r\n"),
              std::string::npos)
        << saved;
    // The screen form numbers the same row 003 and keeps two tabs.
    EXPECT_NE(Build(kScreenReport).find("003 31.12.2009 14:35\t\t 0.00\r\n"), std::string::npos);
}

// Touch values are raw x 16 minus the calibration, in thousandths of a pF: X 0xF6 gives 246 x 16 -
// 2148 = 1788, Y 0x0A gives 160 - 1968 = -1808, and Y 0x7B gives 1968 - 1968 = 0. A row is dated
// start + startup + interval x 10 + minute: 14:05 + 10 + 3 = 14:18, and 14:05 + 20 = 14:25.
TEST_F(ReportTest, TouchTableBlanksUnusableValuesAndDropsYOnScreenOnly) {
    state.extSense.interruptMode = true;
    state.status.touchCount = 2;
    state.calX = 2148;
    state.calY = 1968;
    image.mondat[0] = 0x01030AF6;  // interval 1, minute 3: X 0xF6, Y 0x0A
    image.mondat[1] = 0x02007B00;  // interval 2, minute 0: X raw 0 (no value), Y 0x7B
    struct Case {
        const char* what;
        bool yOn;
        const ReportForm* form;
        const char* rows;
    };
    // On screen, an X raw of 0 leaves a blank five-character column, and Y off drops the Y values
    // but keeps their header. The saved form shows -2.148 for that X and keeps Y even when Y is
    // off.
    const Case cases[] = {
        {"screen, Y on", true, &kScreenReport,
         "Nbr             Date\t  X-Sens [pF]\t  Y-Sens [pF]\r\n"
         "001 31.12.2009 14:18\t\t1.788\t\t-1.808\r\n"
         "002 31.12.2009 14:25\t\t     \t\t0.000\r\n"},
        {"screen, Y off", false, &kScreenReport,
         "Nbr             Date\t  X-Sens [pF]\t  Y-Sens [pF]\r\n"
         "001 31.12.2009 14:18\t\t1.788\r\n"
         "002 31.12.2009 14:25\t\t     \r\n"},
        {"saved, Y off", false, &kSavedReport,
         "           Date\tX-Sens [pF]\tY-Sens [pF]\r\n"
         "31.12.2009 14:18\t1.788\t\t-1.808\r\n"
         "31.12.2009 14:25\t-2.148\t\t0.000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.extSense.yOn = c.yOn;
        const std::string r = Build(*c.form);
        // The touch table ends the report: no blank line follows it.
        ASSERT_GE(r.size(), std::string(c.rows).size());
        // Comparing the report's tail proves the touch table comes last.
        EXPECT_EQ(r.substr(r.size() - std::string(c.rows).size()), c.rows);
    }
}

// A count of 40 words would need 160 rows; with a MONDAT of 30 the table stops at 120 rows, four
// per word, while Mon Counter still shows 40.
TEST_F(ReportTest, TablesFollowTheirFlagsAndTheMondatSize) {
    struct Case {
        const char* what;
        bool temperature, interrupt;
        int tempAdrCount, mondatSize;
        std::size_t temperatureRows;
        bool touchHeader;
    };
    const Case cases[] = {
        {"nothing logged: headers only", true, true, 0, 224, 0, true},
        {"temperature off: no table despite a count", false, false, 5, 224, 0, false},
        {"count above the MONDAT size", true, false, 40, 30, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.extSense.temperatureOn = c.temperature;
        state.extSense.interruptMode = c.interrupt;
        state.status.tempAdrCount = c.tempAdrCount;
        state.mondatSize = c.mondatSize;
        const std::string r = Build(kScreenReport);
        // Mon Counter right-aligns the stored count in six characters: 5 becomes five spaces and
        // "5", and 40 becomes four spaces and "40".
        EXPECT_EQ(LineStarting(r, "                   Mon Counter:"),
                  "                   Mon Counter:\t" +
                      std::string(6 - std::to_string(c.tempAdrCount).size(), ' ') +
                      std::to_string(c.tempAdrCount) + "\r\n");
        EXPECT_EQ(Count(r,
                        "Temp [\xB0"
                        "C]\r\n"),
                  c.temperature ? 1u : 0u);
        // Untouched MONDAT bytes decode to -40.00, so this counts every temperature row.
        EXPECT_EQ(Count(r, "\t\t-40.00\r\n"), c.temperatureRows);
        if (c.temperatureRows > 0) {
            // The last row is numbered 120 and follows a line break.
            EXPECT_NE(r.find("\r\n" + std::to_string(c.temperatureRows) + " "), std::string::npos);
        }
        EXPECT_EQ(Count(r, "X-Sens [pF]"), c.touchHeader ? 1u : 0u);
        if (c.temperature && c.touchHeader) {  // the empty temperature table keeps its blank line
            EXPECT_NE(r.find("Temp [\xB0"
                             "C]\r\n\r\nNbr "),
                      std::string::npos);
        }
    }
}

TEST_F(ReportTest, WithoutAStartDateEveryDateIsDashed) {
    state.userSize = 0;  // U of 254 or 255: no USER block
    state.extSense.temperatureOn = true;
    state.status.tempAdrCount = 1;
    const std::string r = Build(kScreenReport);
    EXPECT_EQ(LineStarting(r, "                  Startup Date:"),
              "                  Startup Date:\t--.--.---- --:--\r\n");
    // One counted word gives four rows, each dated with dashes.
    EXPECT_EQ(Count(r, " --.--.---- --:--\t\t-40.00\r\n"), 4u);
}

TEST(MemoryDump, ListsTheBanksInOrderWithBlockAndIndex) {
    TagMemoryImage image;
    MonitorState state;
    for (int i = 0; i < 16; ++i) image.uid[i] = 0xA0000000u + i;
    image.monreg[4] = 0x0A1401F0;
    image.mondat[0] = 0xdeadbeef;
    image.user[13] = 0x0123ABCD;
    // U 0xF0 (240) puts USER at blocks 0xF2 to 0xFF, 14 blocks, and leaves 214 MONDAT blocks from
    // 0x1C.
    state.area.u = 0xF0;
    state.mondatSize = 214;
    state.userSize = 14;
    const std::string dump = BuildMemoryDump(image, state);
    const std::vector<std::string> lines = Lines(dump);
    // Four bank headers, 16 UID, 12 MONREG, 214 MONDAT and 14 USER lines, and a blank line after
    // each bank make 264 lines.
    ASSERT_EQ(lines.size(), 4u + 16 + 12 + 214 + 14 + 4);
    EXPECT_EQ(lines[0], "UID Bank:\r\n");
    // UID lines show only the index; the other banks show the block address before the index.
    EXPECT_EQ(lines[1], "00 - A0000000\r\n");
    EXPECT_EQ(lines[16], "0F - A000000F\r\n");
    EXPECT_EQ(lines[17], "\r\n");
    EXPECT_EQ(lines[18], "MONREG Bank:\r\n");
    EXPECT_EQ(lines[23], "14 04 - 0A1401F0\r\n");
    EXPECT_EQ(lines[31], "\r\n");
    EXPECT_EQ(lines[32], "MONDAT Bank:\r\n");
    EXPECT_EQ(lines[33], "1C 00 - DEADBEEF\r\n");  // upper-case digits whatever the word
    // The last MONDAT line is block 0x1C + 213 = 0xF1, index 0xD5.
    EXPECT_EQ(lines[33 + 213], "F1 D5 - 00000000\r\n");
    EXPECT_EQ(lines[247], "\r\n");
    EXPECT_EQ(lines[248], "USER Bank:\r\n");
    EXPECT_EQ(lines[249], "F2 00 - 00000000\r\n");
    EXPECT_EQ(lines[262], "FF 0D - 0123ABCD\r\n");
    EXPECT_EQ(lines[263], "\r\n");
}

TEST(MemoryDump, NeverListsABlockPastFF) {
    struct Case {
        int u, mondatLines, userLines;
        const char* lastMondat;
    };
    // U 0 leaves one MONDAT block and 254 USER blocks. From U 254 on there is no USER bank, and
    // MONDAT ends at block 0xFF, index 0xE3 (227), which makes 228 lines.
    const Case cases[] = {
        {0, 1, 254, "1C 00 - 00000000\r\n"},
        {253, 227, 1, "FE E2 - 00000000\r\n"},
        {254, 228, 0, "FF E3 - 00000000\r\n"},
        {255, 228, 0, "FF E3 - 00000000\r\n"},  // 229 blocks by U; block 0x100 does not exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        TagMemoryImage image;
        MonitorState state;
        // The state takes its sizes from BankLayoutFromU, so these cases check that the layout and
        // the dump agree on the last block.
        const BankLayout layout = BankLayoutFromU(c.u);
        state.area.u = c.u;
        state.mondatSize = layout.mondatSize;
        state.userSize = layout.userSize;
        const std::string dump = BuildMemoryDump(image, state);
        const std::size_t mondat = dump.find("MONDAT Bank:\r\n");
        const std::size_t user = dump.find("USER Bank:\r\n");
        // The MONDAT part runs from its header to the USER header. Each part has two lines more
        // than its blocks, for the header and the blank line.
        const std::string mondatPart = dump.substr(mondat, user - mondat);
        EXPECT_EQ(Lines(mondatPart).size(), 2u + c.mondatLines);
        const std::vector<std::string> userPart = Lines(dump.substr(user));
        EXPECT_EQ(userPart.size(), 2u + c.userLines);
        EXPECT_NE(mondatPart.find(c.lastMondat), std::string::npos);
        if (c.userLines > 0) {
            // In each case that has a USER bank, its last line before the closing blank line is
            // block 0xFF.
            EXPECT_EQ(userPart[userPart.size() - 2].substr(0, 3), "FF ");
        }
    }
}

}  // namespace
