// A LAN port on loopback: the library's TCP transport against the simulator's network module,
// reached at a port of its choosing through setTcpPort.
#include "SimulatedModule.h"

#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Written with leading zeros as a caller may: the library must not read them as octal.
constexpr char kName[] = "127.077.000.001";
// The dotted decimal reading of kName. The tests expect the library to reach the module here, but
// never to file the port under this text.
constexpr char kAddress[] = "127.77.0.1";

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A loopback port on our address that nobody listens on.
int FreePort() {
    // Binding to port 0 makes the kernel pick an unused port on kAddress. getsockname reads that
    // port back, and closing the socket leaves nothing listening there, so a connect to it is
    // refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &a.sin_addr);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

class LanTcp : public ::testing::Test {
protected:
    // Both module ports are set to 0 so the module picks its own. Its data port is only known once
    // it runs, and setTcpPort must receive it before any test opens kName.
    void SetUp() override {
        kest::sim::NetOptions options;
        options.address = kAddress;
        options.dataPort = 0;
        options.commandPort = 0;
        auto started = kest::test::StartModule(options);
        ASSERT_TRUE(started) << started.error();
        module = std::move(*started);
        ASSERT_EQ(setTcpPort(kName, module->net.DataPort()), 0) << errtxt;
    }
    void TearDown() override {
        // closePort("ALL") is repeated until it reports nonzero, so no port from one test stays
        // open into the next, however many each call closes.
        while (closePort("ALL") == 0) {
        }
    }

    // request with a 1024-character buffer, as the program calls it.
    int Request(const std::string& command, std::string* text) {
        // The buffer is zeroed so text comes back empty when the library writes nothing, which the
        // dropped-connection test relies on. length passes the buffer's capacity in.
        char buffer[1024] = {};
        int length = sizeof buffer;
        int status = request(kName, command.data(), int(command.size()), buffer, &length);
        *text = buffer;
        return status;
    }

    std::unique_ptr<kest::test::SimulatedModule> module;
};

TEST_F(LanTcp, RequestsReachTheReaderAndThePortKeepsTheCallersName) {
    ASSERT_EQ(openPort(kName), 0) << errtxt;
    EXPECT_GE(findPort(kName), 0);
    EXPECT_LT(findPort(kAddress), 0) << "stored under the name the caller gave";
    std::string text;
    EXPECT_EQ(Request("1001", &text), 0);
    EXPECT_EQ(text, "A10010KESTRON QRC100 FW2.05");
    char buffer[64] = {};
    EXPECT_EQ(requestVB(kName, "4C16n", 5, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "A4C160y00219F3D7B5C0A3EE00100");
    EXPECT_EQ(module->sim.CommandLog(), (std::vector<std::string>{"1001", "4C16n"}));

    // On this TCP port getPort must report the module's data port, while getBaud is expected to
    // return 103 and setFirstTimeout to succeed.
    unsigned int port = 0;
    EXPECT_EQ(getPort(kName, &port), 0);
    EXPECT_EQ(port, unsigned(module->net.DataPort()));
    unsigned int rate = 0;
    EXPECT_EQ(getBaud(kName, &rate), 103);
    EXPECT_EQ(setFirstTimeout(kName, 500), 0);
    EXPECT_EQ(closePort(kName), 0);
    // Once closed, the name is expected to give -2 from findPort.
    EXPECT_EQ(findPort(kName), -2);
}

TEST_F(LanTcp, LinkResultsComeThroughTheConnection) {
    ASSERT_EQ(openPort(kName), 0) << errtxt;
    // A 300 ms timeout keeps the silence case short.
    ASSERT_EQ(setTimeout(kName, 300), 0);
    struct Case {
        const char* fault;
        int status;
        const char* text;
        const char* errtxtAfter;
    };
    const Case cases[] = {
        {"silence", 104, "", "timeout"},
        {"badbcc", 105, "A10010KESTRON QRC100 FW2.05", "checksum error"},
        {"nobcc", 0, "A10010KESTRON QRC100 FW2.05", "operation succesful"},
        {"garbage", 109, "GARBAGE?", "missing control character"},
        {"nak", 0, "N", "operation succesful"},
    };
    // Each fault is set on the simulator right before one request, and status, text and errtxt are
    // checked for that request alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        module->sim.Control(std::string("fault ") + c.fault);
        std::string text;
        EXPECT_EQ(Request("1001", &text), c.status);
        EXPECT_EQ(text, c.text);
        EXPECT_STREQ(errtxt, c.errtxtAfter);
    }
    std::string text;
    EXPECT_EQ(Request("1001", &text), 0) << "the connection outlives the faults";
}

TEST_F(LanTcp, RawReadTakesWhatOneReceiveDeliversAndClearBufferDropsTheRest) {
    ASSERT_EQ(openPort(kName), 0) << errtxt;
    ASSERT_EQ(setTimeout(kName, 300), 0);
    const char frame[] =
        "\x02"
        "1001\x03\x01";  // BCC of STX 1001 ETX
    // Seven bytes: STX, the four command characters, ETX and the BCC.
    EXPECT_EQ(writeRaw(kName, frame, 7), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the whole answer is there
    char raw[8] = {};
    // Only three bytes are asked for, so the rest of the answer stays queued until clearBuffer
    // drops it.
    EXPECT_EQ(readRaw(kName, raw, 3), 0);
    EXPECT_EQ(std::string(raw, 3), std::string("\x06\x02") + "1") << "ACK, STX, the text";
    EXPECT_EQ(clearBuffer(kName), 0);
    EXPECT_EQ(readRaw(kName, raw, 3), 111) << "nothing left after the drop";
    EXPECT_STREQ(errtxt, "file handle error!");
}

TEST_F(LanTcp, AModuleThatDropsTheConnectionFailsEveryRequestAtOnce) {
    ASSERT_EQ(openPort(kName), 0) << errtxt;
    // The timeout is 5000 ms, so the 2500 ms bound below shows the failure does not wait out the
    // timeout.
    ASSERT_EQ(setTimeout(kName, 5000), 0);
    std::string text;
    ASSERT_EQ(Request("1001", &text), 0);  // the module has taken the connection
    EXPECT_EQ(module->net.Control("net drop"), "ok net data connection dropped");
    // Three tries show that every later request fails at once, not only the first one after the
    // drop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto start = Clock::now();
        int status = Request("1001", &text);
        EXPECT_TRUE(status == 104 || status == 111) << status;
        EXPECT_EQ(text, "") << "the buffer is left as it was";
        EXPECT_LT(MsSince(start), 2500) << "no wait for a connection that is gone";
    }
    EXPECT_EQ(closePort(kName), 0);
}

TEST_F(LanTcp, OpenFailsForAddressesThatCannotBeReached) {
    // USB1 is opened first so the device list has one known entry to compare against after each
    // failed open.
    ASSERT_EQ(openPort("USB1"), 0);
    // This name is pointed at a port with nothing listening, so its open meets a refused
    // connection.
    ASSERT_EQ(setTcpPort("127.77.0.2", FreePort()), 0);
    struct Case {
        const char* context;
        const char* name;
    };
    const Case cases[] = {
        {"nobody listens: refused", "127.77.0.2"}, {"three groups", "127.77.1"},
        {"group above 255", "127.77.0.300"},       {"five groups", "127.77.0.1.5"},
        {"letters inside", "127.77.0.x"},          {"empty name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        auto start = Clock::now();
        EXPECT_EQ(openPort(c.name), 102);
        EXPECT_STREQ(errtxt, "invalid port name or port already open");
        EXPECT_LT(MsSince(start), 1500);
        // The list has room for four entries, but only three are requested. list[1] staying null
        // shows that a failed open leaves no entry behind.
        const char* list[4] = {};
        EXPECT_EQ(getOpenedDevices(list, 3), 0);
        EXPECT_STREQ(list[0], "USB1");
        EXPECT_EQ(list[1], nullptr);
    }
}

TEST_F(LanTcp, SetTcpPortMovesAnOpenPortAtOnce) {
    ASSERT_EQ(openPort(kName), 0) << errtxt;
    std::string text;
    // On an open port setTcpPort returns 102 but still moves the port. The next request fails, and
    // moving the port back to the data port makes requests work again.
    EXPECT_EQ(setTcpPort(kName, FreePort()), 102);
    EXPECT_EQ(Request("1001", &text), 111) << "no connection: the send fails";
    EXPECT_STREQ(errtxt, "file handle error!");
    EXPECT_EQ(setTcpPort(kName, module->net.DataPort()), 0);
    EXPECT_EQ(Request("1001", &text), 0);
    EXPECT_EQ(text, "A10010KESTRON QRC100 FW2.05");
}

}  // namespace
