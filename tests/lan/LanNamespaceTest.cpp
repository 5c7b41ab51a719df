// Discovery, configuration, the command port and the connect limit between the library and
// simulated network modules, each module host in a network namespace of its own on a private
// bridge, so that no multicast leaves the machine. Every ADDP message is checked byte for byte as
// the module received it (and, in one test, as it went over the wire). Needs root; without it the
// tests say so and skip.
//
// KEST_LAN_PCAP_DIR=<dir> keeps the captures of one discovery and one configuration there.
#include "NetworkLab.h"
#include "SimulatedModule.h"

#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/support/Bytes.h"

namespace {

using kest::test::HexBytes;

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using kest::test::InNamespace;

// Milliseconds on the steady clock since start, for the timing bounds in the tests.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The two modules of the lab: addresses, MAC addresses, and their entries in the device list.
constexpr char kFirst[] = "10.0.0.200";
constexpr char kSecond[] = "10.0.0.11";
// The two MACs differ only in their last byte.
const kest::sim::Mac kFirstMac{{0x02, 0x4B, 0x53, 0x00, 0x00, 0xC8}};
const kest::sim::Mac kSecondMac{{0x02, 0x4B, 0x53, 0x00, 0x00, 0x0B}};
// An entry holds the address in three-digit groups, a TAB, the MAC in lower-case hex and a
// newline: 15+1+17+1 = 34 characters, or 35 with the terminator, one deviceList slot.
constexpr char kFirstEntry[] = "010.000.000.200\t02.4b.53.00.00.c8\n";
constexpr char kSecondEntry[] = "010.000.000.011\t02.4b.53.00.00.0b\n";

// What the library sends, written out from the message tables.
const Bytes kSearchAll = HexBytes("44 49 47 49 00 01 00 06  FF FF FF FF FF FF");
// The search sent after a reboot names the first module's MAC instead of all FF.
const Bytes kSearchFirst = HexBytes("44 49 47 49 00 01 00 06  02 4B 53 00 00 C8");
// The same layout as the DeviceConfig tests' kStatic, with the first module's MAC in place.
const Bytes kStaticFirst = HexBytes(
    "44 49 47 49 00 03 00 13  0A 00 00 32  FF FF FF 00  0A 00 00 01"
    "  02 4B 53 00 00 C8  00");
const Bytes kRebootFirst = HexBytes("44 49 47 49 00 05 00 07  02 4B 53 00 00 C8  00");
const Bytes kDhcpFirst =
    HexBytes("44 49 47 49 00 07 00 0C  01  02 4B 53 00 00 C8  04  64 62 70 73");
// The same configuration as setDeviceIP takes it.
constexpr char kNewAddress[] = "010.000.000.050";
// kFirstMac in decimal groups: 02 4B 53 00 00 C8 gives 2, 75, 83, 0, 0, 200.
constexpr char kFirstMacGroups[] = "002.075.083.000.000.200";
constexpr char kGateway[] = "010.000.000.001";
constexpr char kMask[] = "255.255.255.000";

// Empty when KEST_LAN_PCAP_DIR is unset, which turns Keep into a no-op.
std::string PcapKeepDir() {
    const char* dir = std::getenv("KEST_LAN_PCAP_DIR");
    return dir != nullptr ? dir : "";
}

// Copies a capture file byte for byte into the keep directory under the given name.
void Keep(const std::string& file, const std::string& name) {
    if (PcapKeepDir().empty()) return;
    std::ifstream in(file, std::ios::binary);
    std::ofstream out(PcapKeepDir() + "/" + name, std::ios::binary);
    out << in.rdbuf();
}

class LanNamespace : public ::testing::Test {
protected:
    // Ports close first, then the modules go before the lab whose namespaces they were started in,
    // and the capture file, if there is one, is deleted last.
    void TearDown() override {
        while (closePort("ALL") == 0) {
        }
        modules.clear();
        lab.reset();
        if (!captureFile.empty()) std::remove(captureFile.c_str());
    }

