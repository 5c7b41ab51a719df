// The STX/ETX link: frames sent, the five response forms, results and per-byte waits.
#include "FakeLink.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/Bytes.h"
#include "tests/support/ScriptedReader.h"

using kest::test::Bytes;
using kest::test::FakeLink;
using kest::test::Hex;
using kest::test::ScriptedReader;

namespace {

// A short name so the receive tables can mark a wait that ends with no byte, which FakeLink
// consumes and reports as result 104.
constexpr int S = FakeLink::kSilence;

// One frame to send: the command, the exact bytes expected on the wire, and the check byte that
// stxetxSende reports through its pointer.
struct SendCase {
    const char* context;
    std::string command;
    std::string wire;
    unsigned char bcc;
};

// The check byte is the XOR of every byte from STX through ETX and is also appended last. For the
// empty command, 0x02 XOR 0x03 gives 0x01.
TEST(LinkSend, FrameIsStxCommandEtxAndXorOfAll) {
    const SendCase cases[] = {
        {"command 1000 has BCC 0", "1000", Bytes({0x02, 0x31, 0x30, 0x30, 0x30, 0x03, 0x00}), 0x00},
        {"abc", "abc", Bytes({0x02, 0x61, 0x62, 0x63, 0x03, 0x61}), 0x61},
        {"empty command", "", Bytes({0x02, 0x03, 0x01}), 0x01},
        {"control bytes are not escaped", Bytes({0x02, 0x03, 0x10}),
         Bytes({0x02, 0x02, 0x03, 0x10, 0x03, 0x10}), 0x10},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.context);
        FakeLink link;
        // Starts at a value no case expects, so a check byte left unwritten would fail the
        // comparison.
        unsigned char bcc = 0xEE;
        EXPECT_EQ(link.stxetxSende(c.command.data(), static_cast<int>(c.command.size()), &bcc), 0);
        EXPECT_EQ(Hex(link.sent), Hex(c.wire));
        EXPECT_EQ(bcc, c.bcc);
    }
}

// 997 command bytes plus STX, ETX and the check byte make exactly 1000 on the wire. A length of
// 998 or a negative length returns 106 and a null command returns 110, each before anything is
// sent.
TEST(LinkSend, CommandLengthLimits) {
    FakeLink link;
    std::string longest(997, 'x');
    ASSERT_EQ(link.stxetxSende(longest.data(), 997, nullptr), 0);
    ASSERT_EQ(link.sent.size(), 1000u);
    EXPECT_EQ(link.sent.substr(1, 997), longest);

    FakeLink refused;
    std::string tooLong(998, 'x');
    EXPECT_EQ(refused.stxetxSende(tooLong.data(), 998, nullptr), 106);
    EXPECT_EQ(refused.stxetxSende("abc", -1, nullptr), 106);
    EXPECT_EQ(refused.stxetxSende(nullptr, 3, nullptr), 110);
    EXPECT_TRUE(refused.sent.empty());
}

// failedWaits counts waits that ended in silence; leftUnread counts scripted entries that
// stxetxEmpfange never consumed.
struct ReceiveCase {
    const char* context;
    std::vector<int> incoming;
    int result;
    std::string text;
    int failedWaits;
    std::size_t leftUnread;
};

// A leading ACK or SYN is kept as marker A or S before the text, and NAK becomes text N and stops
// reading. Bytes without STX end in 109 after a wait, and bytes missing from a started frame give
// 116.
TEST(LinkReceive, ResponseForms) {
    const ReceiveCase cases[] = {
        {"plain frame", {0x02, 'O', 'K', 0x03, 0x05}, 0, "OK", 0, 0},
        {"acknowledged frame gets marker A", {0x06, 0x02, 'O', 'K', 0x03, 0x03}, 0, "AOK", 0, 0},
        {"SYN frame gets marker S", {0x16, 0x02, 'O', 'K', 0x03, 0x13}, 0, "SOK", 0, 0},
        {"wrong BCC", {0x02, 'O', 'K', 0x03, 0x06}, 105, "OK", 0, 0},
        {"BCC never comes", {0x02, 'O', 'K', 0x03, S}, 116, "OK", 1, 0},
        {"data beginning with A", {0x02, 'A', 'K', 0x03, 0x0B}, 0, "AK", 0, 0},
        {"NAK reads nothing further", {0x15, 0x02, 'x'}, 0, "N", 0, 2},
        {"unframed ends with one full wait", {'h', 'e', 'l', 'l', 'o', S}, 109, "hello", 1, 0},
        {"lone ACK costs three waits", {0x06, S, S, S}, 116, "", 3, 0},
        {"BCC 0x00 is checked like any value", {0x02, '0', '1', 0x03, 0x00}, 0, "01", 0, 0},
        {"ETX and BCC missing: last data byte dropped", {0x02, 'O', 'K', S, S}, 116, "O", 2, 0},
        {"ETX missing, BCC-like byte wrong", {0x02, 'O', 'K', S, 0x04}, 105, "OK", 1, 0},
        {"ETX missing, byte matches the check", {0x02, 'O', 'K', S, 0x05}, 109, "OK", 1, 0},
        {"ACK then data without STX", {0x06, 'O', 'K', 0x03, 0x05}, 0, "OK", 0, 0},
        {"SYN, STX, then silence", {0x16, 0x02, S, S}, 116, "", 2, 0},
        {"STX then silence", {0x02, S, S}, 116, "", 2, 0},
        {"zero byte ends the text", {0x02, 'A', 0x00, 'B', 0x03, 0x02}, 0, "A", 0, 0},
        {"ETX inside data after ACK without STX",
         {0x06, 0x03, 'Z', 0x03, 0x58},
         0,
         Bytes({0x03, 'Z'}),
         0,
         0},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.context);
        FakeLink link;
        link.incoming.assign(c.incoming.begin(), c.incoming.end());
        EXPECT_EQ(link.stxetxEmpfange(), c.result);
        EXPECT_EQ(Hex(link.text()), Hex(c.text));
        // aktEmpfDatLaenge must equal the terminated length of rxText, so a zero byte inside the
        // data shortens both.
        EXPECT_EQ(link.aktEmpfDatLaenge(), static_cast<int>(std::strlen(link.rxText)));
        EXPECT_EQ(link.failedWaits, c.failedWaits);
        EXPECT_EQ(link.incoming.size(), c.leftUnread);
    }
}

