// CReader's connection steps against a scripted reader on a pseudo-terminal, through KestLib.
#include <gtest/gtest.h>

#include <kestlib/KestLib.h>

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

// The four configuration commands a successful scan or reset sends after the probe, in this order.
// ConfigurationTranscript and the expected command lists are built from this one list, so the
// tests agree on it.
const std::vector<std::string> kConfiguration = {"1011020002", "1c31010000", "1c31020000",
                                                 "1c31030001"};

// A reader that answers the probe with `identification` and every other command with "OK".
ScriptedReader::Handler ReaderAnswering(const std::string& identification) {
    // The identification is captured by value because the handler outlives the argument. The probe
    // "1001" gets the identification; every other command gets an acknowledged "OK".
    return [identification](const std::string& command) -> std::optional<std::string> {
        if (command == "1001") return ScriptedReader::Ack(identification);
        return ScriptedReader::Ack("OK");
    };
}

// Builds the log lines the sink should receive for the configuration: one "TX >> S" line and one
// "RX << AOK" line per command, because ReaderAnswering acknowledges each with "OK". For example,
// the first pair is "TX >> S1011020002\nRX << AOK\n".
std::string ConfigurationTranscript() {
    std::string t;
    for (const std::string& c : kConfiguration) t += "TX >> S" + c + "\nRX << AOK\n";
    return t;
}

class ReaderLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every port is mapped away before port 3 alone is pointed at the scripted reader. This is
        // why scans of ports such as 4 fail to open in the tests below.
        com.MapAllAway();
        std::string error;
        const kest::Status started = peer.Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(3, peer.DevicePath());
        peer.SetHandler(ReaderAnswering(kIdentification));
        reader.SetRequestTimeout(1000);
        // The delay function records each requested wait in `delays` instead of the default, so
        // Reset's wait can be checked against kResetWaitMs.
        reader.SetDelayFunction([this](unsigned ms) { delays.push_back(ms); });
    }
    void TearDown() override {
        // Disconnect runs first, so a connected reader still gets its stop command. The library's
        // closePort on the port name then covers a port a test opened directly with OpenPort and
        // left open when an assertion ended it early.
        reader.Disconnect();
        closePort(reader.GetPortName());  // whatever a failed test may have left open
        peer.Stop();
    }
    // Connects on port 3, then clears the sink and the peer's command log, so a test sees only
    // what happens after the connection.
    void Connect() {
        ASSERT_TRUE(reader.Scan(3));
        sink.lines.clear();
        peer.ClearCommands();
    }

    // "QRB" at position 7 and "QRA" at position 20 of the answer text ("A" + data).
    static constexpr const char* kIdentification = "KST-V1QRB-1.2-abcdeQRA-2";

    ComMapping com;
    ScriptedReader peer;
    RecordingSink sink;
    // Declared after `sink` because the reader takes `&sink` at construction, and members are
    // built in declaration order.
    CReader reader{&sink};
    std::vector<unsigned> delays;
};

// The identification holds both "QRB" (position 7) and "QRA" (position 20). The earlier code, QRB,
// names the reader. The report line shows "QRB-1.", the six characters starting at the code.
TEST_F(ReaderLinkTest, ScanRecognisesTheEarliestModelCodeAndConfiguresTheReader) {
    EXPECT_TRUE(reader.Scan(3));

    EXPECT_EQ(sink.Transcript(),
              "Scan COM Port 03\n"
              "TX >> S1001\n"
              "RX << AKST-V1QRB-1.2-abcdeQRA-2\n"
              "Connected Reader: QRB-1.\n" +
                  ConfigurationTranscript());
    std::vector<std::string> sent = {"1001"};
    sent.insert(sent.end(), kConfiguration.begin(), kConfiguration.end());
    EXPECT_EQ(peer.Commands(), sent);
    EXPECT_TRUE(reader.IsConnected());
    EXPECT_EQ(reader.GetLinkState(), kLinkConnected);
    EXPECT_EQ(reader.GetReaderName(), "KESTRON QRB");
    EXPECT_STREQ(reader.GetPortName(), "COM3");
    // An 8-byte buffer holds seven characters and the terminator, so "KESTRON QRB" comes back cut
    // to "KESTRON".
    char name[8];
    reader.GetReaderName(name, sizeof name);
    EXPECT_STREQ(name, "KESTRON");
}