    // On failure whyNot gets the reason, and each test skips with it.
    bool BuildLab(const std::vector<std::string>& addresses) {
        lab = kest::test::NetworkLab::Create(addresses, &whyNot);
        return lab != nullptr;
    }

    // Starts a simulated module in namespace `index` of the lab.
    kest::test::SimulatedModule* StartModule(size_t index, const std::string& address,
                                             const kest::sim::Mac& mac, int commandPort = 23) {
        kest::sim::NetOptions options;
        options.address = address;
        options.commandPort = commandPort;
        options.addp = true;
        options.module.mac = mac;
        // A 200 ms reboot is over well before the next search, which follows a 1000 ms wait in the
        // DeviceConfig tests, so each configuration here ends with one search.
        options.module.rebootMs = 200;
        // The module starts inside namespace index; the scope ends at return, so the caller's own
        // namespace is unchanged.
        InNamespace in(lab->Module(index));
        EXPECT_TRUE(in.Entered());
        auto started = kest::test::StartModule(options);
        EXPECT_TRUE(started) << started.error();
        // A failed start still adds an entry, a null one, so the caller sees nullptr and asserts
        // on it.
        modules.push_back(started ? std::move(*started) : nullptr);
        return modules.back().get();
    }

    std::unique_ptr<kest::test::Capture> StartCapture(const std::string& filter) {
        // mkstemps keeps the five-character ".pcap" suffix and replaces the Xs, creating an empty
        // file with a unique name; only the name is needed, so the descriptor is closed.
        char name[] = "/tmp/kest-lan-XXXXXX.pcap";
        int fd = ::mkstemps(name, 5);
        if (fd >= 0) ::close(fd);
        // Kept so that TearDown removes the file even when the test fails.
        captureFile = name;
        return kest::test::Capture::Start(*lab, captureFile, filter, &whyNot);
    }

    std::unique_ptr<kest::test::NetworkLab> lab;
    std::vector<std::unique_ptr<kest::test::SimulatedModule>> modules;
    std::string whyNot;
    std::string captureFile;
};

TEST_F(LanNamespace, DiscoveryListsEveryModuleAndHandsTheCallerTheFirst) {
    if (!BuildLab({kFirst, kSecond})) GTEST_SKIP() << whyNot;
    auto* first = StartModule(0, kFirst, kFirstMac);
    auto* second = StartModule(1, kSecond, kSecondMac);
    ASSERT_TRUE(first && second);
    // The library calls that follow run inside the host namespace.
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());

    char text[1000];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(showDeviceList(text), 0) << errtxt;
    EXPECT_STREQ(errtxt, "operation succesful");
    // Either module may answer first.
    ASSERT_NE(devs[0], nullptr);
    ASSERT_NE(devs[1], nullptr);
    EXPECT_EQ(devs[2], nullptr);
    // devs points into deviceList, one 35-byte slot per entry, and a null pointer ends the list.
    EXPECT_EQ(devs[0], deviceList);
    EXPECT_EQ(devs[1], deviceList + 35);
    EXPECT_EQ((std::set<std::string>{devs[0], devs[1]}),
              (std::set<std::string>{kFirstEntry, kSecondEntry}));
    // The caller's text and response both hold the first entry.
    EXPECT_STREQ(text, devs[0]) << "the caller's text reads as the first entry";
    EXPECT_STREQ(response, devs[0]);
    // Each module heard exactly one datagram: the search for every module.
    for (auto* m : {first, second})
        EXPECT_EQ(m->net.AddpReceived(), std::vector<Bytes>{kSearchAll});

    // setIp and setMac count from 1, so the first module's number depends on which answer came
    // first.
    int firstIndex = std::string(devs[0]) == kFirstEntry ? 1 : 2;
    char address[16] = "";
    EXPECT_EQ(setIp(address, firstIndex), 0);
    EXPECT_STREQ(address, "10.0.0.200");
    char mac[24];
    std::memset(mac, 'x', sizeof mac);
    EXPECT_EQ(setMac(mac, firstIndex), 0);
    // Positions 5 to 22 get the MAC text and newline, and position 23 gets the terminator.
    EXPECT_EQ(std::string(mac + 5, 18), "02.4b.53.00.00.c8\n");
    EXPECT_EQ(mac[23], '\0');

