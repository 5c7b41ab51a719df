// CReader's tag operations against a scripted reader: command texts, chunked reads, the
// retry frame and what it does with bad answers.
#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reader/CReader.h"
#include "tests/support/ComMapping.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/ScriptedReader.h"

using kest::test::ComMapping;
using kest::test::RecordingSink;
using kest::test::ScriptedReader;

using namespace kest::reader;

namespace {

// Ways TagReader spoils a tag answer: a negative acknowledge, no answer, a wrong status character,
// a changed last byte, or one word too few in a read.
enum class Fault { None, Nak, Silence, WrongMarker, BadCheckByte, ShortRead };

// Example: 0x00050001 gives "01000500", as in the write command "5C1015n01000500".
std::string Hex8(std::uint32_t word) {
    // Four bytes, least significant first, as the reader writes a block.
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", word & 0xFFu, (word >> 8) & 0xFFu,
                  (word >> 16) & 0xFFu, (word >> 24) & 0xFFu);
    return text;
}

// A reader with a tag: answers inventory, block reads and writes and ICMfg from a memory of
// 256 words, and spoils the next `faults` tag answers in the chosen way.
class TagReader {
public:
    // Each block gets its own value; block 0x10 holds 0xA50010EF. A word stored in the wrong place
    // therefore shows up.
    TagReader() {
        for (unsigned b = 0; b < memory.size(); ++b)
            memory[b] = 0xA5000000u | (b << 8) | (0xFFu - b);
    }

    std::optional<std::string> Answer(const std::string& command) {
        // "KST QRC" holds the code QRC, so the scan in SetUp recognises a reader. Commands that do
        // not start with 4C, 5C or 6C get "OK".
        if (command == "1001") return ScriptedReader::Ack("KST QRC");
        if (command.rfind("4C", 0) != 0 && command.rfind("5C", 0) != 0 &&
            command.rfind("6C", 0) != 0)
            return ScriptedReader::Ack("OK");

        // `faults` and `kind` are read and changed under the mutex that Spoil also takes.
        std::lock_guard<std::mutex> lock(mutex);
        // Each tag answer uses up one spoil. After Spoil(2, ...) the first two answers are bad and
        // the third is good.
        const Fault fault = faults > 0 ? kind : Fault::None;
        if (faults > 0) --faults;
        if (fault == Fault::Nak) return ScriptedReader::Nak();
        if (fault == Fault::Silence) return std::nullopt;

        std::string data;
        int words = 0;
        // Inventory answers with status "00000y", then "00", eight bytes, "DD" and "AA". The
        // reader's output reverses them into "AA DD 08 07 ... 01".
        if (command == "4C16n") {
            data = std::string(fault == Fault::WrongMarker ? "00000n" : "00000y") + "00" +
                   "0102030405060708" + "DD" + "AA";
        } else if (command.rfind("4C12", 0) == 0 && command.size() == 9) {
            const unsigned first = std::stoul(command.substr(4, 2), nullptr, 16);
            words = static_cast<int>(std::stoul(command.substr(6, 2), nullptr, 16)) + 1;
            if (fault == Fault::ShortRead) --words;
            data = fault == Fault::WrongMarker ? "00000n" : "00000y";
            for (int i = 0; i < words; ++i)
                data += Hex8(memory[(first + static_cast<unsigned>(i)) & 0xFFu]);
        } else if (command.rfind("5C10", 0) == 0 && command.size() == 15) {
            const unsigned block = std::stoul(command.substr(4, 2), nullptr, 16);
            const std::string digits = command.substr(7, 8);
            std::uint32_t word = 0;
            for (int i = 3; i >= 0; --i)
                word = (word << 8) |
                       std::stoul(digits.substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16);
            if (fault == Fault::None) memory[block] = word;
            data = fault == Fault::WrongMarker ? "00001" : "00000";
        } else if (command.rfind("6C1E00", 0) == 0 && command.size() == 12) {
            data = std::string(fault == Fault::WrongMarker ? "00000n" : "00000y") + "05A";
        } else {
            return ScriptedReader::Nak();
        }
        std::string frame = ScriptedReader::Ack(data);
        // Flipping bit 0x40 of the frame's last byte spoils the check byte while the text before
        // it stays good.
        if (fault == Fault::BadCheckByte) frame.back() = static_cast<char>(frame.back() ^ 0x40);
        return frame;
    }