// Each case gives the probe a different answer. It checks the log, the name, the link state and,
// on failure, that only the probe was sent, so no configuration follows a failed scan.
TEST_F(ReaderLinkTest, ScanOutcomesByProbeAnswer) {
    struct Case {
        const char* context;
        std::optional<std::string> answer;  // raw bytes on the wire
        bool found;
        const char* name;
        const char* expectedLines;  // after the scan line and the TX line
    } cases[] = {
        {"QRC near the end", ScriptedReader::Ack("QRC-9"), true, "KESTRON QRC",
         "RX << AQRC-9\nConnected Reader: QRC-9\n"},
        {"QRA as the last characters", ScriptedReader::Ack("xxQRA"), true, "KESTRON QRA",
         "RX << AxxQRA\nConnected Reader: QRA\n"},
        // The identification is shown as received; only the RX line renders control bytes.
        {"control bytes in the identification", ScriptedReader::Ack("QRB\r\n1"), true,
         "KESTRON QRB", "RX << AQRB[CR][LF]1\nConnected Reader: QRB\r\n1\n"},
        {"code cut by the answer's end", ScriptedReader::Ack("xxQR"), false, "No Reader Connected",
         "RX << AxxQR\nKESTRON close PORT\n"},
        {"lower case is no model code", ScriptedReader::Ack("qrb"), false, "No Reader Connected",
         "RX << Aqrb\nKESTRON close PORT\n"},
        {"negative acknowledge", ScriptedReader::Nak(), false, "No Reader Connected",
         "RX << N\nKESTRON close PORT\n"},
        // A time-out leaves an empty response: an empty RX line, then the port is closed.
        {"no answer", std::nullopt, false, "No Reader Connected", "RX << \nKESTRON close PORT\n"},
    };
    // A shorter time-out keeps the "no answer" case from waiting the full second.
    reader.SetRequestTimeout(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sink.lines.clear();
        peer.ClearCommands();
        // The answer is copied into a local so the handler holds its own value, not a reference
        // into the loop variable.
        const std::optional<std::string> answer = c.answer;
        peer.SetHandler([answer](const std::string& command) -> std::optional<std::string> {
            if (command == "1001") return answer;
            return ScriptedReader::Ack("OK");
        });

        // The expected log always begins with the scan and probe lines. A successful case also
        // expects the four configuration exchanges.
        EXPECT_EQ(reader.Scan(3), c.found);
        std::string expected = std::string("Scan COM Port 03\nTX >> S1001\n") + c.expectedLines;
        if (c.found) expected += ConfigurationTranscript();
        EXPECT_EQ(sink.Transcript(), expected);
        EXPECT_EQ(reader.GetReaderName(), c.name);
        EXPECT_EQ(reader.IsConnected(), c.found);
        EXPECT_EQ(reader.GetLinkState(), c.found ? kLinkConnected : kLinkIdle);
        // After a failed recognition the port is closed right after the probe, so the peer saw
        // nothing but "1001".
        if (!c.found) {
            EXPECT_EQ(peer.Commands(), std::vector<std::string>{"1001"});
        }

        // Either way the port is usable again afterwards: closed after a failure, and
        // closed by the disconnect after a success.
        reader.Disconnect();
        // Reconnecting with the normal identification proves the port was released in both
        // outcomes.
        peer.SetHandler(ReaderAnswering(kIdentification));
        EXPECT_TRUE(reader.Scan(3));
        reader.Disconnect();
    }
}

// A scan while connected writes only its scan line. No probe goes out, and the reader stays on
// COM3 with its recognised type.
TEST_F(ReaderLinkTest, ScanWhileConnectedOnlyLogsAndKeepsThePort) {
    Connect();
    EXPECT_TRUE(reader.Scan(5));
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Scan COM Port 05\n"});
    EXPECT_TRUE(peer.Commands().empty());
    EXPECT_STREQ(reader.GetPortName(), "COM3");
    EXPECT_EQ(reader.GetReaderName(), "KESTRON QRB");
}

// Port 4 is mapped to nothing, so the open fails and "KESTRON power off" is logged. The test
// expects the open result to read 0 after the failed scan, while a direct OpenPort(4) returns
// KESTLIB_OPEN_FAILED.
TEST_F(ReaderLinkTest, ScanOfAPortThatDoesNotOpenReportsPowerOff) {
    EXPECT_FALSE(reader.Scan(4));
    EXPECT_EQ(sink.Transcript(), "Scan COM Port 04\nKESTRON power off\n");
    EXPECT_EQ(reader.GetOpenResult(), 0);
    EXPECT_EQ(reader.GetLinkState(), kLinkIdle);
    EXPECT_EQ(reader.OpenPort(4), KESTLIB_OPEN_FAILED);
}