    char all[1000];
    int count = -1;
    // All entries are written back to back, with their count; both orders are accepted.
    ASSERT_EQ(showDeviceListVB(all, &count), 0) << errtxt;
    EXPECT_EQ(count, 2);
    std::set<std::string> joined = {std::string(kFirstEntry) + kSecondEntry,
                                    std::string(kSecondEntry) + kFirstEntry};
    EXPECT_EQ(joined.count(all), 1u) << all;
}

TEST_F(LanNamespace, SearchAndAnswerOnTheWireFieldByField) {
    if (!BuildLab({kFirst})) GTEST_SKIP() << whyNot;
    ASSERT_TRUE(StartModule(0, kFirst, kFirstMac));
    // Only UDP port 2362 is captured, so the search and the answer are all that it holds.
    auto capture = StartCapture("udp port 2362");
    if (!capture) GTEST_SKIP() << whyNot;
    {
        InNamespace host(lab->Host());
        ASSERT_TRUE(host.Entered());
        char text[1000];
        ASSERT_EQ(showDeviceList(text), 0) << errtxt;
    }
    capture->Stop();
    std::vector<kest::test::CapturedDatagram> wire;
    ASSERT_TRUE(kest::test::ReadCapturedDatagrams(captureFile, &wire));
    // One search and one answer: nothing else uses port 2362 during the discovery.
    ASSERT_EQ(wire.size(), 2u);
    const auto& search = wire[0];
    EXPECT_EQ(Bytes(search.source, search.source + 4), HexBytes("0A 00 00 01"));
    EXPECT_EQ(Bytes(search.destination, search.destination + 4), HexBytes("E0 00 05 80"));
    EXPECT_EQ(search.sourcePort, 2362);
    EXPECT_EQ(search.destinationPort, 2362);
    EXPECT_EQ(search.ttl, 1) << "discovery stays on the local link";
    EXPECT_EQ(search.payload, kSearchAll);
    const auto& answer = wire[1];
    EXPECT_EQ(Bytes(answer.source, answer.source + 4), HexBytes("0A 00 00 C8"));
    EXPECT_EQ(Bytes(answer.destination, answer.destination + 4), HexBytes("0A 00 00 01"));
    EXPECT_EQ(answer.destinationPort, 2362);
    ASSERT_GE(answer.payload.size(), 16u);
    EXPECT_EQ(Bytes(answer.payload.begin(), answer.payload.begin() + 6),
              HexBytes("44 49 47 49 00 02"));
    // The big-endian length in bytes 6 and 7 counts the payload after the eight-byte header.
    EXPECT_EQ(size_t(answer.payload[6] << 8 | answer.payload[7]), answer.payload.size() - 8);
    EXPECT_EQ(Bytes(answer.payload.begin() + 8, answer.payload.begin() + 16),
              HexBytes("01 06  02 4B 53 00 00 C8"));
    Keep(captureFile, "addp-discovery.pcap");
}

TEST_F(LanNamespace, NoModuleAnswersTheDiscovery) {
    if (!BuildLab({kFirst})) GTEST_SKIP() << whyNot;
    auto* module = StartModule(0, kFirst, kFirstMac);
    ASSERT_TRUE(module);
    // Only the answers stop; the module still records what it receives.
    module->net.Control("net silent on");
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());
    char text[1000];
    std::memset(text, 'x', sizeof text);
    // An empty discovery returns 108 and clears text, devs and deviceList, so no earlier list
    // lingers.
    EXPECT_EQ(showDeviceList(text), 108);
    EXPECT_STREQ(errtxt, "no device found!");
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(devs[0], nullptr) << "devs holds an empty list";
    EXPECT_EQ(deviceList[0], '\0');
    EXPECT_EQ(module->net.AddpReceived(), std::vector<Bytes>{kSearchAll});
}