    // Sets how many of the following tag answers are spoiled, and how.
    void Spoil(int count, Fault how) {
        std::lock_guard<std::mutex> lock(mutex);
        faults = count;
        kind = how;
    }

    std::array<std::uint32_t, 256> memory{};
    std::mutex mutex;
    int faults = 0;
    Fault kind = Fault::None;
};

class ReaderTagTest : public ::testing::Test {
protected:
    // SetUp connects, so every test starts with a link and a clean log. The delay does nothing.
    void SetUp() override {
        com.MapAllAway();
        std::string error;
        const kest::Status started = peer.Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(3, peer.DevicePath());
        peer.SetHandler([this](const std::string& c) { return tag.Answer(c); });
        reader.SetRequestTimeout(1000);
        reader.SetDelayFunction([](unsigned) {});
        ASSERT_TRUE(reader.Scan(3));
        sink.lines.clear();
        peer.ClearCommands();
    }
    void TearDown() override {
        reader.Disconnect();
        closePort("COM3");
        peer.Stop();
    }
    // Reconnects with a short time-out, for tests where the reader stays silent.
    void UseShortTimeout() {
        reader.Disconnect();
        reader.SetRequestTimeout(500);
        ASSERT_TRUE(reader.Scan(3));
        sink.lines.clear();
        peer.ClearCommands();
    }

    ComMapping com;
    ScriptedReader peer;
    TagReader tag;
    RecordingSink sink;
    CReader reader{&sink};
};

// 76 blocks go out as 64 ("3F") and then 12 ("0B" at 0x40). The log holds the header and two TX/RX
// pairs: 5 lines.
TEST_F(ReaderTagTest, ReadOf76BlocksSendsTwoChunksThatLandInPlace) {
    std::vector<std::uint32_t> words(76, 0);
    ASSERT_TRUE(reader.ReadBlocks(words.data(), 0x00, 76).Ok());
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"4C12003Fn", "4C12400Bn"}));
    for (unsigned i = 0; i < 76; ++i) ASSERT_EQ(words[i], tag.memory[i]) << "word " << i;
    ASSERT_EQ(sink.lines.size(), 5u);
    EXPECT_EQ(sink.lines[0], "Tag Read Adr 00\n");
    EXPECT_EQ(sink.lines[1], "TX >> S4C12003Fn\n");
    EXPECT_EQ(sink.lines[3], "TX >> S4C12400Bn\n");
    EXPECT_TRUE(reader.LastTagResult().Ok());
}

