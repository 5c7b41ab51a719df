// CReader against the simulated reader and tag: the whole road through KestLib and a pty.
#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/RecordingSink.h"

using kest::test::ComMapping;
using kest::test::RecordingSink;

using namespace kest::reader;

namespace {

class ReaderSimTest : public ::testing::Test {
protected:
    // Each call builds a new simulator of the given model. make_unique replaces, and so destroys,
    // any simulator from an earlier call, which EachModelIsRecognisedByItsCode relies on after
    // stopping it.
    void Start(kest::sim::ReaderModel model = kest::sim::ReaderModel::QRC) {
        com.MapAllAway();
        kest::sim::Options options;
        options.model = model;
        sim = std::make_unique<kest::sim::Simulator>(options);
        std::string error;
        const kest::Status started = sim->Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(3, sim->DevicePath());
        reader.SetRequestTimeout(1000);
        // The delay does nothing, so a reset in these tests does not wait.
        reader.SetDelayFunction([](unsigned) {});
    }
    void Connect() {
        Start();
        ASSERT_TRUE(reader.Scan(3));
        sink.lines.clear();
        // The simulator's command log is cleared with the sink, so tests see only commands after
        // the connection.
        sim->ClearCommandLog();
    }
    void TearDown() override {
        reader.Disconnect();
        closePort("COM3");
        // The null check covers a test that never reached Start.
        if (sim) sim->Stop();
    }

    ComMapping com;
    std::unique_ptr<kest::sim::Simulator> sim;
    RecordingSink sink;
    CReader reader{&sink};
};

// COM1 and COM2 are mapped away, so each logs "KESTRON power off". The simulator's acknowledges
// begin with the echoed command, as in "A10110" for "1011020002".
TEST_F(ReaderSimTest, SearchOverPortsFindsTheSimulatedReaderOnCom3) {
    Start();
    // As the connect dialog does: COM1 and COM2 do not open, COM3 answers.
    EXPECT_FALSE(reader.Scan(1));
    EXPECT_FALSE(reader.Scan(2));
    EXPECT_TRUE(reader.Scan(3));
    EXPECT_EQ(sink.Transcript(),
              "Scan COM Port 01\nKESTRON power off\n"
              "Scan COM Port 02\nKESTRON power off\n"
              "Scan COM Port 03\n"
              "TX >> S1001\n"
              "RX << A10010KESTRON[SP]QRC100[SP]FW2.05\n"
              "Connected Reader: QRC100\n"
              "TX >> S1011020002\nRX << A10110\n"
              "TX >> S1c31010000\nRX << A1c310\n"
              "TX >> S1c31020000\nRX << A1c310\n"
              "TX >> S1c31030001\nRX << A1c310\n");
    EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{"1001", "1011020002", "1c31010000",
                                                           "1c31020000", "1c31030001"}));
    EXPECT_EQ(reader.GetReaderName(), "KESTRON QRC");
}

TEST_F(ReaderSimTest, EachModelIsRecognisedByItsCode) {
    const std::pair<kest::sim::ReaderModel, const char*> cases[] = {
        {kest::sim::ReaderModel::QRA, "KESTRON QRA"},
        {kest::sim::ReaderModel::QRB, "KESTRON QRB"},
        {kest::sim::ReaderModel::QRC, "KESTRON QRC"},
    };
    for (const auto& [model, name] : cases) {
        SCOPED_TRACE(name);
        Start(model);
        ASSERT_TRUE(reader.Scan(3));
        EXPECT_EQ(reader.GetReaderName(), name);
        reader.Disconnect();
        // The stop command "1000" from Disconnect is the last command the simulator logged.
        EXPECT_EQ(sim->CommandLog().back(), "1000");
        sim->Stop();
    }
}

TEST_F(ReaderSimTest, ReadingTheWholeMemoryMatchesTheTag) {
    Connect();
    sim->Control("preset logged");
    std::vector<std::uint32_t> words(256, 0);
    // 256 blocks go out as four commands of 64 each: "4C12", the first block in hex (00, 40, 80,
    // C0), the count minus one (3F = 63), then "n".
    ASSERT_TRUE(reader.ReadBlocks(words.data(), 0x00, 256).Ok());
    EXPECT_EQ(sim->CommandLog(),
              (std::vector<std::string>{"4C12003Fn", "4C12403Fn", "4C12803Fn", "4C12C03Fn"}));
    const std::array<std::uint32_t, 256> memory = sim->Memory();
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(words[i], memory[i]) << "block " << i;
}

