// The reader side of the link and the command language, fed as bytes.
#include "HostSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using kest::sim::SimCore;
using kest::sim::link::FrameDecoder;
using kest::sim::link::Received;
using namespace kest::test;

namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(char(c));
    return s;
}

TEST(SimLink, DecoderSplitsTheByteStreamIntoCommands) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<Received> expect;
    };
    const std::string nakOnly;
    const std::vector<Case> cases = {
        {"frame with check byte 0x00", Bytes({2, '1', '0', '0', '0', 3, 0}), {{true, "1000"}}},
        {"abc", Bytes({2, 'a', 'b', 'c', 3, 0x61}), {{true, "abc"}}},
        {"wrong check byte", Bytes({2, 'a', 'b', 'c', 3, 0x62}), {{false, ""}}},
        {"garbage before the frame is ignored",
         "xyz\x06\x15" + Bytes({2, 'a', 'b', 'c', 3, 0x61}),
         {{true, "abc"}}},
        {"a new STX restarts a half frame",
         Bytes({2, 'z', 'z', 2, 'a', 'b', 'c', 3, 0x61}),
         {{true, "abc"}}},
        {"two frames in one read",
         HostFrame("1001") + HostFrame("4C16n"),
         {{true, "1001"}, {true, "4C16n"}}},
        {"empty command", Bytes({2, 3, 1}), {{true, ""}}},
        {"half a frame yields nothing yet", Bytes({2, '1', '0'}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDecoder d;
        std::vector<Received> got;
        d.Feed(c.input.data(), c.input.size(), got);
        ASSERT_EQ(got.size(), c.expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].valid, c.expect[i].valid);
            EXPECT_EQ(got[i].text, c.expect[i].text);
        }
    }
}

TEST(SimLink, DecoderAcceptsAFrameDeliveredByteByByte) {
    FrameDecoder d;
    std::vector<Received> got;
    std::string f = HostFrame("4C12003Fn");
    for (char c : f) d.Feed(&c, 1, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].valid);
    EXPECT_EQ(got[0].text, "4C12003Fn");
}

TEST(SimLink, OverlongFrameIsRefusedOnceAndTheNextFrameIsServed) {
    FrameDecoder d;
    std::vector<Received> got;
    std::string huge(1, '\x02');
    huge += std::string(100000, 'A');
    huge += '\x03';
    huge += 'X';  // its check byte, skipped with the rest
    huge += HostFrame("1000");
    d.Feed(huge.data(), huge.size(), got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].valid);
    EXPECT_TRUE(got[1].valid);
    EXPECT_EQ(got[1].text, "1000");
}

TEST(SimLink, AnswersAreAckFramesWhoseCheckCoversAckThroughEtx) {
    // ACK STX O K ETX: 06^02^4F^4B^03 = 0x03.
    EXPECT_EQ(kest::sim::link::AckFrame("OK"), Bytes({6, 2, 'O', 'K', 3, 3}));
}

TEST(SimLink, FaultsCorruptOneAnswer) {
    using kest::sim::link::Corrupt;
    using kest::sim::link::Fault;
    const std::string ok = kest::sim::link::AckFrame("10000");  // 9 bytes
    EXPECT_EQ(Corrupt(ok, Fault::None), ok);
    EXPECT_EQ(Corrupt(ok, Fault::Silence), "");
    EXPECT_EQ(Corrupt(ok, Fault::Nak), "\x15");
    EXPECT_EQ(Corrupt(ok, Fault::NoBcc), ok.substr(0, 8));
    EXPECT_EQ(Corrupt(ok, Fault::Cut), ok.substr(0, 4));
    std::string bad = Corrupt(ok, Fault::BadBcc);
    EXPECT_EQ(bad.substr(0, 8), ok.substr(0, 8));
    EXPECT_NE(bad.back(), ok.back());
    std::string garbage = Corrupt(ok, Fault::Garbage);
    ASSERT_FALSE(garbage.empty());
    for (char c : {'\x02', '\x06', '\x15', '\x16'}) EXPECT_NE(garbage[0], c);
    // A NAK has no frame to damage.
    EXPECT_EQ(Corrupt("\x15", Fault::Cut), "\x15");
}