// One block sends a count of "00". 255 blocks from 0x01 go out as 64, 64, 64 and 63 ("3E").
TEST_F(ReaderTagTest, ReadCommandTextsAndPositions) {
    struct Case {
        std::uint8_t first;
        int count;
        std::vector<std::string> commands;
        const char* header;
    } cases[] = {
        {0x10, 12, {"4C12100Bn"}, "Tag Read Adr 10\n"},
        {0xFF, 1, {"4C12FF00n"}, "Tag Read Adr FF\n"},
        {0x80, 128, {"4C12803Fn", "4C12C03Fn"}, "Tag Read Adr 80\n"},
        {0x01, 255, {"4C12013Fn", "4C12413Fn", "4C12813Fn", "4C12C13En"}, "Tag Read Adr 01\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        sink.lines.clear();
        peer.ClearCommands();
        // One extra word past the count holds the sentinel, which must stay.
        std::vector<std::uint32_t> words(static_cast<std::size_t>(c.count) + 1, 0xDEADBEEFu);
        ASSERT_TRUE(reader.ReadBlocks(words.data(), c.first, c.count).Ok());
        EXPECT_EQ(peer.Commands(), c.commands);
        EXPECT_EQ(sink.lines.front(), c.header);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(words[static_cast<std::size_t>(i)], tag.memory[(c.first + i) & 0xFF])
                << "word " << i;
        EXPECT_EQ(words.back(), 0xDEADBEEFu) << "nothing stored past the count";
    }
}

// A count of zero succeeds even without an array. A negative count, or a missing array for two
// blocks, fails with BadArguments. Every case logs only the header.
TEST_F(ReaderTagTest, ReadsWithoutBlocksToReadWriteTheHeaderAndSendNothing) {
    std::vector<std::uint32_t> words(2, 0xDEADBEEFu);
    struct Case {
        const char* context;
        std::uint32_t* words;
        int count;
        TagFailure result;
    } cases[] = {
        {"no block: done at once", words.data(), 0, TagFailure::NoFailure},
        {"no block and no array", nullptr, 0, TagFailure::NoFailure},
        {"negative count", words.data(), -1, TagFailure::BadArguments},
        {"no array for two blocks", nullptr, 2, TagFailure::BadArguments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // A failed operation just before: its result must not come back as the read's.
        tag.Spoil(10, Fault::Nak);
        ASSERT_FALSE(reader.WriteBlock(0x20, 1).Ok());
        sink.lines.clear();
        peer.ClearCommands();

        EXPECT_EQ(reader.ReadBlocks(c.words, 0x10, c.count).cause, c.result);
        EXPECT_EQ(reader.LastTagResult().cause, c.result);
        EXPECT_EQ(sink.lines, std::vector<std::string>{"Tag Read Adr 10\n"});
        EXPECT_TRUE(peer.Commands().empty());
    }
    EXPECT_EQ(words, std::vector<std::uint32_t>(2, 0xDEADBEEFu));
}

// The first chunk succeeds and is stored. The second gets ten negative acknowledges, making 11
// commands in all, and words 64 to 75 keep the sentinel.
TEST_F(ReaderTagTest, FailedSecondChunkKeepsTheFirstAndLeavesTheRestUntouched) {
    std::vector<std::uint32_t> words(76, 0xDEADBEEFu);
    peer.SetHandler([this](const std::string& c) -> std::optional<std::string> {
        if (c == "4C12400Bn") return ScriptedReader::Nak();
        return tag.Answer(c);
    });
    EXPECT_FALSE(reader.ReadBlocks(words.data(), 0x00, 76).Ok());
    const std::vector<std::string> commands = peer.Commands();
    ASSERT_EQ(commands.size(), 11u);
    EXPECT_EQ(commands[0], "4C12003Fn");
    for (std::size_t i = 1; i < commands.size(); ++i) EXPECT_EQ(commands[i], "4C12400Bn");
    for (unsigned i = 0; i < 64; ++i) ASSERT_EQ(words[i], tag.memory[i]) << "word " << i;
    for (unsigned i = 64; i < 76; ++i) ASSERT_EQ(words[i], 0xDEADBEEFu) << "word " << i;
}

TEST_F(ReaderTagTest, WriteIcMfgAndInventoryCommandTextsAndResults) {
    ASSERT_TRUE(reader.WriteBlock(0x15, 0x00050001u).Ok());
    EXPECT_EQ(tag.memory[0x15], 0x00050001u);
    // 0xFEDCBA98 travels as "98BADCFE".
    ASSERT_TRUE(reader.WriteBlock(0xFF, 0xFEDCBA98u).Ok());
    EXPECT_EQ(tag.memory[0xFF], 0xFEDCBA98u);

    std::string byte;
    ASSERT_TRUE(reader.IcMfgCommand(byte, 0xA0, 0x3E04).Ok());
    EXPECT_EQ(byte, "5A");
    std::string again;
    ASSERT_TRUE(reader.IcMfgCommand(again, 0x00, 0x0001).Ok());

    std::string inventory;
    ASSERT_TRUE(reader.TagInventory(inventory).Ok());
    EXPECT_EQ(inventory, "AA DD 08 07 06 05 04 03 02 01");

    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"5C1015n01000500", "5C10FFn98BADCFE",
                                                         "6C1E00A03E04", "6C1E00000001", "4C16n"}));
    EXPECT_EQ(sink.Transcript(),
              "Tag Write Adr 15\nTX >> S5C1015n01000500\nRX << A00000\n"
              "Tag Write Adr FF\nTX >> S5C10FFn98BADCFE\nRX << A00000\n"
              "Tag ICMfg Adr A0\nTX >> S6C1E00A03E04\nRX << A00000y05A\n"
              "Tag ICMfg Adr 00\nTX >> S6C1E00000001\nRX << A00000y05A\n"
              "Tag Inventory\nTX >> S4C16n\nRX << A00000y000102030405060708DDAA\n");
}

