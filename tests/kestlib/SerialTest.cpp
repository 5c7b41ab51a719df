// Requests over a real pseudo-terminal against the scripted reader: exact frames, response forms,
// time-outs and reopening, discarding late answers, line settings, exclusive opening, a vanishing
// reader.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ScriptedReader.h"

using kest::test::Bytes;
using kest::test::ComMapping;
using kest::test::Hex;
using kest::test::ScriptedReader;
using Clock = std::chrono::steady_clock;

namespace {

// The per-port time-out in milliseconds set on every port these tests open. A silent reader costs
// each request about this long.
constexpr unsigned int kShortTimeout = 200;

// Whole milliseconds elapsed since start, with any fraction dropped.
long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// reader is declared before mapping, so its device path exists when mapping's initializer runs.
// They are destroyed in reverse order, so the variable goes before the terminal does.
class Serial : public ::testing::Test {
protected:
    ScriptedReader reader;
    ComMapping mapping{7, reader.DevicePath()};

    void SetUp() override {
        ASSERT_EQ(openPort("COM7"), 0) << errtxt;
        ASSERT_EQ(setTimeout("COM7", kShortTimeout), 0);
    }
    // The port is closed first. Then every mismatch or missed expectation the fixture's reader
    // recorded becomes a test failure.
    void TearDown() override {
        closePort("COM7");
        for (const std::string& f : reader.Finish()) ADD_FAILURE() << f;
    }
};

// One reply and its expected outcome. text is what the buffer must hold afterwards, and a length
// of -1 means the call must leave length at the buffer's 64.
struct ExchangeCase {
    const char* context;
    std::string reply;  // what the reader sends back, then it falls silent
    int status;
    std::string text;
    const char* errtxt;
    int length;  // the length written back; -1: untouched
};

TEST_F(Serial, RequestResultsAndTexts) {
    // 0x05 is the check byte frame("OK") computes, and 0x06 in the checksum case differs from it.
    // In the acknowledged case the accepted 0x03 equals 0x05 ^ 0x06, so the check also covers the
    // leading 0x06. The buffer shows that byte as 'A' and the lone 0x15 as 'N'.
    const ExchangeCase cases[] = {
        {"plain frame", Bytes({0x02, 'O', 'K', 0x03, 0x05}), 0, "OK", "operation succesful", 2},
        {"acknowledged", Bytes({0x06, 0x02, 'O', 'K', 0x03, 0x03}), 0, "AOK", "operation succesful",
         3},
        {"negative acknowledge", Bytes({0x15}), 0, "N", "operation succesful", 1},
        {"checksum error", Bytes({0x02, 'O', 'K', 0x03, 0x06}), 105, "OK", "checksum error", 2},
        {"missing checksum counts as success", Bytes({0x02, 'O', 'K', 0x03}), 0, "OK",
         "operation succesful", 2},
        {"unframed", "hello", 109, "hello", "missing control character", 5},
        {"silent reader", "", 104, "keep", "timeout", -1},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.context);
        // Each case gets a fresh reader and COM8, so a reply one case leaves unread cannot reach
        // the next.
        ScriptedReader peer;
        ComMapping m{8, peer.DevicePath()};
        ASSERT_EQ(openPort("COM8"), 0);
        ASSERT_EQ(setTimeout("COM8", kShortTimeout), 0);
        peer.Expect(ScriptedReader::Frame("4C16n")).Send(c.reply).Start();
        // The "keep" preset shows whether the call wrote into the buffer. Only the silent reader
        // must leave it untouched.
        char buffer[64] = "keep";
        int length = sizeof buffer;
        EXPECT_EQ(request("COM8", "4C16n", 5, buffer, &length), c.status);
        EXPECT_EQ(Hex(buffer), Hex(c.text));
        EXPECT_STREQ(errtxt, c.errtxt);
        EXPECT_EQ(length, c.length == -1 ? 64 : c.length);
        // On a time-out the exported response is not checked. In every other case it must equal
        // the buffer text.
        if (c.status != 104) {
            EXPECT_STREQ(response, c.text.c_str());
        }
        EXPECT_EQ(closePort("COM8"), 0);
        for (const std::string& f : peer.Finish()) ADD_FAILURE() << f;
    }
}