// Answers the first search it hears with a scripted row of datagrams, from a module namespace.
class ScriptedAnswers {
public:
    // The namespace is entered only for the constructor; a socket stays in the namespace it was
    // made in, so the thread can use it from anywhere.
    ScriptedAnswers(const std::string& ns, const std::string& address, std::vector<Bytes> answers)
        : m_answers(std::move(answers)) {
        InNamespace in(ns);
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(2362);
        ip_mreq m{};
        ::inet_pton(AF_INET, "224.0.5.128", &m.imr_multiaddr);
        ::inet_pton(AF_INET, address.c_str(), &m.imr_interface);
        // Ready only if the namespace was entered, the socket bound to port 2362 on any address
        // and the group joined on the interface of address; each step runs only when the one
        // before succeeded.
        m_ready = in.Entered() && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
        // The thread starts even when not ready, and Serve then returns at once.
        m_thread = std::thread([this] { Serve(); });
    }
    // m_stop is set before join, so Serve notices it within one 50 ms poll, and the socket closes
    // only after the thread is done with it.
    ~ScriptedAnswers() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool Ready() const { return m_ready; }

private:
    // Polls in 50 ms steps so that a stop is seen. The first datagram heard, of any kind, sets off
    // the whole script, sent in order back to its sender, and the thread then ends.
    void Serve() {
        while (!m_stop && m_ready) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            // A larger datagram is cut to 64 bytes; only its sender is used.
            uint8_t buf[64];
            sockaddr_in from{};
            socklen_t n = sizeof from;
            if (::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n) < 0)
                continue;
            for (const Bytes& b : m_answers)
                ::sendto(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
            return;
        }
    }
    std::vector<Bytes> m_answers;
    int m_fd = -1;
    bool m_ready = false;
    // Atomic because the destructor writes it while Serve reads it on the other thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// An answer with MAC 02 4B 53 01 00 followed by last. Its length field stays 8; the default 16
// bytes are just header and MAC field, and a larger length pads with 0x20 bytes.
Bytes AnswerWithMac(uint8_t last, size_t length = 16) {
    Bytes b = HexBytes("44 49 47 49 00 02 00 08  01 06  02 4B 53 01 00");
    b.push_back(last);
    b.resize(length, 0x20);
    return b;
}

TEST_F(LanNamespace, OnlyAnswersAreListedAndAtMost28OfThem) {
    if (!BuildLab({kFirst})) GTEST_SKIP() << whyNot;
    // The first three are no answers: too short for a MAC, the wrong first four bytes, and a
    // request. The next two are one long answer twice, and the 30 distinct answers follow.
    std::vector<Bytes> answers = {
        HexBytes("44 49 47 49 00 02 00 02  01 06"),                     // short: no MAC address
        HexBytes("44 49 47 58 00 02 00 08  01 06  AA AA AA AA AA AA"),  // not ADDP
        kSearchAll,                                                     // another host's search
        AnswerWithMac(0xFF, 2000),                                      // long: cut, but listed
        AnswerWithMac(0xFF, 2000),                                      // the same answer again
    };
    // Thirty distinct answers, two more than the list holds.
    for (uint8_t k = 0; k < 30; ++k) answers.push_back(AnswerWithMac(k));
    ScriptedAnswers scripted(lab->Module(0), kFirst, answers);
    ASSERT_TRUE(scripted.Ready());
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());

    auto start = Clock::now();
    char text[1000];
    ASSERT_EQ(showDeviceList(text), 0) << errtxt;
    EXPECT_LT(MsSince(start), 2500) << "a full list ends the discovery";
    EXPECT_STREQ(text, "010.000.000.200\t02.4b.53.01.00.ff\n");
    std::set<std::string> listed;
    int n = 0;
    while (n < KESTLIB_DEVS_COUNT && devs[n] != nullptr) listed.insert(devs[n++]);
    // 28 entries: the 0xFF answer once and 27 of the 30, with the duplicate and the invalid
    // datagrams left out.
    EXPECT_EQ(n, 28);
    EXPECT_EQ(listed.size(), 28u) << "no entry twice";
    for (const std::string& entry : listed)
        EXPECT_EQ(entry.substr(0, 28), "010.000.000.200\t02.4b.53.01.") << entry;
    // Every byte after the 28th slot stays zero, so the cut long answer wrote nothing beyond its
    // own slot.
    for (int i = 28 * 35; i < KESTLIB_DEVICELIST_SIZE; ++i) ASSERT_EQ(deviceList[i], '\0') << i;
}