class SimCommands : public ::testing::Test {
protected:
    kest::sim::Options options;
    SimCore core{options};
};

TEST_F(SimCommands, EachCommandFormGetsItsAnswer) {
    // Prepare two recognisable words.
    core.GetTag().Poke(0x20, 0x12345678);
    core.GetTag().Poke(0x21, 0xA1B2C3D4);
    struct Case {
        const char* cmd;
        const char* answer;
    };
    const Case cases[] = {
        {"1001", "A10010KESTRON QRC100 FW2.05"},
        {"1000", "A10000"},
        {"1011020002", "A10110"},
        {"1c31010000", "A1c310"},
        {"1c31020000", "A1c310"},
        {"1c31030001", "A1c310"},
        // UID E03E0A5C7B3D9F21 least significant byte first, DSFID 01, AFI 00.
        {"4C16n", "A4C160y00219F3D7B5C0A3EE00100"},
        {"4C12200Fn", nullptr},  // checked below
        {"4C122001n", "A4C120y78563412D4C3B2A1"},
        {"4C12FF00n", "A4C120y00000000"},
        {"5C1015n01000500", "A5C100y"},
        {"4C121500n", "A4C120y01000500"},
        {"6C1E00A03E08", "A6C1E0y000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        std::string a = Ask(core, c.cmd);
        if (c.answer) {
            EXPECT_EQ(a, c.answer);
        }
    }
    std::string sixteen = Ask(core, "4C12200Fn");
    EXPECT_EQ(sixteen.size(), 7u + 16 * 8);
    EXPECT_EQ(BlockWords(sixteen)[1], 0xA1B2C3D4u);
    std::string sixtyFour = Ask(core, "4C12003Fn");
    EXPECT_EQ(BlockWords(sixtyFour).size(), 64u);
    EXPECT_EQ(BlockWords(sixtyFour)[2], 0xE03E0A5Cu);
}

TEST_F(SimCommands, ModelCodeAndIdentificationFollowTheOptions) {
    for (auto [model, code] :
         {std::pair{kest::sim::ReaderModel::QRA, "QRA"}, {kest::sim::ReaderModel::QRB, "QRB"}}) {
        kest::sim::Options o;
        o.model = model;
        SimCore c(o);
        EXPECT_EQ(Ask(c, "1001"), std::string("A10010KESTRON ") + code + "100 FW2.05");
    }
    EXPECT_EQ(core.Control("ident xxxxxxQRB....QRA"), "ok ident xxxxxxQRB....QRA");
    EXPECT_EQ(Ask(core, "1001"), "A10010xxxxxxQRB....QRA");
    core.Control("ident default");
    EXPECT_EQ(Ask(core, "1001"), "A10010KESTRON QRC100 FW2.05");
}

TEST_F(SimCommands, MalformedOrUnknownCommandsGetNak) {
    const char* cases[] = {
        "",                 // empty
        "1002",             // unknown link command
        "1c31040000",       // not one of the four configuration strings
        "4C16",             // inventory without n
        "4c16n",            // lower case command code
        "4C12000fn",        // lower-case hex digit
        "4C1200Fn",         // one digit short
        "4C120040n",        // 65 blocks
        "4C12000Fx",        // no n
        "5C1015n010005",    // word too short
        "5C1015x01000500",  // no n after the block
        "5C1015n0100050G",  // not hex
        "6C1E00A03E0",      // argument too short
        "6C1F00A03E04",     // other command code
        "hello",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Ask(core, c), "N");
    }
    std::string big(997, '9');
    EXPECT_EQ(Ask(core, big), "N");
    // Bad check byte: NAK, and nothing is carried out.
    std::string f = HostFrame(WriteCmd(0x20, 0xDEADBEEF));
    f.back() ^= 1;
    EXPECT_EQ(Unframe(core.Feed(f)), "N");
    EXPECT_EQ(core.GetTag().Read(0x20), 0u);
}