TEST_F(ReaderSimTest, InventoryWriteAndIcMfgAgainstTheTag) {
    Connect();
    std::string inventory;
    ASSERT_TRUE(reader.TagInventory(inventory).Ok());
    EXPECT_EQ(inventory,
              "00 01 E0 3E 0A 5C 7B 3D 9F 21");  // AFI, DSFID, UID most significant first

    // Block 0x15 and the word 0x00050001 appear in the command as "15" and "01000500", the word's
    // bytes least significant first.
    ASSERT_TRUE(reader.WriteBlock(0x15, 0x00050001u).Ok());
    EXPECT_EQ(sim->ReadBlock(0x15), 0x00050001u);

    std::string result;
    ASSERT_TRUE(reader.IcMfgCommand(result, 0xA0, 0x3E04).Ok());
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(sim->CommandLog(),
              (std::vector<std::string>{"4C16n", "5C1015n01000500", "6C1E00A03E04"}));

    // The tag refuses a write to its read-only UID bank: ten tries, then a failure.
    sim->ClearCommandLog();
    const std::uint32_t before = sim->ReadBlock(0x05);
    // The tag refuses every write to block 5, so the write is sent ten times and fails, and the
    // block keeps its value.
    EXPECT_FALSE(reader.WriteBlock(0x05, before + 1).Ok());
    EXPECT_EQ(sim->CommandLog().size(), 10u);
    EXPECT_EQ(sim->ReadBlock(0x05), before);
}

TEST_F(ReaderSimTest, LinkFaultsAreRetriedAndDamagedAnswersNeverPassAsData) {
    Connect();
    // Reconnecting applies the shorter time-out, which keeps the silence faults quick.
    reader.Disconnect();
    reader.SetRequestTimeout(500);
    ASSERT_TRUE(reader.Scan(3));

    struct Case {
        const char* fault;
        bool succeeds;
        std::size_t tries;
    } cases[] =
        {
            {"fault nak 3", true, 4},      {"fault silence 2", true, 3},
            {"fault garbage 3", true, 4},  {"fault badbcc 10", false, 10},
            {"fault cut 10", false, 10},  // the library reports success, but the words are missing
            {"fault notag 10", false, 10},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim->ClearCommandLog();
        // The control answer must start with "ok"; rfind at position 0 tests only the prefix.
        ASSERT_EQ(sim->Control(c.fault).rfind("ok", 0), 0u);
        std::vector<std::uint32_t> words(12, 0xDEADBEEFu);
        const TagResult result = reader.ReadBlocks(words.data(), 0x10, 12);
        EXPECT_EQ(result.Ok(), c.succeeds) << "cause " << static_cast<int>(result.cause);
        EXPECT_EQ(sim->CommandLog().size(), c.tries);
        if (c.succeeds) {
            for (unsigned i = 0; i < 12; ++i)
                EXPECT_EQ(words[i], sim->ReadBlock(0x10 + i)) << "block " << (0x10 + i);
        } else {
            // A failed read leaves even the first word as it was.
            EXPECT_EQ(words[0], 0xDEADBEEFu);
        }
        sim->Control("fault clear");
    }
}

// Reset asks for one wait of 2000, sends the probe and configuration again, and leaves a link on
// which an inventory succeeds.
TEST_F(ReaderSimTest, ResetReconnectsToTheSameReader) {
    Connect();
    std::vector<unsigned> delays;
    reader.SetDelayFunction([&](unsigned ms) { delays.push_back(ms); });
    reader.Reset();
    EXPECT_EQ(delays, std::vector<unsigned>{2000});
    EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{"1001", "1011020002", "1c31010000",
                                                           "1c31020000", "1c31030001"}));
    EXPECT_TRUE(reader.IsConnected());
    std::string inventory;
    EXPECT_TRUE(reader.TagInventory(inventory).Ok());
}

}  // namespace