TEST_F(LanNamespace, StaticConfigurationRebootsTheModuleAndFindsItAgain) {
    if (!BuildLab({kFirst})) GTEST_SKIP() << whyNot;
    auto* module = StartModule(0, kFirst, kFirstMac);
    ASSERT_TRUE(module);
    std::unique_ptr<kest::test::Capture> capture;
    // A capture is taken only when there is a directory to keep it in.
    if (!PcapKeepDir().empty()) capture = StartCapture("udp port 2362");
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());

    // Clearing errtxt means the success text can only have come from this call.
    std::strcpy(errtxt, "");
    ASSERT_EQ(setDeviceIP(kNewAddress, kFirstMacGroups, kGateway, kMask), 0) << errtxt;
    EXPECT_STREQ(errtxt, "operation succesful");
    // Configuration, reboot and one search addressed to the module's MAC: the 200 ms reboot is
    // over before the first search.
    EXPECT_EQ(module->net.AddpReceived(),
              (std::vector<Bytes>{kStaticFirst, kRebootFirst, kSearchFirst}));
    kest::sim::AddpSettings now = module->net.Settings();
    EXPECT_EQ(now.address, (kest::sim::Ipv4{{10, 0, 0, 50}}));
    EXPECT_EQ(now.mask, (kest::sim::Ipv4{{255, 255, 255, 0}}));
    EXPECT_EQ(now.gateway, (kest::sim::Ipv4{{10, 0, 0, 1}}));
    EXPECT_FALSE(now.dhcp);
    if (capture) {
        capture->Stop();
        Keep(captureFile, "addp-configuration.pcap");
    }
}

TEST_F(LanNamespace, ConfigurationFailuresReportWhatWentWrong) {
    if (!BuildLab({kFirst})) GTEST_SKIP() << whyNot;
    auto* module = StartModule(0, kFirst, kFirstMac);
    ASSERT_TRUE(module);
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());
    struct Case {
        const char* context;
        const char* control;
        int status;
        const char* text;
    };
    // A refused configuration stops with 113 before any reboot, and an unanswered one stops with
    // 112; in both the module keeps 10.0.0.200.
    const Case cases[] = {
        {"refused: no reboot follows", "net refuse on", 113, "device error"},
        {"unanswered", "net silent on", 112, "IP not correctly set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        module->net.Control(c.control);
        // Counts what the module has already received, so only this case's datagrams are compared.
        size_t before = module->net.AddpReceived().size();
        EXPECT_EQ(setDeviceIP(kNewAddress, kFirstMacGroups, kGateway, kMask), c.status);
        EXPECT_STREQ(errtxt, c.text);
        std::vector<Bytes> received = module->net.AddpReceived();
        EXPECT_EQ(std::vector<Bytes>(received.begin() + long(before), received.end()),
                  std::vector<Bytes>{kStaticFirst});
        EXPECT_EQ(module->net.Settings().address, (kest::sim::Ipv4{{10, 0, 0, 200}}));
    }
}

TEST_F(LanNamespace, DhcpConfigurationCarriesTheDevicePassword) {
    if (!BuildLab({kFirst})) GTEST_SKIP() << whyNot;
    auto* module = StartModule(0, kFirst, kFirstMac);
    ASSERT_TRUE(module);
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());
    // Gateway and mask may be null for DHCP, and the message carries the library's password
    // setting, the four bytes at the end of kDhcpFirst.
    ASSERT_EQ(setDeviceIP("dhcp", kFirstMacGroups, nullptr, nullptr), 0) << errtxt;
    EXPECT_STREQ(errtxt, "operation succesful");
    EXPECT_EQ(module->net.AddpReceived(),
              (std::vector<Bytes>{kDhcpFirst, kRebootFirst, kSearchFirst}));
    EXPECT_TRUE(module->net.Settings().dhcp);
}