// For each operation and each spoiling, ten bad answers give a failure after ten commands. Two bad
// answers give a success on the third command.
TEST_F(ReaderTagTest, EveryOperationTriesTenTimesOnBadAnswersAndSucceedsOnALateGoodOne) {
    struct Operation {
        const char* name;
        std::function<TagResult()> run;
    };
    std::string text;
    std::vector<std::uint32_t> words(2);
    const Operation operations[] = {
        {"inventory", [&] { return reader.TagInventory(text); }},
        {"read", [&] { return reader.ReadBlocks(words.data(), 0x10, 2); }},
        {"write", [&] { return reader.WriteBlock(0x20, 0x12345678u); }},
        {"icmfg", [&] { return reader.IcMfgCommand(text, 0xA0, 0x0100); }},
    };
    struct Spoiling {
        const char* context;
        Fault fault;
    } spoilings[] = {
        {"negative acknowledge", Fault::Nak},
        {"acknowledged but wrong status character", Fault::WrongMarker},
        {"good text behind a bad check byte", Fault::BadCheckByte},
    };
    for (const Operation& op : operations) {
        for (const Spoiling& s : spoilings) {
            SCOPED_TRACE(std::string(op.name) + ": " + s.context);
            peer.ClearCommands();
            tag.Spoil(10, s.fault);
            EXPECT_FALSE(op.run().Ok());
            EXPECT_EQ(peer.Commands().size(), 10u);

            peer.ClearCommands();
            tag.Spoil(2, s.fault);
            EXPECT_TRUE(op.run().Ok());
            EXPECT_EQ(peer.Commands().size(), 3u);
        }
    }
}