// "address:port" names a reader behind a network module on another data port; a port that is
// not one fails before anything is opened. The scan line names the address the library opens.
TEST_F(ReaderLinkTest, NetworkNamesWithABadDataPortFailBeforeOpening) {
    // These are a data port of 0, one of 65536, an empty port and a port with a non-digit. Each
    // gives KESTLIB_INVALID_NAME, while the label keeps the whole name and the port name keeps
    // only the address.
    for (const char* name : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:", "127.0.0.1:2x"}) {
        SCOPED_TRACE(name);
        sink.lines.clear();
        EXPECT_FALSE(reader.Scan(std::string(name)));
        EXPECT_EQ(sink.Transcript(), "Scan Port 127.0.0.1\n");
        EXPECT_EQ(reader.GetLinkState(), kLinkIdle);
        EXPECT_EQ(reader.OpenPort(std::string(name)), KESTLIB_INVALID_NAME);
        EXPECT_EQ(reader.GetPortLabel(), name);
        EXPECT_STREQ(reader.GetPortName(), "127.0.0.1");
    }
}

// Port 3 shows as "03" in the scan line; port 12 shows with its two digits both there and in
// "COM12".
TEST_F(ReaderLinkTest, TwoDigitPortNumberNamesThePortAndTheScanLine) {
    com.Map(12, peer.DevicePath());
    EXPECT_TRUE(reader.Scan(12));
    EXPECT_EQ(sink.lines.front(), "Scan COM Port 12\n");
    EXPECT_STREQ(reader.GetPortName(), "COM12");
    EXPECT_EQ(reader.GetPortNumber(), 12u);
}

// Disconnect logs its line, sends the stop command "1000", closes the port and resets the type to
// number 0 and "No Reader Connected".
TEST_F(ReaderLinkTest, DisconnectSendsStopClosesAndForgetsTheReader) {
    Connect();
    reader.Disconnect();
    EXPECT_EQ(sink.Transcript(), "Disconnect Reader\nTX >> S1000\nRX << AOK\nKESTRON close PORT\n");
    EXPECT_EQ(peer.Commands(), std::vector<std::string>{"1000"});
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_EQ(reader.GetLinkState(), kLinkIdle);
    EXPECT_EQ(reader.GetReaderType().typeNumber, 0);
    EXPECT_EQ(reader.GetReaderName(), "No Reader Connected");

    // Not connected: nothing written, nothing sent.
    sink.lines.clear();
    peer.ClearCommands();
    // A second disconnect while idle writes no line and sends no command.
    reader.Disconnect();
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_TRUE(peer.Commands().empty());

    // The port was really closed: the same port connects again.
    EXPECT_TRUE(reader.Scan(3));
}

// Reset probes the reader, closes the port, waits once for kResetWaitMs, reopens it and sends the
// configuration again. Unlike Scan, it writes no "Connected Reader" line.
TEST_F(ReaderLinkTest, ResetProbesClosesWaitsReopensAndReconfigures) {
    Connect();
    reader.Reset();
    EXPECT_EQ(sink.Transcript(),
              "Reset Reader\n"
              "TX >> S1001\n"
              "RX << AKST-V1QRB-1.2-abcdeQRA-2\n"
              "KESTRON close PORT\n" +
                  ConfigurationTranscript());
    std::vector<std::string> sent = {"1001"};
    sent.insert(sent.end(), kConfiguration.begin(), kConfiguration.end());
    EXPECT_EQ(peer.Commands(), sent);
    EXPECT_EQ(delays, std::vector<unsigned>{CReader::kResetWaitMs});
    EXPECT_TRUE(reader.IsConnected());
    EXPECT_EQ(reader.GetLinkState(), kLinkConnected);
    EXPECT_EQ(reader.GetReaderName(), "KESTRON QRB");
    EXPECT_EQ(reader.GetOpenResult(), 0);
}

// Reset while idle writes only its header: no wait, no command.
TEST_F(ReaderLinkTest, ResetWhileIdleOnlyLogs) {
    reader.Reset();
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Reset Reader\n"});
    EXPECT_TRUE(delays.empty());
    EXPECT_TRUE(peer.Commands().empty());
}