TEST_F(SimCommands, TagCommandsFailWhenTheTagCannotCarryThemOut) {
    struct Case {
        const char* cmd;
        const char* answer;
    };
    const Case refused[] = {
        {"4C12F10Fn", "A4C122n"},        // past block 0xFF
        {"5C1002n01020304", "A5C102n"},  // UID bank is read-only
        {"6C1E00A13E04", "A6C1E2n"},     // other custom code
        {"6C1E00A03F04", "A6C1E2n"},     // other manufacturer
        {"6C1E00A03E07", "A6C1E2n"},     // unknown parameter
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(Ask(core, c.cmd), c.answer);
    }
    EXPECT_EQ(core.GetTag().Read(0x02), 0xE03E0A5Cu);

    core.Control("field off");
    const Case noTag[] = {
        {"4C16n", "A4C161n"},
        {"4C12000Fn", "A4C121n"},
        {"5C1020n01020304", "A5C101n"},
        {"6C1E00A03E04", "A6C1E1n"},
        {"1001", "A10010KESTRON QRC100 FW2.05"},  // the reader itself still answers
    };
    for (const auto& c : noTag) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(Ask(core, c.cmd), c.answer);
    }
    EXPECT_EQ(core.GetTag().Read(0x20), 0u);
    EXPECT_FALSE(core.GetTag().Logging());
    core.Control("field on");
    EXPECT_EQ(Ask(core, "4C12000Fn").substr(0, 7), "A4C120y");
}

// A tag lifted during a read: the commands before the n-th still find it, the later ones not;
// "field on" puts it back and forgets a pending lift.
TEST_F(SimCommands, FieldOffAfterTakesTheTagAwayAfterNCommands) {
    EXPECT_EQ(core.Control("field off after 2"), "ok tag leaves the field after 2 command(s)");
    EXPECT_EQ(Ask(core, "4C12000Fn").substr(0, 7), "A4C120y");
    EXPECT_EQ(Ask(core, "4C16n"), "A4C161n") << "the second command finds no tag";
    EXPECT_EQ(Ask(core, "4C12000Fn"), "A4C121n");
    core.Control("field on");
    EXPECT_EQ(Ask(core, "4C12000Fn").substr(0, 7), "A4C120y");

    core.Control("field off after 1");
    core.Control("field on");
    EXPECT_EQ(Ask(core, "4C12000Fn").substr(0, 7), "A4C120y");
    EXPECT_EQ(Ask(core, "4C12000Fn").substr(0, 7), "A4C120y") << "the lift was called off";
}

TEST_F(SimCommands, InjectedFaultsHitTheNextAnswersInOrder) {
    EXPECT_EQ(core.Control("fault nak 2"), "ok next 2 answer(s): nak");
    core.Control("fault silence");
    core.Control("fault notag 1");
    EXPECT_EQ(core.Control("fault"), "ok pending: nak x2 silence x1 notag x1");
    EXPECT_EQ(Ask(core, "1001"), "N");
    EXPECT_EQ(Ask(core, "1001"), "N");
    EXPECT_EQ(core.Feed(HostFrame("1001")), "");
    EXPECT_EQ(Ask(core, "4C16n"), "A4C161n");
    EXPECT_EQ(Ask(core, "1000"), "A10000");
    // The command behind a lost answer is still carried out.
    core.Control("fault silence");
    EXPECT_EQ(core.Feed(HostFrame(WriteCmd(0x30, 7))), "");
    EXPECT_EQ(core.GetTag().Read(0x30), 7u);
    core.Control("fault cut 3");
    core.Control("fault clear");
    EXPECT_EQ(Ask(core, "1000"), "A10000");
}