TEST_F(Serial, MissingCheckByteLeavesItsTextOnlyAfterAPlainRead) {
    // readResponse reports 116 once ("missing checksum", returned as 0); request reports the
    // returned 0 once more, so its caller sees the text of success.
    const std::string noBcc = Bytes({0x02, 'O', 'K', 0x03});
    // The same reply without a check byte answers each of the four call styles in turn.
    reader.Expect(ScriptedReader::Frame("1"))
        .Send(noBcc)
        .Expect(ScriptedReader::Frame("2"))
        .Send(noBcc)
        .Expect(ScriptedReader::Frame("3"))
        .Send(noBcc)
        .Expect(ScriptedReader::Frame("4"))
        .Send(noBcc)
        .Start();
    char buffer[8];
    int length = sizeof buffer;
    ASSERT_EQ(writeCommand("COM7", "1", 1), 0);
    EXPECT_EQ(readResponse("COM7", buffer, &length), 0);
    EXPECT_STREQ(buffer, "OK");
    EXPECT_STREQ(errtxt, "missing checksum");

    ASSERT_EQ(writeCommand("COM7", "2", 1), 0);
    EXPECT_EQ(readResponseVB("COM7", buffer, sizeof buffer), 0);
    EXPECT_STREQ(errtxt, "missing checksum");

    length = sizeof buffer;
    // The plain reads above leave "missing checksum" in errtxt although they return 0. request
    // replaces that text with the success text.
    EXPECT_EQ(request("COM7", "3", 1, buffer, &length), 0);
    EXPECT_STREQ(errtxt, "operation succesful");
    EXPECT_EQ(requestVB("COM7", "4", 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "OK");
    EXPECT_STREQ(errtxt, "operation succesful");
}

TEST_F(Serial, ResponseLongerThanTheBufferIsCut) {
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    reader.Expect(ScriptedReader::Frame("4C1200Fn")).Send(ScriptedReader::Frame(twenty)).Start();
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // length 10, not the buffer's 16, bounds the write: 9 characters and a terminator. buffer[10]
    // keeps its '#', length reports the full 20 and response holds all 20.
    int length = 10;
    EXPECT_EQ(request("COM7", "4C1200Fn", 8, buffer, &length), 106);
    EXPECT_STREQ(buffer, "ABCDEFGHI");
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(length, 20);
    EXPECT_STREQ(errtxt, "overflow error");
    EXPECT_STREQ(response, twenty.c_str());
}

TEST_F(Serial, ResponseArrayKeepsAtMost9999Characters) {
    // The caller's buffer takes the whole text; the exported copy is cut and terminated.
    std::string answer(12000, 'r');
    // Every seventh character varies ('a' at 0, 'h' at 7, 'o' at 14), so a shifted or repeated
    // copy would not match.
    for (std::size_t i = 0; i < answer.size(); i += 7) answer[i] = static_cast<char>('a' + i % 26);
    reader.Expect(ScriptedReader::Frame("1"))
        .Send(ScriptedReader::Frame(answer))
        .Expect(ScriptedReader::Frame("2"))
        .Send(ScriptedReader::Frame("short"))
        .Start();
    std::vector<char> buffer(16000);
    int length = static_cast<int>(buffer.size());
    EXPECT_EQ(request("COM7", "1", 1, buffer.data(), &length), 0);
    EXPECT_EQ(length, 12000);
    EXPECT_EQ(std::string(buffer.data()), answer);
    // response stops at 9999 characters plus its terminator, although the caller's buffer took all
    // 12000.
    EXPECT_EQ(std::strlen(response), 9999u);
    EXPECT_EQ(std::string(response), answer.substr(0, 9999));

    // The VB read hands over to `response` as well.
    ASSERT_EQ(writeCommand("COM7", "2", 1), 0);
    char small[4];
    // small[4] holds three characters and a terminator, giving "sho" and 106, while response still
    // receives the whole "short".
    EXPECT_EQ(readResponseVB("COM7", small, sizeof small), 106);
    EXPECT_STREQ(small, "sho");
    EXPECT_STREQ(response, "short");
}

TEST_F(Serial, SixtyFourBlockReadArrivesWhole) {
    std::string answer = "A";
    // "A" plus 64 blocks of 16 makes 1025 characters. resize cuts this to 530, so the '0' filler
    // is never used.
    for (int block = 0; block < 64; ++block) answer += "0011223344556677";
    answer.resize(530, '0');
    reader.Expect(ScriptedReader::Frame("4C12003Fn")).Send(ScriptedReader::Frame(answer)).Start();
    char buffer[1024];
    int length = sizeof buffer;
    EXPECT_EQ(request("COM7", "4C12003Fn", 9, buffer, &length), 0);
    EXPECT_EQ(length, 530);
    EXPECT_EQ(std::string(buffer), answer);
}

TEST_F(Serial, VBVariantsReportChecksumErrorsAsTimeouts) {
    reader.Expect(ScriptedReader::Frame("a"))
        .Send(Bytes({0x02, 'O', 'K', 0x03, 0x06}))
        .Expect(ScriptedReader::Frame("b"))
        .Send(ScriptedReader::Frame("0123456789"))
        .Start();
    char buffer[8] = "keep";
    // The VB form turns the checksum error into 104 and leaves the buffer as it was. The
    // ten-character answer then overflows the 8-byte buffer with seven characters kept.
    EXPECT_EQ(requestVB("COM7", "a", 1, buffer, sizeof buffer), 104);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(requestVB("COM7", "b", 1, buffer, sizeof buffer), 106);
    EXPECT_STREQ(buffer, "0123456");
}

TEST_F(Serial, SeparateWriteAndReadAndRawBytes) {
    reader.Expect(ScriptedReader::Frame("1000"))
        .Send(ScriptedReader::Frame("A"))
        .Expect(Bytes({0x00, 0x02, 0xFF}))
        .Send(Bytes({0x11, 0x13, 0x00, 0x0D, 0x0A}))
        .Start();
    // Commands longer than 997 bytes are refused whole: nothing reaches the reader.
    const std::string tooLong(998, 'x');
    char reply[8];
    int replyLength = sizeof reply;
    // 998 bytes is one past the stated limit. If anything reached the reader, its first Expect
    // would record a mismatch.
    EXPECT_EQ(request("COM7", tooLong.data(), 998, reply, &replyLength), 106);
    EXPECT_STREQ(errtxt, "overflow error");
    EXPECT_EQ(writeCommand("COM7", tooLong.data(), 998), 106);
    // A null command is refused with 110 before anything is written.
    EXPECT_EQ(writeCommand("COM7", nullptr, 3), 110);
    EXPECT_EQ(writeCommand("COM7", "1000", 4), 0);
    char buffer[8];
    int length = sizeof buffer;
    EXPECT_EQ(readResponse("COM7", buffer, &length), 0);
    EXPECT_STREQ(buffer, "A");

    // writeRaw adds no framing: the reader expects exactly these three bytes.
    EXPECT_EQ(writeRaw("COM7", Bytes({0x00, 0x02, 0xFF}).data(), 3), 0);
    char raw[5];
    EXPECT_EQ(readRaw("COM7", raw, 5), 0);
    // Flow-control and line-end bytes pass unchanged: the line is binary.
    EXPECT_EQ(Hex(std::string(raw, 5)), Hex(Bytes({0x11, 0x13, 0x00, 0x0D, 0x0A})));
    // The script has nothing more to send, so asking for one more byte runs into the time-out.
    EXPECT_EQ(readRaw("COM7", raw, 1), 104);
}

TEST_F(Serial, TimeoutWaitsPerByteThenThePortWorksAgain) {
    // Bytes spaced below the time-out keep the response going; silence longer than it ends it.
    reader.Expect(ScriptedReader::Frame("1"))
        .Send(
            "\x02"
            "O")
        .Pause(120)
        .Send("K")
        .Pause(120)
        .Send(Bytes({0x03, 0x05}))
        .Expect(ScriptedReader::Frame("2"))
        .Pause(400)
        .Send(ScriptedReader::Frame("late"))
        .Expect(ScriptedReader::Frame("3"))
        .Send(ScriptedReader::Frame("ok"))
        .Start();
    // With 800 ms allowed per byte, the 120 ms gaps inside the first reply do not end it.
    ASSERT_EQ(setTimeout("COM7", 800), 0);
    char buffer[16];
    int length = sizeof buffer;
    EXPECT_EQ(request("COM7", "1", 1, buffer, &length), 0);
    EXPECT_STREQ(buffer, "OK");

    // 150 ms is shorter than the reader's 400 ms pause before "late", so this request times out.
    // The 140 ms lower bound leaves 10 ms of slack, and 3000 ms catches a hang.
    ASSERT_EQ(setTimeout("COM7", 150), 0);
    auto start = Clock::now();
    length = sizeof buffer;
    EXPECT_EQ(request("COM7", "2", 1, buffer, &length), 104);
    EXPECT_GE(msSince(start), 140);
    EXPECT_LT(msSince(start), 3000);

    // The late answer arrives while nobody asks; the next request must not take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_EQ(setTimeout("COM7", 2000), 0);
    length = sizeof buffer;
    // After the 600 ms sleep, the "late" frame is already waiting on the line. The reply must
    // still be "ok", so the library drops that frame before request "3".
    EXPECT_EQ(request("COM7", "3", 1, buffer, &length), 0);
    EXPECT_STREQ(buffer, "ok");
}

TEST_F(Serial, BytesTrailingAResponseAreDiscardedBeforeTheNextRequest) {
    // The trailing bytes arrive with the response, so they sit in the transport's read-ahead.
    reader.Expect(ScriptedReader::Frame("1"))
        .Send(ScriptedReader::Frame("one") + "junk")
        .Expect(ScriptedReader::Frame("2"))
        .Send(ScriptedReader::Frame("two"))
        .Start();
    char buffer[16];
    int length = sizeof buffer;
    EXPECT_EQ(request("COM7", "1", 1, buffer, &length), 0);
    EXPECT_STREQ(buffer, "one");
    // The pause gives "junk" time to be fully received before the second request, which must still
    // read "two".
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    length = sizeof buffer;
    EXPECT_EQ(request("COM7", "2", 1, buffer, &length), 0);
    EXPECT_STREQ(buffer, "two");
}

TEST_F(Serial, LineSettingsSeenOnTheTerminal) {
    // Reads the attributes from the test's own terminal descriptor, so it sees what the library
    // applied to the device, not what the library reports.
    auto settings = [&] {
        termios t{};
        EXPECT_EQ(tcgetattr(reader.TerminalFd(), &t), 0);
        return t;
    };
    termios t = settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);

    unsigned int rate = 0;
    EXPECT_EQ(getBaud("COM7", &rate), 0);
    EXPECT_EQ(rate, 9600u);
    // After the rate change, both speeds are 230400 and CS8 still holds, so the device is opened
    // again with the full settings.
    EXPECT_EQ(setBaud("COM7", 230400), 0);
    EXPECT_EQ(getBaud("COM7", &rate), 0);
    EXPECT_EQ(rate, 230400u);
    t = settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B230400));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B230400));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    // The port still carries requests after the reopen for the new rate.
    reader.Expect(ScriptedReader::Frame("x")).Send(ScriptedReader::Frame("y")).Start();
    char buffer[8];
    int length = sizeof buffer;
    EXPECT_EQ(request("COM7", "x", 1, buffer, &length), 0);
    EXPECT_STREQ(buffer, "y");
}