TEST_F(LanNamespace, CommandPortLinesLeaveTheDataConnectionAlone) {
    if (!BuildLab({kFirst, kSecond})) GTEST_SKIP() << whyNot;
    auto* first = StartModule(0, kFirst, kFirstMac);
    // With its command port at 2323, this module has nothing listening on port 23, where setBaud
    // and set_tcpipTimeout send their lines.
    auto* second = StartModule(1, kSecond, kSecondMac, 2323);  // nothing on port 23
    ASSERT_TRUE(first && second);
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());

    const char* name = "010.000.000.200";
    ASSERT_EQ(openPort(name), 0) << errtxt;
    unsigned int port = 0;
    // With no port set for this name, the data connection uses TCP port 2101.
    EXPECT_EQ(getPort(name, &port), 0);
    EXPECT_EQ(port, 2101u);
    char buffer[64];
    int length = sizeof buffer;
    ASSERT_EQ(request(name, "1001", 4, buffer, &length), 0);

    // setBaud sends one command-port line, and the module's serial rate follows it.
    EXPECT_EQ(setBaud(name, 115200), 0);
    EXPECT_STREQ(errtxt, "operation succesful");
    EXPECT_EQ(first->net.SerialRate(), 115200u);
    // One timeout call sends three lines: buffered on, sendcount and sendtime.
    EXPECT_EQ(set_tcpipTimeout("50", name), 0);
    // A value holding a newline is refused with 107 before anything is sent, so the module
    // receives no extra line.
    EXPECT_EQ(set_tcpipTimeout("5\nset serial baudrate=300", name), 107);
    EXPECT_EQ(
        first->net.CommandLines(),
        (std::vector<std::string>{"set serial baudrate=115200", "set tcpserial buffered=on",
                                  "set tcpserial sendcount=1002", "set tcpserial sendtime=50"}));
    length = sizeof buffer;
    EXPECT_EQ(request(name, "1001", 4, buffer, &length), 0) << "the data connection is untouched";
    EXPECT_STREQ(buffer, "A10010KESTRON QRC100 FW2.05");

    // Nothing listens on port 23 of the second module, so the lines can't be delivered and the
    // call returns 103.
    EXPECT_EQ(set_tcpipTimeout("50", kSecond), 103) << "command port unreachable";
    ASSERT_EQ(openPort(kSecond), 0) << errtxt;
    // Even with its data connection open, setBaud on the second module fails with 103, and the
    // module receives no line at all.
    EXPECT_EQ(setBaud(kSecond, 9600), 103);
    EXPECT_STREQ(errtxt, "wrong kind of port");
    EXPECT_TRUE(second->net.CommandLines().empty());
}

TEST_F(LanNamespace, ConnectsThatFailEndWithinTheTimeout) {
    if (!BuildLab({})) GTEST_SKIP() << whyNot;
    // The neighbour takes the address but never answers, so a connect to it hangs until the
    // time-out.
    ASSERT_TRUE(lab->AddSilentNeighbour("10.0.0.99"));
    InNamespace host(lab->Host());
    ASSERT_TRUE(host.Entered());
    auto start = Clock::now();
    EXPECT_EQ(openPort("10.0.0.99"), 102);
    long long waited = MsSince(start);
    EXPECT_GE(waited, 1500) << "the connect was not even tried";
    EXPECT_LT(waited, 4000) << "openPort waits at most its 2000 ms time-out";

    start = Clock::now();
    // An address with no route fails at once, with the same 102.
    EXPECT_EQ(openPort("192.0.2.1"), 102) << "no route there";
    EXPECT_LT(MsSince(start), 1000) << "no route: at once";

    TCPIP port;
    // A 300 ms timeout on the instance bounds its own connect; the failure returns 107 and leaves
    // tcpSocket at 0.
    port.timeout = 300;
    start = Clock::now();
    EXPECT_EQ(port.oeffneAnschluss("10.0.0.99"), 107);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(port.tcpSocket, 0);
}

}  // namespace
