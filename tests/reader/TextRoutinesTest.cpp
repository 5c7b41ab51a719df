/*
 * Checks three text helpers of the reader with case tables that name the failing case.
 * RenderControlChars spells bytes up to space, and DEL, as bracketed names and cuts its output at
 * the display limit. ReverseHexPairs reorders hex byte pairs for display. ParseBlockWords turns
 * hex text into 32-bit words whose bytes arrive least significant first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "reader/CReader.h"
#include "reader/HexText.h"

using namespace kest::reader;

namespace {

// names is indexed by byte value, so its 33 entries cover 0x00 through 0x20; space gets a name
// too.
TEST(ReaderRenderControlChars, NamesEveryControlByteAndDel) {
    const char* names[] = {
        "[NUL]", "[SOH]", "[STX]", "[ETX]", "[EOT]", "[ENQ]", "[ACK]", "[BEL]", "[BS]",
        "[TAB]", "[LF]",  "[VT]",  "[FF]",  "[CR]",  "[SO]",  "[SI]",  "[DLE]", "[DC1]",
        "[DC2]", "[DC3]", "[DC4]", "[NAK]", "[SYN]", "[ETB]", "[CAN]", "[EM]",  "[SUB]",
        "[ESC]", "[FS]",  "[GS]",  "[RS]",  "[US]",  "[SP]",
    };
    for (int byte = 0; byte <= 0x20; ++byte) {
        const char c = static_cast<char>(byte);
        EXPECT_EQ(CReader::RenderControlChars(&c, 1), names[byte]) << "byte " << byte;
    }
    const char del = 0x7F;
    // Together with the next test, this shows that DEL is the only byte above space that is given
    // a name.
    EXPECT_EQ(CReader::RenderControlChars(&del, 1), "[DEL]");
}

TEST(ReaderRenderControlChars, PrintableAndHighBytesStandForThemselves) {
    std::string all;
    // 0x21 to 0xFF without DEL is 222 bytes, well under the display limit, so no cut can hide a
    // wrong rendering.
    for (int byte = 0x21; byte <= 0xFF; ++byte)
        if (byte != 0x7F) all += static_cast<char>(byte);
    EXPECT_EQ(CReader::RenderControlChars(all.data(), all.size()), all);

    // The length 6 is given explicitly, and NUL is appended separately because a NUL inside a C
    // literal would end the string.
    const std::string mixed = std::string("A 1\xB0\r\n", 6) + std::string(1, '\0') + "z";
    // Space, CR, LF and NUL each become a name, while 0xB0 passes through unchanged.
    EXPECT_EQ(CReader::RenderControlChars(mixed.data(), mixed.size()), "A[SP]1\xB0[CR][LF][NUL]z");
}

TEST(ReaderRenderControlChars, DropsThePieceThatDoesNotFitAndEverythingAfter) {
    struct Case {
        const char* context;
        std::string input;
        std::string expected;
    } cases[] = {
        // "A" plus 256 names of four characters fill the 1025 visible characters exactly.
        {"exact fit", "A" + std::string(600, ' '),
         "A" +
             [] {
                 std::string s;
                 // Only 256 of the 600 input spaces fit; the other 344 are dropped.
                 for (int i = 0; i < 256; ++i) s += "[SP]";
                 return s;
             }()},
        // After 1022 characters a four-character name no longer fits; the single "z" after it
        // would fit but goes with it.
        {"cut mid-way", "AB" + std::string(256, ' ') + "z",
         "AB" +
             [] {
                 std::string s;
                 // 2 + 255×4 = 1022 characters; a 256th name would reach 1026.
                 for (int i = 0; i < 255; ++i) s += "[SP]";
                 return s;
             }()},
        {"plain text longer than the buffer", std::string(2000, 'x'), std::string(1025, 'x')},
    };
    // Plain characters are cut one at a time, so 2000 x's give exactly 1025.
    for (const Case& c : cases) {
        const std::string out = CReader::RenderControlChars(c.input.data(), c.input.size());
        EXPECT_EQ(out, c.expected) << c.context;
        EXPECT_LE(out.size(), CReader::kDisplaySize - 1) << c.context;
    }
}

// ReverseHexPairs skips the first character, reads count characters from index 1 as two-digit
// pairs, and joins them last pair first with single spaces, e.g. "x0A0B0C" with count 6 gives "0C
// 0B 0A".
TEST(ReaderReverseHexPairs, ReversesPairsFromTheSecondCharacter) {
    struct Case {
        const char* context;
        std::string text;
        int count;
        std::string expected;
    } cases[] = {
        {"three pairs", "x0A0B0C", 6, "0C 0B 0A"},
        {"count 2 is the single pair", "x9F", 2, "9F"},
        {"characters beyond count are ignored", "x0A0B0C", 4, "0B 0A"},
        // Inventory: UID least significant first, DSFID, AFI -> AFI, DSFID, UID msb first.
        {"inventory field", "x0102030405060708DDAA", 20, "AA DD 08 07 06 05 04 03 02 01"},
        {"odd count drops the last character", "x0A0B0", 5, "0B 0A"},
        {"count 0", "x0A", 0, ""},
        // The last pair is past the text's end: the result begins with the end of the text.
        {"text shorter than count", "x0A0B", 6, ""},
        {"empty text", "", 2, ""},
    };
    // An odd count leaves a half pair, which is dropped: count 5 gives two pairs. A count of 0
    // gives an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(ReverseHexPairs(c.text.data(), c.text.size(), c.count), c.expected) << c.context;
}

// Each group of eight characters has its four byte pairs put in reverse order and is then read as
// hex: "78563412" becomes "12345678", i.e. 0x12345678. The call stores at most maxWords words and
// returns how many it stored.
TEST(ReaderParseBlockWords, ReordersEachGroupLeastSignificantByteFirst) {
    struct Case {
        const char* context;
        std::string text;
        int count;
        std::size_t maxWords;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"bytes 78 56 34 12", "78563412", 8, 4, {0x12345678u}},
        {"two groups", "78563412FFEEDDCC", 16, 4, {0x12345678u, 0xCCDDEEFFu}},
        {"lower-case digits", "ffeeddcc", 8, 4, {0xCCDDEEFFu}},
        {"no more than asked for", "000000001111111122222222", 24, 2, {0x0u, 0x11111111u}},
        {"count limits the groups", "78563412FFEEDDCC", 8, 4, {0x12345678u}},
        // Reading stops at the first non-hex character of the reordered group: "12" "G4" ...
        {"non-hex character ends the number", "7856G412", 8, 4, {0x12u}},
        // A part group counts; its first reordered characters are missing, so it reads 0.
        {"part group", "785634121234", 12, 4, {0x12345678u, 0x0u}},
        {"negative count", "78563412", -7, 4, {}},
    };
    for (const Case& c : cases) {
        // Every slot starts as a marker value, so the checks below can tell which words the call
        // wrote.
        std::vector<std::uint32_t> words(4, 0xDEADBEEFu);
        const int stored = ParseBlockWords(words.data(), c.maxWords, c.text.data(), c.count);
        // 24 characters make three groups, but maxWords 2 caps the result at two; a count of -7
        // makes no group and returns 0.
        ASSERT_EQ(stored, static_cast<int>(c.expected.size())) << c.context;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(words[i], c.expected[i]) << c.context << " word " << i;
        // Slots past the returned count must keep the marker, which shows that nothing was written
        // beyond it.
        for (std::size_t i = c.expected.size(); i < words.size(); ++i)
            EXPECT_EQ(words[i], 0xDEADBEEFu)
                << c.context << ": word " << i << " must stay untouched";
    }
}

}  // namespace