TEST_F(Serial, ThePortIsHeldExclusively) {
    // The same device under a second name of this process.
    EXPECT_EQ(openPort("COM07"), 102);
    EXPECT_EQ(findPort("COM07"), -2);

    // A device that another program holds.
    ScriptedReader other;
    ComMapping m{9, other.DevicePath()};
    int holder = open(other.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    // The other descriptor's exclusive flock alone makes openPort fail with 102.
    EXPECT_EQ(openPort("COM9"), 102);
    EXPECT_STREQ(errtxt, "invalid port name or port already open");
    close(holder);
    // Once the holder is closed, the lowercase name opens, and closePort("COM9") closes it, so
    // names match regardless of case.
    EXPECT_EQ(openPort("com9"), 0);
    EXPECT_EQ(closePort("COM9"), 0);
}

TEST_F(Serial, ThreeDigitNamesAreStoredCutToFiveCharacters) {
    ScriptedReader other;
    ComMapping m{123, other.DevicePath()};
    ASSERT_EQ(openPort("COM123"), 0);
    // The open succeeds, but "COM123" is not found afterwards and setTimeout on it gives 108. Only
    // the cut name "COM12" finds the port.
    EXPECT_EQ(findPort("COM123"), -2);
    EXPECT_EQ(setTimeout("COM123", 100), 108);
    EXPECT_GE(findPort("COM12"), 0);
    // The rate change reopens the device that was opened, not whatever COM12 would name.
    EXPECT_EQ(setBaud("COM12", 19200), 0);
    EXPECT_EQ(closePort("COM12"), 0);
}

TEST_F(Serial, DevicesThatAreNotTerminalsAreRefused) {
    char file[] = "/tmp/kestlib-notatty-XXXXXX";
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    // A missing path, a regular file, a character device that is not a terminal and a directory
    // are each refused with 102, and no port stays open.
    const char* paths[] = {"/nonexistent/ttyX", file, "/dev/null", "/tmp"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        ComMapping m{11, path};
        EXPECT_EQ(openPort("COM11"), 102);
        EXPECT_EQ(findPort("COM11"), -2);
    }
    unlink(file);
}

TEST_F(Serial, ReaderVanishingMidResponse) {
    // Open the terminal through a link that is gone before it vanishes: once freed, its number
    // may be handed to another test's terminal, which the library's reopen must not reach.
    closePort("COM7");
    char folder[] = "/tmp/kest-vanish-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/tty";
    ASSERT_EQ(::symlink(reader.DevicePath().c_str(), link.c_str()), 0);
    // COM7 now names the link. Once the link and its folder are removed, the open descriptor still
    // works, but a reopen by name finds nothing.
    mapping.Map(7, link);
    ASSERT_EQ(openPort("COM7"), 0) << errtxt;
    ASSERT_EQ(setTimeout("COM7", kShortTimeout), 0);
    ::unlink(link.c_str());
    ::rmdir(folder);

    reader.Expect(ScriptedReader::Frame("4C16n"))
        .Send(
            "\x02"
            "AB")
        .Pause(50)
        .Vanish()
        .Start();
    char buffer[16] = "keep";
    int length = sizeof buffer;
    auto start = Clock::now();
    int status = request("COM7", "4C16n", 5, buffer, &length);
    EXPECT_TRUE(status == 0 || status == 104) << status;  // 116 (reported as 0) or nothing at all
    EXPECT_LT(msSince(start), 3000);

    // The device is gone: each request waits out its time-out, reports it, and tries to reopen.
    for (int i = 0; i < 2; ++i) {
        start = Clock::now();
        EXPECT_EQ(request("COM7", "4C16n", 5, buffer, &length), 104);
        EXPECT_STREQ(errtxt, "timeout");
        // The 20 ms slack allows the time-out to end slightly early by the test's clock.
        EXPECT_GE(msSince(start), static_cast<long long>(kShortTimeout) - 20);
        EXPECT_LT(msSince(start), 3000);
    }
    // On the vanished device, clearBuffer and writeRaw still return 0. The rate change, which
    // reopens the device, fails with 1.
    EXPECT_EQ(clearBuffer("COM7"), 0);
    EXPECT_EQ(writeRaw("COM7", "abc", 3), 0);
    EXPECT_EQ(setBaud("COM7", 19200), 1);
    EXPECT_STREQ(errtxt, "Unknown error");
    EXPECT_EQ(closePort("COM7"), 0);
    // closePort succeeds on the vanished device and leaves no port under COM7.
    EXPECT_EQ(findPort("COM7"), -2);
}

TEST_F(Serial, ReplacedTimeoutTextAppearsOnATimeout) {
    setErrTxt("reader silent", -1);
    char buffer[8];
    int length = sizeof buffer;
    EXPECT_EQ(request("COM7", "x", 1, buffer, &length), 104);
    EXPECT_STREQ(errtxt, "reader silent");
    setErrTxt("timeout", 104);
    // The "x" frame from the failed request is still waiting on the master, so this Expect
    // consumes it and TearDown reports no failure.
    reader.Expect(ScriptedReader::Frame("x")).Start();
}

}  // namespace