// A read that gets no byte returns 104 and keeps the text of the earlier response.
TEST(LinkReceive, SilenceLeavesPreviousText) {
    FakeLink link;
    link.script(Bytes({0x02, 'O', 'K', 0x03, 0x05}));
    ASSERT_EQ(link.stxetxEmpfange(), 0);
    link.silence();
    EXPECT_EQ(link.stxetxEmpfange(), 104);
    EXPECT_EQ(link.text(), "OK");
}

// 530 data bytes force the text to grow. The following two-byte frame must end exactly at its own
// terminator.
TEST(LinkReceive, LongResponsesGrowTheTextAndShortOnesReuseIt) {
    FakeLink link;
    std::string data(530, '7');
    link.script(ScriptedReader::Frame(data));
    ASSERT_EQ(link.stxetxEmpfange(), 0);
    EXPECT_EQ(link.text(), data);
    // A shorter response after a long one is not polluted by the old text.
    link.script(ScriptedReader::Frame("AB"));
    ASSERT_EQ(link.stxetxEmpfange(), 0);
    EXPECT_EQ(link.text(), "AB");
}

// Without a framing end, receiving stops after 65535 data bytes and leaves the rest in the
// transport. In the unframed case 70000 minus 65535 leaves 4465 entries unread.
TEST(LinkReceive, EndlessStreamIsCutAt65535Bytes) {
    {
        SCOPED_TRACE("unframed");
        FakeLink link;
        link.script(std::string(70000, 'x'));
        EXPECT_EQ(link.stxetxEmpfange(), 109);
        EXPECT_EQ(link.aktEmpfDatLaenge(), 65535);
        EXPECT_EQ(link.incoming.size(), 70000u - 65535u);
    }
    {
        SCOPED_TRACE("frame without ETX");
        FakeLink link;
        link.script("\x02" + std::string(70000, 'x'));
        // The byte after the cut is taken as the check byte, and does not match.
        EXPECT_EQ(link.stxetxEmpfange(), 105);
        EXPECT_EQ(link.aktEmpfDatLaenge(), 65535);
        // The byte after the cut is available at once, so no wait fails.
        EXPECT_EQ(link.failedWaits, 0);
    }
}

// USB and RS485 with no transport behind them report silence. readRaw returns 0 and leaves the
// caller's buffer as it was.
TEST(LinkReceive, PlaceholderTransportsReportSilenceNotStaleBytes) {
    USB usb;
    EXPECT_EQ(usb.stxetxEmpfange(), 104);
    RS485 rs485;
    EXPECT_EQ(rs485.stxetxEmpfange(), 104);
    char buffer[8] = "abcdefg";
    EXPECT_EQ(usb.readRaw(buffer, 4), 0);
    EXPECT_STREQ(buffer, "abcdefg");
}

// The copy and the assignment still hold "first" after the original receives a longer text, so
// rxText is not shared between instances.
TEST(LinkReceive, CopiesOwnTheirText) {
    FakeLink link;
    link.script(ScriptedReader::Frame("first"));
    ASSERT_EQ(link.stxetxEmpfange(), 0);
    STXETX copy(link);
    STXETX assigned;
    assigned = link;
    link.script(ScriptedReader::Frame("second response"));
    ASSERT_EQ(link.stxetxEmpfange(), 0);
    EXPECT_STREQ(copy.rxText, "first");
    EXPECT_STREQ(assigned.rxText, "first");
}

}  // namespace