TEST_F(SimCommands, NoneQueuedPlacesAFaultOnALaterAnswer) {
    core.Control("fault none 2");
    core.Control("fault nak");
    EXPECT_EQ(Ask(core, "1000"), "A10000");
    EXPECT_EQ(Ask(core, "1000"), "A10000");
    EXPECT_EQ(Ask(core, "1000"), "N");
    EXPECT_EQ(Ask(core, "1000"), "A10000");
}

// Random faults: about the asked share of answers spoiled, every kind among them, the
// counts reported as seen, and the same faults again for the same seed.
TEST_F(SimCommands, RandomFaultsSpoilAShareOfAnswersRepeatablyBySeed) {
    const std::string read = ReadCmd(0x00, 16);  // a tag command: "notag" spoils it too
    const std::string good = core.Feed(HostFrame(read));
    auto run = [&](const std::string& command) {
        EXPECT_EQ(core.Control(command).rfind("ok random faults: probability 0.2", 0), 0u);
        std::string outcomes;
        for (int i = 0; i < 2000; ++i) outcomes += core.Feed(HostFrame(read)) == good ? '.' : 'x';
        return outcomes;
    };
    const std::string first = run("fault random 0.2 7");
    const auto spoiled = std::count(first.begin(), first.end(), 'x');
    EXPECT_GT(spoiled, 320);
    EXPECT_LT(spoiled, 480);
    const std::string listing = core.Control("fault");
    EXPECT_NE(
        listing.find("random probability 0.2 seed 7, " + std::to_string(spoiled) + " spoiled:"),
        std::string::npos)
        << listing;
    for (const char* kind : {"silence", "nak", "badbcc", "nobcc", "garbage", "cut", "notag"})
        EXPECT_NE(listing.find(std::string(" ") + kind + " "), std::string::npos) << kind;

    EXPECT_EQ(run("fault random 0.2 7"), first);
    EXPECT_NE(run("fault random 0.2 8"), first);
    EXPECT_EQ(core.Control("fault random off"), "ok random faults off");
    for (int i = 0; i < 50; ++i) ASSERT_EQ(core.Feed(HostFrame(read)), good);
}

TEST_F(SimCommands, RandomBytesGetOnlyNakOrWellFormedAnswers) {
    // Noise mixed with mutated frames of real commands, in random slices.
    std::mt19937 rng(12345);
    const char* seeds[] = {"1001",         "4C16n",       "4C12003Fn", "5C1020n01020304",
                           "6C1E00A03E04", "6C1E00A03E08"};
    std::string stream;
    for (int i = 0; i < 3000; ++i) {
        std::string f = HostFrame(seeds[rng() % 6]);
        if (rng() % 2) f[rng() % f.size()] = char(rng());
        if (rng() % 4 == 0) f.insert(rng() % f.size(), std::string(rng() % 1500, char(rng())));
        stream += f;
    }
    size_t pos = 0, answers = 0;
    while (pos < stream.size()) {
        size_t n = std::min<size_t>(1 + rng() % 700, stream.size() - pos);
        std::string out = core.Feed(stream.substr(pos, n));
        pos += n;
        // Split the output into NAKs and ACK frames; nothing else may appear.
        size_t i = 0;
        while (i < out.size()) {
            ++answers;
            if (out[i] == '\x15') {
                ++i;
                continue;
            }
            size_t etx = out.find('\x03', i);
            ASSERT_EQ(out[i], '\x06');
            ASSERT_NE(etx, std::string::npos);
            ASSERT_LT(etx + 1, out.size());
            ASSERT_EQ(Unframe(out.substr(i, etx + 2 - i))[0], 'A');
            i = etx + 2;
        }
    }
    EXPECT_GT(answers, 1000u);
    EXPECT_EQ(Ask(core, "1000"), "A10000");  // still in step
}

