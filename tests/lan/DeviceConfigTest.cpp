// The device configuration sequence over a scripted module: which messages go out, byte for
// byte, in which order, with which waits, and what each way of failing reports. The exchanges and
// waits are the sequence's injection points, so even the 30 searches for a module that never
// comes back take no time.
#include "DeviceConfig.h"

#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Bytes.h"

namespace {

using kest::test::HexBytes;

using kest::lib::addp::Message;

// The MAC named by Configure's default text "000.075.083.000.000.200": the decimal groups 0, 75,
// 83, 0, 0, 200 are 00 4B 53 00 00 C8.
const Message kModuleMac = HexBytes("00 4B 53 00 00 C8");

// Replies as a module builds them: header, result flag, result text, MAC address.
Message ConfigReply(uint16_t type, const std::string& result) {
    // Header and result fields with the type, length and text length still zero; the next steps
    // fill them in.
    Message r = HexBytes("44 49 47 49 00 00 00 00  0A 01 00  09 00");
    // Only the low byte of the type is written, and the high byte stays 00, which holds for every
    // type these tests use.
    r[5] = uint8_t(type);
    r[12] = uint8_t(result.size());
    for (char c : result) r.push_back(uint8_t(c));
    // Configuration replies always carry kModuleMac's bytes; searchReplyMac affects search replies
    // only.
    for (uint8_t b : HexBytes("01 06  00 4B 53 00 00 C8")) r.push_back(b);
    // The length field counts everything after the eight-byte header; for "Operation Successful"
    // that is 3+2+20+2+6 = 33, or 0x21.
    r[7] = uint8_t(r.size() - 8);
    return r;
}

Message SearchReply(const Message& mac) {
    // A search reply with length 8: just the 01 06 field and a six-byte MAC.
    Message r = {'D', 'I', 'G', 'I', 0x00, 0x02, 0x00, 0x08, 0x01, 6};
    r.insert(r.end(), mac.begin(), mac.end());
    return r;
}

// Scripts how the fake module answers each request type; the defaults answer everything at once
// and with success.
struct ScriptedModule {
    bool answersConfiguration = true;
    std::string result = "Operation Successful";
    bool answersReboot = true;
    int answersSearch = 1;  // answers the n-th search after the reboot; 0: never
    // A reply naming another MAC does not count as the module coming back, as the impostor case
    // shows with all 30 searches sent.
    Message searchReplyMac = kModuleMac;
};

// One run of configureDevice: its status, every message handed to exchange in order, and every
// wait it asked for, in milliseconds.
struct Outcome {
    int status;
    std::vector<Message> sent;
    std::vector<int> waits;
};

Outcome Configure(const ScriptedModule& module, const char* first,
                  const char* mac = "000.075.083.000.000.200",
                  const char* gateway = "010.000.000.001", const char* mask = "255.255.255.000",
                  const std::string& password = "dbps") {
    // Value-initialised, so status starts at 0 and both vectors start empty.
    Outcome run{};
    // Counts searches over the whole run, since the lambda is called once per message.
    int searches = 0;
    // Records the message before anything else, so unanswered requests also appear in sent, then
    // dispatches on the type byte at index 5; false stands for no reply.
    auto exchange = [&](const Message& message, Message* reply) {
        run.sent.push_back(message);
        switch (message.at(5)) {
            case 0x03:
                if (!module.answersConfiguration) return false;
                *reply = ConfigReply(0x0004, module.result);
                return true;
            case 0x05:
                if (!module.answersReboot) return false;
                *reply = ConfigReply(0x0006, "Operation Successful");
                return true;
            // DHCP requests are always answered with success, since no field of ScriptedModule
            // covers them.
            case 0x07:
                *reply = ConfigReply(0x0008, "Operation Successful");
                return true;
            case 0x01:
                // With answersSearch at 3 the first two searches count to 1 and 2, both below 3,
                // and go unanswered; the third is answered. With 1 the first search is answered.
                if (module.answersSearch == 0 || ++searches < module.answersSearch) return false;
                *reply = SearchReply(module.searchReplyMac);
                return true;
        }
        // Any other type gets no reply.
        return false;
    };
    // Waits are only recorded, so runs with thirty one-second waits take no time.
    auto delay = [&](int ms) { run.waits.push_back(ms); };
    run.status =
        kest::lib::addp::configureDevice(first, mac, gateway, mask, password, exchange, delay);
    return run;
}

const Message kStatic = HexBytes(
    "44 49 47 49 00 03 00 13  0A 00 00 32  FF FF FF 00  0A 00 00 01"
    "  00 4B 53 00 00 C8  00");
// A reboot carries the MAC and one trailing byte: 6+1 = 7.
const Message kReboot = HexBytes("44 49 47 49 00 05 00 07  00 4B 53 00 00 C8  00");
const Message kSearch = HexBytes("44 49 47 49 00 01 00 06  00 4B 53 00 00 C8");
// 1+6+1+4 = 12, or 0x0C, with the four bytes of the default password at the end.
const Message kDhcp = HexBytes("44 49 47 49 00 07 00 0C  01  00 4B 53 00 00 C8  04  64 62 70 73");

TEST(DeviceConfig, EachOutcomeSendsExactlyItsMessages) {
    ScriptedModule ok;
    ScriptedModule refusing;
    refusing.result = "Operation Failed";
    ScriptedModule shortResult;
    shortResult.result = "Operation Succ";  // "Succes" would end beyond the reply
    ScriptedModule deaf;
    deaf.answersConfiguration = false;
    ScriptedModule noReboot;
    noReboot.answersReboot = false;
    ScriptedModule slow;
    slow.answersSearch = 3;
    ScriptedModule gone;
    gone.answersSearch = 0;
    ScriptedModule impostor;
    impostor.searchReplyMac = HexBytes("00 4B 53 00 00 C9");  // another module answers the search

    // When no matching search reply ever comes, the expected run is configuration, reboot and 30
    // searches; the waits are 100 ms after the configuration, then 1000 ms before each search.
    const std::vector<Message> thirtySearches(30, kSearch);
    std::vector<Message> lost = {kStatic, kReboot};
    lost.insert(lost.end(), thirtySearches.begin(), thirtySearches.end());
    std::vector<int> lostWaits = {100};
    lostWaits.insert(lostWaits.end(), 30, 1000);

    struct Case {
        const char* context;
        const ScriptedModule& module;
        const char* first;
        int status;
        std::vector<Message> sent;
        std::vector<int> waits;
    };
    // After an accepted static configuration the sequence waits 100 ms, then 1000 ms before every
    // search. A refusal or a short result text stops after that 100 ms with DEVICE_ERROR and no
    // reboot, and an unanswered configuration stops before any wait. DHCP skips the 100 ms,
    // reports KESTLIB_OK rather than KESTLIB_CONFIGURED, and is recognised in small or capital
    // letters.
    const Case cases[] = {
        {"static, back at once",
         ok,
         "010.000.000.050",
         KESTLIB_CONFIGURED,
         {kStatic, kReboot, kSearch},
         {100, 1000}},
        {"static, back at the third search",
         slow,
         "010.000.000.050",
         KESTLIB_CONFIGURED,
         {kStatic, kReboot, kSearch, kSearch, kSearch},
         {100, 1000, 1000, 1000}},
        {"refused: no reboot", refusing, "010.000.000.050", KESTLIB_DEVICE_ERROR, {kStatic}, {100}},
        {"result text too short",
         shortResult,
         "010.000.000.050",
         KESTLIB_DEVICE_ERROR,
         {kStatic},
         {100}},
        {"configuration unanswered", deaf, "010.000.000.050", KESTLIB_IP_NOT_SET, {kStatic}, {}},
        {"reboot unanswered",
         noReboot,
         "010.000.000.050",
         KESTLIB_IP_NOT_SET,
         {kStatic, kReboot},
         {100}},
        {"never back after 30 searches", gone, "010.000.000.050", KESTLIB_IP_NOT_SET, lost,
         lostWaits},
        {"only another module answers", impostor, "010.000.000.050", KESTLIB_IP_NOT_SET, lost,
         lostWaits},
        {"DHCP in small letters", ok, "dhcp", KESTLIB_OK, {kDhcp, kReboot, kSearch}, {1000}},
        {"DHCP, never back", gone, "DHCP", KESTLIB_IP_NOT_SET,
         [&] {
             // The same as lost, but led by the DHCP message.
             std::vector<Message> m = {kDhcp, kReboot};
             m.insert(m.end(), thirtySearches.begin(), thirtySearches.end());
             return m;
         }(),
         std::vector<int>(30, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // Only the module and the first text vary; mac, gateway, mask and password keep
        // Configure's defaults.
        Outcome run = Configure(c.module, c.first);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.sent, c.sent);
        EXPECT_EQ(run.waits, c.waits);
    }
}

TEST(DeviceConfig, TheDhcpMessageCarriesTheDevicePasswordSetting) {
    // Gateway and mask are null here, and a DHCP configuration goes through without them.
    Outcome run = Configure(ScriptedModule(), "DHCP", "000.075.083.000.000.200", nullptr, nullptr,
                            "k3st-pass");
    EXPECT_EQ(run.status, KESTLIB_OK);
    ASSERT_FALSE(run.sent.empty());
    // The password is sent as given: nine bytes after the length byte 09, and 1+6+1+9 = 17 gives
    // the 0x11 of the length field.
    EXPECT_EQ(run.sent[0], HexBytes("44 49 47 49 00 07 00 11  01  00 4B 53 00 00 C8  09"
                                    "  6B 33 73 74 2D 70 61 73 73"));
}

TEST(DeviceConfig, TextsThatAreNotGroupsOfThreeDigitsSendNothing) {
    struct Case {
        const char* context;
        const char* first;
        const char* mac;
        const char* gateway;
        const char* mask;
    };
    const char* mac = "000.075.083.000.000.200";
    const char* gw = "010.000.000.001";
    const char* mask = "255.255.255.000";
    // Every group must be exactly three decimal digits worth at most 255, so short, hexadecimal,
    // over-long or too few groups all fail. A null gateway or mask fails a static configuration,
    // and a null MAC fails even with DHCP.
    const Case cases[] = {
        {"address without leading zeros", "10.0.0.50", mac, gw, mask},
        {"address group above 255", "010.000.000.256", mac, gw, mask},
        {"address cut short", "010.000.000", mac, gw, mask},
        {"empty address", "", mac, gw, mask},
        {"MAC with five groups", "010.000.000.050", "000.075.083.000.000", gw, mask},
        {"MAC in hexadecimal", "010.000.000.050", "00.4b.53.00.00.c8", gw, mask},
        {"no gateway", "010.000.000.050", mac, nullptr, mask},
        {"no mask", "010.000.000.050", mac, gw, nullptr},
        {"no MAC", "DHCP", nullptr, gw, mask},
        {"digits run on", "010.000.000.0501", mac, gw, mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        Outcome run = Configure(ScriptedModule(), c.first, c.mac, c.gateway, c.mask);
        EXPECT_EQ(run.status, KESTLIB_IP_NOT_SET);
        // Bad texts are rejected before the first exchange, so no message goes out at all.
        EXPECT_TRUE(run.sent.empty());
    }
}

}  // namespace