// A read answer one word short counts as bad and is retried; it is never stored as data.
TEST_F(ReaderTagTest, ReadAnsweredWithTooFewWordsIsRetriedNotTakenForData) {
    std::vector<std::uint32_t> words(4, 0xDEADBEEFu);
    tag.Spoil(10, Fault::ShortRead);
    EXPECT_FALSE(reader.ReadBlocks(words.data(), 0x10, 4).Ok());
    EXPECT_EQ(peer.Commands().size(), 10u);

    peer.ClearCommands();
    tag.Spoil(1, Fault::ShortRead);
    ASSERT_TRUE(reader.ReadBlocks(words.data(), 0x10, 4).Ok());
    EXPECT_EQ(peer.Commands().size(), 2u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(words[i], tag.memory[0x10 + i]);
}

// A failed inventory leaves the output string as it was. The log holds ten TX lines, each followed
// by "RX << N".
TEST_F(ReaderTagTest, NegativeAcknowledgeTranscriptShowsTenExchanges) {
    tag.Spoil(10, Fault::Nak);
    std::string text = "unchanged";
    EXPECT_FALSE(reader.TagInventory(text).Ok());
    EXPECT_EQ(text, "unchanged");
    std::string expected = "Tag Inventory\n";
    for (int i = 0; i < 10; ++i) expected += "TX >> S4C16n\nRX << N\n";
    EXPECT_EQ(sink.Transcript(), expected);
}

// Silence gives NoAnswer with an empty RX line per try. The write never reaches memory.
TEST_F(ReaderTagTest, SilentReaderFailsAfterTenTimeOuts) {
    UseShortTimeout();
    tag.Spoil(10, Fault::Silence);
    EXPECT_EQ(reader.WriteBlock(0x20, 7).cause, TagFailure::NoAnswer);
    std::string expected = "Tag Write Adr 20\n";
    for (int i = 0; i < 10; ++i) expected += "TX >> S5C1020n07000000\nRX << \n";
    EXPECT_EQ(sink.Transcript(), expected);
    EXPECT_NE(tag.memory[0x20], 7u);
}

// The listener is called after each failed try with the try number. DeviceGone stops after the
// first try and drops the link, so the next inventory fails with NoLink.
TEST_F(ReaderTagTest, FailedTryListenerCountsTriesAndCanGiveUpForAGoneDevice) {
    UseShortTimeout();
    struct Case {
        const char* context;
        CReader::AfterFailedTry answer;
        std::vector<int> attempts;
        TagFailure cause;
    } cases[] = {
        {"tries again",
         CReader::AfterFailedTry::TryAgain,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         TagFailure::NoAnswer},
        {"device gone", CReader::AfterFailedTry::DeviceGone, {1}, TagFailure::DeviceGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        peer.ClearCommands();
        tag.Spoil(10, Fault::Silence);
        std::vector<int> attempts;
        reader.SetFailedTryFunction([&](int attempt, TagFailure cause) {
            attempts.push_back(attempt);
            EXPECT_EQ(cause, TagFailure::NoAnswer);
            return c.answer;
        });
        EXPECT_EQ(reader.WriteBlock(0x20, 7).cause, c.cause);
        EXPECT_EQ(reader.LastTagResult().cause, c.cause);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(peer.Commands().size(), c.attempts.size());
        // A gone device leaves no link: the next operation sends nothing.
        EXPECT_EQ(reader.IsConnected(), c.cause != TagFailure::DeviceGone);
        // Removing the listener and the spoils lets the follow-up inventory succeed, unless the
        // link is gone.
        reader.SetFailedTryFunction(nullptr);
        tag.Spoil(0, Fault::Silence);
        std::string text;
        EXPECT_EQ(reader.TagInventory(text).cause,
                  c.cause == TagFailure::DeviceGone ? TagFailure::NoLink : TagFailure::NoFailure);
    }
}

// After Disconnect each operation writes only its header and returns NoLink. Nothing is sent and
// the outputs stay as they were.
TEST_F(ReaderTagTest, NothingIsSentOutsideLinkStateTwo) {
    reader.Disconnect();
    sink.lines.clear();
    peer.ClearCommands();

    std::string text = "unchanged";
    std::vector<std::uint32_t> words(2, 0xDEADBEEFu);
    struct Case {
        const char* header;
        std::function<TagResult()> run;
    } cases[] = {
        {"Tag Inventory\n", [&] { return reader.TagInventory(text); }},
        {"Tag Read Adr 10\n", [&] { return reader.ReadBlocks(words.data(), 0x10, 2); }},
        {"Tag Write Adr 20\n", [&] { return reader.WriteBlock(0x20, 1); }},
        {"Tag ICMfg Adr A0\n", [&] { return reader.IcMfgCommand(text, 0xA0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        sink.lines.clear();
        EXPECT_EQ(c.run().cause, TagFailure::NoLink);
        EXPECT_EQ(sink.lines, std::vector<std::string>{c.header});
    }
    EXPECT_TRUE(peer.Commands().empty());
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(words[0], 0xDEADBEEFu);
}

// Inventory and ICMfg succeed on these answers but give empty outputs.
TEST_F(ReaderTagTest, ShortAnswersGiveShortOutputsWithoutReadingPastThem) {
    // Both pass their status test but end before their data.
    peer.SetHandler([](const std::string& c) -> std::optional<std::string> {
        if (c == "4C16n") return ScriptedReader::Ack("00000y0012");
        return ScriptedReader::Ack("00000y");
    });
    std::string inventory = "unchanged";
    EXPECT_TRUE(reader.TagInventory(inventory).Ok()) << sink.Transcript();
    EXPECT_EQ(inventory, "");
    std::string byte = "unchanged";
    EXPECT_TRUE(reader.IcMfgCommand(byte, 0xA0, 0).Ok());
    EXPECT_EQ(byte, "");
}

TEST_F(ReaderTagTest, ReaderFallingSilentMidReadEndsWithAFailure) {
    // The reader answers the first chunk and then nothing more, as when it is switched off
    // during a read. (The terminal itself stays: closing it would free its number for another
    // process's terminal, which the library's reopen after a time-out could then reach.)
    UseShortTimeout();
    peer.SetHandler([this](const std::string& c) -> std::optional<std::string> {
        if (c == "4C12003Fn") return tag.Answer(c);
        return std::nullopt;
    });
    std::vector<std::uint32_t> words(76, 0xDEADBEEFu);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.ReadBlocks(words.data(), 0x00, 76).cause, TagFailure::NoAnswer)
        << sink.Transcript();
    // The failing read must end within a bounded time; it does not keep retrying.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // One answered chunk plus ten silent tries of the second make 11 commands. Word 63 comes from
    // the first chunk, while word 64 keeps the sentinel.
    EXPECT_EQ(peer.Commands().size(), 11u);
    EXPECT_EQ(words[63], tag.memory[63]);
    EXPECT_EQ(words[64], 0xDEADBEEFu);
}

}  // namespace