TEST_F(SimCommands, ControlCommandsRejectBadArguments) {
    const char* bad[] = {"",
                         "advance",
                         "advance -5",
                         "advance 5x",
                         "advance 1e30",
                         "touch z",
                         "touch x maybe",
                         "field maybe",
                         "field off after 0",
                         "field on after 3",
                         "field off later 3",
                         "field on 3",
                         "fault flood",
                         "fault nak -1",
                         "fault random",
                         "fault random 1.5",
                         "fault random -0.1 3",
                         "fault random 0.1 seed",
                         "peek 256",
                         "poke 1",
                         "poke 1 0x1FFFFFFFF",
                         "model QRD",
                         "preset old",
                         "battery low",
                         "temp hot",
                         "frobnicate"};
    for (const char* c : bad) {
        SCOPED_TRACE(c);
        EXPECT_EQ(core.Control(c).rfind("error:", 0), 0u);
    }
    EXPECT_EQ(core.Control("poke 0x20 0xCAFE"), "ok 20: 0000CAFE");
    EXPECT_EQ(core.Control("peek 32"), "ok 20: 0000CAFE");
    EXPECT_EQ(core.Control("advance 90"), "ok time 5400 s (90 min)");
    EXPECT_EQ(core.Control("advance 30s"), "ok time 5430 s (90 min)");
    EXPECT_EQ(core.Control("advance 1h"), "ok time 9030 s (150 min)");
    std::string dump = core.Control("dump");
    EXPECT_EQ(dump.rfind("ok dump 256 blocks\n00: 00210102 00210100 E03E0A5C 7B3D9F21", 0), 0u);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 32);
    EXPECT_NE(dump.find("\n20: 0000CAFE"), std::string::npos);
}

// A line with a known name but a word count that command does not take is as unknown as a
// name nobody knows; a bad argument gets the command's own usage. Names are any case.
TEST_F(SimCommands, ControlCommandErrorsNameTheLineOrTheUsage) {
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {" \t", "error: empty command"},
        {"frobnicate 1", "error: unknown command 'frobnicate 1' (try help)"},
        {"advance", "error: unknown command 'advance' (try help)"},
        {"time now", "error: unknown command 'time now' (try help)"},
        {"touch x on 1 2", "error: unknown command 'touch x on 1 2' (try help)"},
        {"poke 1", "error: unknown command 'poke 1' (try help)"},
        {"Status  now ", "error: unknown command 'Status  now ' (try help)"},
        {"advance 5x",
         "error: advance takes a non-negative amount, e.g. advance 90, advance 30s, advance 2h"},
        {"touch x on 11", "error: touch amount is 0 to 10 pF"},
        {"TOUCH z", "error: touch x|y [on|off] [pF]"},
        {"fault random 1.5", "error: fault random <probability 0..1> [seed] | fault random off"},
        {"fault nak 1 2",
         "error: fault silence|nak|badbcc|nobcc|garbage|cut|notag|none [n] | fault clear | fault "
         "random <p> [seed] | fault random off"},
        {"peek 256", "error: peek <block 0..255, decimal or 0x..>"},
        {"poke 1 0x1FFFFFFFF", "error: poke <block 0..255> <word>, numbers decimal or 0x.."},
        {"Temp hot", "error: temp <C>, -100 to 200"},
        {"model QRD", "error: model QRA|QRB|QRC"},
        {"TIME", "ok time 0 s (0 min)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(core.Control(c.line), c.answer);
    }
    // "help" lists every command, whatever follows it.
    const std::string help = core.Control("help me");
    EXPECT_EQ(help.rfind("ok commands: advance <n>[s|m|h] | time | touch ", 0), 0u) << help;
    EXPECT_EQ(help.substr(help.size() - 16), " | status | help") << help;
}