// The delay function remaps port 3 to a path that does not exist, so the reopen after the wait
// fails.
TEST_F(ReaderLinkTest, ResetWithAFailedReopenKeepsTheLinkButTagOperationsFail) {
    Connect();
    // The reader disappears during the wait.
    reader.SetDelayFunction([this](unsigned) { com.Map(3, "/nonexistent/tty3"); });
    reader.Reset();
    EXPECT_EQ(reader.GetOpenResult(), KESTLIB_OPEN_FAILED);
    const std::string transcript = sink.Transcript();
    // The configuration TX lines are still logged after "KESTRON power off", but only the probe
    // reaches the peer.
    EXPECT_NE(transcript.find("KESTRON close PORT\nKESTRON power off\nTX >> S1011020002\n"),
              std::string::npos)
        << transcript;
    EXPECT_EQ(peer.Commands(), std::vector<std::string>{"1001"});
    // The link state stays connected even though the port is not open, and a tag write then fails.
    EXPECT_TRUE(reader.IsConnected());
    EXPECT_EQ(reader.GetLinkState(), kLinkConnected);
    EXPECT_FALSE(reader.WriteBlock(0x20, 1).Ok());
}

// The port is opened directly with OpenPort, without a scan. The RX line and the display text
// render a space as "[SP]" and control bytes by bracketed names, and keep bytes above 0x7F as they
// are. The kept response holds the raw bytes up to the first zero byte.
TEST_F(ReaderLinkTest, RequestRendersControlAndHighBytesOfTheAnswer) {
    struct Case {
        const char* context;
        std::string answer;  // raw bytes on the wire
        std::string rxLine;
        std::string response;  // the text CReader keeps
        int status;            // the library's, returned by Request
    } cases[] = {
        {"space, high bytes, control bytes", ScriptedReader::Ack(" \xB0\x01\x7F\r\xFF"),
         "RX << A[SP]\xB0[SOH][DEL][CR]\xFF\n", "A \xB0\x01\x7F\r\xFF", KESTLIB_OK},
        {"zero byte ends the text", ScriptedReader::Ack(std::string("AB\0CD", 5)), "RX << AAB\n",
         "AAB", KESTLIB_OK},
        {"unframed answer", "hello", "RX << hello\n", "hello", KESTLIB_NO_FRAME},
        {"plain frame, no acknowledge", ScriptedReader::Frame("OK"), "RX << OK\n", "OK",
         KESTLIB_OK},
    };
    reader.SetRequestTimeout(500);  // the unframed answer ends with one full wait
    ASSERT_EQ(reader.OpenPort(3), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sink.lines.clear();
        const std::string answer = c.answer;
        peer.SetHandler(
            [answer](const std::string&) { return std::optional<std::string>(answer); });
        EXPECT_EQ(reader.Request("XY", 2), c.status);
        ASSERT_EQ(sink.lines.size(), 2u);
        EXPECT_EQ(sink.lines[0], "TX >> SXY\n");
        EXPECT_EQ(sink.lines[1], c.rxLine);
        EXPECT_TRUE(reader.HasResponse());
        // The display text is the RX line without its "RX << " prefix (6 characters) and its final
        // newline, hence substr(6, size - 7).
        EXPECT_EQ(reader.GetDisplayText(), c.rxLine.substr(6, c.rxLine.size() - 7));
        EXPECT_EQ(reader.GetResponse(), c.response);
    }
    reader.ClosePort();
}

// A time-out leaves an empty response that still counts as present. An empty frame leaves no
// response, writes no RX line and leaves the sent command "XY" in the shared command/response
// buffer.
TEST_F(ReaderLinkTest, RequestWithoutResponseTextKeepsItsOwnLinesAndResult) {
    struct Case {
        const char* context;
        std::optional<std::string> answer;  // raw bytes on the wire; none = silence
        std::vector<std::string> lines;
        int status;
        bool hasResponse;
        std::string response;  // what the command/response buffer holds afterwards
    } cases[] = {
        // The length stays at 1024 and the receive buffer empty: an empty RX line.
        {"time-out", std::nullopt, {"TX >> SXY\n", "RX << \n"}, KESTLIB_TIMEOUT, true, ""},
        // The length comes back 0: no RX line, the command stays.
        {"empty frame", ScriptedReader::Frame(""), {"TX >> SXY\n"}, KESTLIB_OK, false, "XY"},
    };
    reader.SetRequestTimeout(500);
    ASSERT_EQ(reader.OpenPort(3), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sink.lines.clear();
        const std::optional<std::string> answer = c.answer;
        peer.SetHandler([answer](const std::string&) { return answer; });
        EXPECT_EQ(reader.Request("XY", 2), c.status);
        EXPECT_EQ(reader.HasResponse(), c.hasResponse);
        EXPECT_EQ(sink.lines, c.lines);
        EXPECT_EQ(reader.GetResponse(), c.response);
    }
    reader.ClosePort();
}

