// The simulated module's side of ADDP on its own: which datagrams it answers, with what, and how
// configurations, reboots and passwords change it.
#include "sim/AddpModule.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Bytes.h"

namespace {

using kest::test::HexBytes;

using kest::sim::AddpModule;
using kest::sim::Bytes;
using Clock = AddpModule::Clock;

// Copies the characters of s as bytes, without a terminating zero, so Text("dbps") adds exactly
// four bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Concatenates the parts in the order given, which lets each datagram be built around the shared
// MAC and result blocks.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The module of these tests: MAC 02 4B 53 00 00 01 at 10.0.0.200/24, no gateway.
AddpModule Module() {
    // Only the address and rebootMs are set, and every other setting keeps its default; the 500 ms
    // of rebootMs is the silence that the reboot test probes at 499 and 500 ms.
    kest::sim::AddpSettings s;
    s.address = {{10, 0, 0, 200}};
    s.rebootMs = 500;
    return AddpModule(s);
}

// The default time is taken anew at each call, so tests that don't care about the silence after a
// reboot can leave it out.
Bytes Answer(AddpModule& m, const Bytes& datagram, Clock::time_point now = Clock::now()) {
    return m.Handle(datagram.data(), datagram.size(), now);
}

const Bytes kMac = HexBytes("02 4B 53 00 00 01");
// Worked length: "Operation Successful" has 20 characters, hence 0x14 after 09, and the block is
// 3+2+20+2+6 = 33 bytes, the 0x21 in the length field of every success reply.
const Bytes kDone =
    Join({HexBytes("0A 01 00  09 14"), Text("Operation Successful"), HexBytes("01 06"), kMac});
// "Operation Failed" has 16 characters (0x10), so this block is 3+2+16+2+6 = 29 bytes, the 0x1D of
// refusal replies.
const Bytes kRefused =
    Join({HexBytes("0A 01 FF  09 10"), Text("Operation Failed"), HexBytes("01 06"), kMac});

TEST(AddpModule, AnswersWhatIsAddressedToItAndIgnoresTheRest) {
    const Bytes searchReply =
        Join({HexBytes("44 49 47 49 00 02 00 26  01 06"), kMac,
              HexBytes("02 04 0A 00 00 C8  03 04 FF FF FF 00  0B 04 00 00 00 00"
                       "  10 01 00  0D 07"),
              Text("kestsim")});
    struct Case {
        const char* context;
        Bytes datagram;
        Bytes answer;
    };
    // An answer needs a well-formed header, a declared length that matches, a request type and a
    // target MAC of all FF or this module's. "payload length wrong" declares 7 bytes but carries
    // 6, and "cut short" declares 18 where a static configuration needs 4+4+4+6+1 = 19.
    const Case cases[] = {
        {"search for every module", HexBytes("44 49 47 49 00 01 00 06  FF FF FF FF FF FF"),
         searchReply},
        {"search for this module", Join({HexBytes("44 49 47 49 00 01 00 06"), kMac}), searchReply},
        {"search for another module", HexBytes("44 49 47 49 00 01 00 06  02 4B 53 00 00 02"), {}},
        {"payload length wrong", HexBytes("44 49 47 49 00 01 00 07  FF FF FF FF FF FF"), {}},
        {"not ADDP", HexBytes("44 49 47 58 00 01 00 06  FF FF FF FF FF FF"), {}},
        {"header only", HexBytes("44 49 47 49 00 01"), {}},
        {"a reply, not a request", Join({HexBytes("44 49 47 49 00 02 00 06"), kMac}), {}},
        {"static configuration for another module",
         HexBytes(
             "44 49 47 49 00 03 00 13  0A 00 00 32 FF FF FF 00 0A 00 00 01  02 4B 53 00 00 02 00"),
         {}},
        {"static configuration cut short",
         Join({HexBytes("44 49 47 49 00 03 00 12  0A 00 00 32"
                        "  FF FF FF 00 0A 00 00 01"),
               kMac}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // A fresh module for each case keeps the effects of one datagram out of the next.
        AddpModule m = Module();
        EXPECT_EQ(Answer(m, c.datagram), c.answer);
        // Received keeps each datagram handed to Handle, whether or not it was answered, byte for
        // byte as given.
        ASSERT_EQ(m.Received().size(), 1u);
        EXPECT_EQ(m.Received().front(), c.datagram);
    }
}

TEST(AddpModule, ConfigurationAppliesAtTheRebootWhichSilencesTheModule) {
    AddpModule m = Module();
    auto t0 = Clock::now();
    Bytes config = Join({HexBytes("44 49 47 49 00 03 00 13  0A 00 00 32  FF FF 00 00  0A 00 00 01"),
                         kMac, HexBytes("00")});
    // A configuration is answered with type 04 and the success block, yet only stored: the address
    // stays as it was and no reboot is pending.
    EXPECT_EQ(Answer(m, config, t0), Join({HexBytes("44 49 47 49 00 04 00 21"), kDone}));
    EXPECT_EQ(m.Settings().address, (kest::sim::Ipv4{{10, 0, 0, 200}})) << "not before the reboot";
    EXPECT_FALSE(m.TakeReboot());

    Bytes reboot = Join({HexBytes("44 49 47 49 00 05 00 07"), kMac, HexBytes("00")});
    // Both requests carry t0, so the silence after the reboot is measured from t0.
    EXPECT_EQ(Answer(m, reboot, t0), Join({HexBytes("44 49 47 49 00 06 00 21"), kDone}));
    // TakeReboot reports the pending reboot and clears it, so the second call returns false.
    EXPECT_TRUE(m.TakeReboot());
    EXPECT_FALSE(m.TakeReboot()) << "once per reboot";
    EXPECT_EQ(m.Settings().address, (kest::sim::Ipv4{{10, 0, 0, 50}}));
    EXPECT_EQ(m.Settings().mask, (kest::sim::Ipv4{{255, 255, 0, 0}}));
    EXPECT_EQ(m.Settings().gateway, (kest::sim::Ipv4{{10, 0, 0, 1}}));

    Bytes search = HexBytes("44 49 47 49 00 01 00 06  FF FF FF FF FF FF");
    // With rebootMs at 500, a search 499 ms after the reboot gets nothing and one at 500 ms is
    // answered, so the silence ends exactly rebootMs later.
    EXPECT_TRUE(Answer(m, search, t0 + std::chrono::milliseconds(499)).empty());
    EXPECT_FALSE(Answer(m, search, t0 + std::chrono::milliseconds(500)).empty());
}

TEST(AddpModule, PasswordsAndRefusals) {
    struct Case {
        const char* context;
        bool refuse;
        Bytes datagram;
        Bytes answer;
        bool dhcpAfterReboot;
    };
    // A DHCP request carries one byte, the MAC, a one-byte password length and the password:
    // 1+6+1+4 = 12, the 0x0C of the length field.
    const Bytes dhcpOn =
        Join({HexBytes("44 49 47 49 00 07 00 0C  01"), kMac, HexBytes("04"), Text("dbps")});
    // In "password length beyond the message" the length byte says 9 while only four bytes follow,
    // and the module refuses instead of reading past the datagram.
    const Case cases[] = {
        {"DHCP with the password", false, dhcpOn,
         Join({HexBytes("44 49 47 49 00 08 00 21"), kDone}), true},
        {"DHCP with another password", false,
         Join({HexBytes("44 49 47 49 00 07 00 0C  01"), kMac, HexBytes("04"), Text("dbpz")}),
         Join({HexBytes("44 49 47 49 00 08 00 1D"), kRefused}), false},
        {"DHCP without a password", false,
         Join({HexBytes("44 49 47 49 00 07 00 08  01"), kMac, HexBytes("00")}),
         Join({HexBytes("44 49 47 49 00 08 00 1D"), kRefused}), false},
        {"password length beyond the message", false,
         Join({HexBytes("44 49 47 49 00 07 00 0C  01"), kMac, HexBytes("09"), Text("dbps")}),
         Join({HexBytes("44 49 47 49 00 08 00 1D"), kRefused}), false},
        {"refusing module", true, dhcpOn, Join({HexBytes("44 49 47 49 00 08 00 1D"), kRefused}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        AddpModule m = Module();
        // A refusing module sends the failure block even for the right password and stores
        // nothing.
        m.SetRefuse(c.refuse);
        EXPECT_EQ(Answer(m, c.datagram), c.answer);
        // The reboot goes out in every case, so Settings().dhcp afterwards shows only whether the
        // DHCP request itself was taken.
        Answer(m, Join({HexBytes("44 49 47 49 00 05 00 07"), kMac, HexBytes("00")}));
        EXPECT_EQ(m.Settings().dhcp, c.dhcpAfterReboot);
    }
    AddpModule silent = Module();
    // A silent module answers nothing, not even a search for every module.
    silent.SetSilent(true);
    EXPECT_TRUE(Answer(silent, HexBytes("44 49 47 49 00 01 00 06  FF FF FF FF FF FF")).empty());
}

}  // namespace