// "tag new" swaps the tag on the reader: the old tag's memory leaves with it, the new one
// answers with its own UID, fresh or logged; the reader's model, identification, field and
// queued faults are the reader's and stay.
TEST_F(SimCommands, TagNewPutsAnotherTagOnTheReader) {
    const auto word = [this](unsigned block) {
        return std::stoul(core.Control("peek " + std::to_string(block)).substr(6), nullptr, 16);
    };
    ASSERT_EQ(core.Control("poke 0x20 0xCAFE"), "ok 20: 0000CAFE");
    core.Control("ident bench two");
    core.Control("field off");
    core.Control("fault nak 1");
    struct Case {
        const char* line;
        const char* answer;
        uint32_t high, low;  // blocks 0x02 and 0x03
        bool logged;
    };
    const Case cases[] = {
        {"tag new E03E0123456789AB", "ok tag E03E0123456789AB fresh", 0xE03E0123, 0x456789AB,
         false},
        {"TAG New e03e00000000ffff Logged", "ok tag E03E00000000FFFF logged", 0xE03E0000,
         0x0000FFFF, true},
        {"tag new E03EFFFFFFFFFFFF fresh", "ok tag E03EFFFFFFFFFFFF fresh", 0xE03EFFFF, 0xFFFFFFFF,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(core.Control(c.line), c.answer);
        EXPECT_EQ(word(0x02), c.high);
        EXPECT_EQ(word(0x03), c.low);
        EXPECT_EQ(word(0x20), 0u);  // the old tag's memory is gone
        // Logged: a finished run of 60 MONDAT words, two touches and a start date; fresh:
        // nothing logged, and the factory's monitor registers.
        EXPECT_EQ(word(0x10), c.logged ? 0x0002053Cu : 0u);
        EXPECT_EQ(word(0xFF) != 0, c.logged);
        if (!c.logged) {
            EXPECT_EQ(word(0x14), 0x0A1400FAu);
        }
        core.Control("poke 0x20 0xCAFE");
    }
    // The queued fault still hits the next answer; then the reader, field on, shows the tag.
    EXPECT_EQ(Ask(core, "1001"), "N");
    EXPECT_EQ(Ask(core, "1001"), "A10010bench two");
    EXPECT_EQ(Ask(core, "4C16n"), "A4C160y00FFFFFFFFFFFF3EE00100");

    // Bad arguments leave the tag where it is.
    for (const char* bad :
         {"tag old", "tag new 0123456789ABCDEF", "tag new E03E0123", "tag new E03E0123456789AG",
          "tag new E03E0123456789AB0", "tag new fresh logged", "tag new random random",
          "tag new logged random", "tag new E03E0123456789AB fresh extra", "tag"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(core.Control(bad).rfind("error:", 0), 0u);
        EXPECT_EQ(word(0x03), 0xFFFFFFFFu);
        EXPECT_EQ(word(0x20), 0xCAFEu);
    }
    // "preset" refills the tag on the reader, which keeps its UID.
    ASSERT_EQ(core.Control("preset logged").rfind("ok preset logged", 0), 0u);
    EXPECT_EQ(word(0x02), 0xE03EFFFFu);
    EXPECT_EQ(word(0x03), 0xFFFFFFFFu);
    EXPECT_EQ(word(0x20), 0u);
}

// Drawn UIDs keep the family's E0 3E prefix, differ from draw to draw, and repeat with the
// seed: a test or a demo gets the same tags every run.
TEST_F(SimCommands, RandomTagUidsRepeatWithTheSeed) {
    const auto draws = [](unsigned seed) {
        kest::sim::Options o;
        o.uidSeed = seed;
        SimCore c(o);
        std::vector<std::string> uids;
        for (const char* line : {"tag new", "tag new random", "tag new logged",
                                 "tag new random fresh", "tag new random logged"}) {
            const std::string answer = c.Control(line);
            EXPECT_EQ(answer.rfind("ok tag E03E", 0), 0u) << answer;
            uids.push_back(answer.substr(7, 16));
            // The inventory sends the UID least significant byte first.
            std::string lsbFirst;
            for (int i = 7; i >= 0; --i) lsbFirst += uids.back().substr(2 * i, 2);
            EXPECT_EQ(Ask(c, "4C16n"), "A4C160y00" + lsbFirst + "0100");
        }
        return uids;
    };
    const std::vector<std::string> first = draws(7);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
    EXPECT_EQ(draws(7), first);
    EXPECT_NE(draws(8), first);
    EXPECT_NE(first[0], "E03E0A5C7B3D9F21");
}

}  // namespace