// The RX line is cut to kLogLineMax - 1 characters and still ends in a newline. Its text part
// matches the start of the display text.
TEST_F(ReaderLinkTest, OversizedAnswersAreCutWithoutOverrunningAnyBuffer) {
    ASSERT_EQ(reader.OpenPort(3), 0);
    struct Case {
        const char* context;
        std::string data;
        std::size_t responseLength;
        std::size_t renderedLength;
        int status;
    } cases[] = {
        // The library hands over 1023 characters of the 1501 and reports the overflow.
        {"longer than the receive buffer", std::string(1500, 'x'), 1023, 1023, KESTLIB_OVERFLOW},
        // 601 characters arrive whole; rendered, only "A" and 256 "[SP]" fit the display.
        {"spaces render wider than the display", std::string(600, ' '), 601, 1025, KESTLIB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sink.lines.clear();
        const std::string answer = ScriptedReader::Ack(c.data);
        peer.SetHandler(
            [answer](const std::string&) { return std::optional<std::string>(answer); });
        EXPECT_EQ(reader.Request("XY", 2), c.status);
        // The 1500 'x' plus the acknowledge "A" make 1501 characters, of which 1023 arrive. The
        // 600 spaces plus "A" make 601, rendered as 1 + 256 × 4 = 1025 characters.
        EXPECT_EQ(reader.GetResponse().size(), c.responseLength);
        EXPECT_EQ(reader.GetDisplayText().size(), c.renderedLength);
        // The console line is cut to the log line's size and still ends the line.
        ASSERT_EQ(sink.lines.size(), 2u);
        const std::string& rx = sink.lines[1];
        EXPECT_EQ(rx.size(), CReader::kLogLineMax - 1);
        EXPECT_EQ(rx.substr(0, 7), "RX << A");
        EXPECT_EQ(rx.back(), '\n');
        EXPECT_EQ(rx.substr(6, rx.size() - 7), reader.GetDisplayText().substr(0, rx.size() - 7));
    }
    reader.ClosePort();
}

// These checks need no port: the reader starts idle and unnamed, the type codes map to names, and
// the report lines go to the sink.
TEST(ReaderLinkNoPort, TypeTableAndReportLines) {
    RecordingSink sink;
    CReader reader(&sink);
    EXPECT_EQ(reader.GetReaderName(), "No Reader Connected");
    EXPECT_EQ(reader.GetLinkState(), kLinkIdle);
    EXPECT_FALSE(reader.IsConnected());

    struct Case {
        char code;
        const char* name;
        int typeNumber;
    } cases[] = {{'g', "KESTRON QRA", 2},
                 {'h', "KESTRON QRB", 2},
                 {'i', "KESTRON QRC", 2},
                 {0, "No Reader Connected", 0},
                 {'x', "No Reader Connected", 0}};
    for (const Case& c : cases) {
        // Selecting 'h' before each code shows that code 0 and an unknown code clear an earlier
        // selection, giving type number 0 rather than leaving QRB.
        reader.SelectReaderType('h');
        reader.SelectReaderType(c.code);
        EXPECT_EQ(reader.GetReaderName(), c.name) << "code " << int(c.code);
        EXPECT_EQ(reader.GetReaderType().typeNumber, c.typeNumber) << "code " << int(c.code);
    }

    reader.ReportMemoryOverflow();
    reader.ReportBatteryProblem();
    EXPECT_EQ(sink.Transcript(),
              "Tag Memory Overflow, hard stopped\n"
              "Tag VBAT problem during measurements, hard stopped\n");

    // With a null sink the reports are dropped; the call only has to return.
    CReader silent(nullptr);  // no console: lines are dropped
    silent.ReportMemoryOverflow();
}

}  // namespace
