// The LAN transport: the link over a TCP connection to a network module, and the ADDP exchanges
// over UDP. All socket calls go through NetSocket.h.
#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>
#include <kestlib/KestLibPorts.h>

#include "AddpMessages.h"
#include "AddressText.h"
#include "ComName.h"
#include "DeviceList.h"
#include "LanTransport.h"
#include "NetSocket.h"
#include "OpenFailure.h"
#include "PortResults.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
namespace net = kest::lib::net;
namespace addp = kest::lib::addp;
using kest::lib::WaitResult;

// The waits of the ADDP exchanges: the module's time to answer before the first receive, and
// the silence that ends a receive.
constexpr int kAnswerTimeMs = 1000;
constexpr int kReceiveLimitMs = 1000;
// A discovery stops listening after this, however many datagrams keep coming.
constexpr int kDiscoveryListenMs = kReceiveLimitMs * (addp::kMaxEntries + 1);
// The receive buffer of a discovery; udpExchange reads into TCPIP::kReplySize bytes instead.
constexpr std::size_t kDiscoveryDatagram = 1024;
// What a discovery returns when not even its own search came back.
constexpr int kNothingCameBack = -1;

// Steady-clock milliseconds cut to 32 bits; only the difference of two readings is used, and
// unsigned subtraction keeps it right across a wrap.
std::int32_t clockMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// Rounds up, so a deadline 0.3 ms away gives a 1 ms wait instead of 0; past deadlines give 0, and
// very long spans are capped at INT_MAX.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

Clock::time_point after(unsigned int milliseconds) {
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Caps the unsigned time-out for calls that take an int, so 0xFFFFFFFF becomes INT_MAX.
int limitMs(std::uint32_t timeout) {
    return timeout > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeout);
}

// "192.168.1.10": how the record of a failed connect names the module.
std::string addressText(const net::Ipv4& ip) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(ip.octets[i]);
    return text;
}

// Family 4 marks IPv4, and exactly four address bytes are copied.
void fill(TCPIP::SocketAddress* a, const net::Ipv4& address, int port) {
    a->family = 4;
    a->port = port;
    std::memcpy(a->address, address.octets, 4);
}

// Port numbers 1 to 65535; 0 and anything outside that range are refused.
bool validPort(int port) { return port > 0 && port <= 65535; }

}  // namespace

namespace kest::lib::lan {

// Sends `message` to the ADDP group and waits for the first datagram that answers it; on success
// udpAddress names the responder and `reply` gets its bytes. False for a bad port, an empty
// message, a socket or send failure, or no answer within the limit.
bool udpExchange(TCPIP& port, const addp::Message& message, addp::Message* reply) {
    if (!validPort(port.udpPort) || message.empty()) return false;
    int fd = net::openUdp(port.udpPort, false, addp::kGroup);
    if (fd < 0) return false;
    bool answered = false;
    if (net::sendDatagram(fd, addp::kGroup, port.udpPort, message.data(), message.size())) {
        // The module gets a fixed second before the receive limit even starts, so a successful
        // send costs at least kAnswerTimeMs.
        std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerTimeMs));
        // The limit is one fixed span from here; unlike in a discovery, datagrams that do not
        // match never extend it.
        auto deadline = after(kReceiveLimitMs);
        std::uint8_t buffer[TCPIP::kReplySize];
        while (!answered) {
            WaitResult w = net::waitReadable(fd, remainingMs(deadline));
            if (w == WaitResult::Failed) break;
            if (w == WaitResult::TimedOut) {
                if (Clock::now() < deadline) continue;  // poll may round down
                break;
            }
            std::size_t length = 0;
            net::Ipv4 from{};
            int fromPort = 0;
            auto got = net::receiveDatagram(fd, buffer, sizeof buffer, &length, &from, &fromPort);
            if (got == net::DatagramResult::Failed) break;
            // Results other than Received and Failed are skipped, and the loop waits again.
            if (got != net::DatagramResult::Received) continue;
            // Anything that does not answer this message is passed over within the same limit.
            if (!addp::answers(message, buffer, length)) continue;
            fill(&port.udpAddress, from, fromPort);
            if (reply != nullptr) reply->assign(buffer, buffer + length);
            answered = true;
        }
    }
    // Reached on every path once the socket was opened, so it is always closed.
    net::closeSocket(fd);
    return answered;
}

}  // namespace kest::lib::lan

// A tcpSocket of 0 means not connected, everywhere in this class.
TCPIP::TCPIP() : tcpSocket(0), tcpAddress{}, udpAddress{} {
    tcpPort = kDefaultTcpPort;
    udpPort = kDefaultUdpPort;
}

TCPIP::~TCPIP() {
    if (tcpSocket != 0) net::closeSocket(tcpSocket);
}

// A copy never shares the connection: it starts unconnected but keeps the same addresses.
TCPIP::TCPIP(const TCPIP& other)
    : STXETX(other), tcpSocket(0), tcpAddress(other.tcpAddress), udpAddress(other.udpAddress) {}

TCPIP& TCPIP::operator=(const TCPIP& other) {
    if (this == &other) return *this;
    // The own connection is closed first, because the other object's socket is not taken over.
    if (tcpSocket != 0) net::closeSocket(tcpSocket);
    tcpSocket = 0;
    STXETX::operator=(other);
    tcpAddress = other.tcpAddress;
    udpAddress = other.udpAddress;
    return *this;
}

// The first argument is ignored. Any existing connection is dropped first, so a failed konfig
// leaves the port unconnected, and every outcome is recorded through recordOpen with the address
// as text.
int TCPIP::konfig(int, const char* address, int port) {
    if (tcpSocket != 0) net::closeSocket(tcpSocket);
    tcpSocket = 0;
    net::Ipv4 ip{};
    if (!validPort(port) || !kest::lib::parseAddress(address, &ip)) {
        // An absent name is recorded as empty, so an absent name with port 70000 is recorded as
        // ":70000".
        const std::string given = kest::lib::isAbsentName(address) ? "" : address;
        kest::lib::recordOpen({KESTLIB_OPEN_BAD_ADDRESS, 0}, given + ":" + std::to_string(port));
        return KESTLIB_FUNCTION_ERROR;
    }
    fill(&tcpAddress, ip, port);
    int error = 0;
    // The connect waits at most the instance's time-out, capped by limitMs.
    int fd = net::connectTcp(ip, port, limitMs(timeout), &error);
    kest::lib::recordOpen(fd < 0 ? kest::lib::faultOfErrno(error) : kest::lib::OpenFault{},
                          addressText(ip) + ":" + std::to_string(port), timeout);
    if (fd < 0) return KESTLIB_FUNCTION_ERROR;
    tcpSocket = fd;
    return KESTLIB_OK;
}

// Connects on the stored tcpPort, so setTCPPort must come before this call to take effect.
int TCPIP::oeffneAnschluss(const char* address) { return konfig(0, address, tcpPort); }

int TCPIP::trenneAnschluss() {
    // Disconnecting while not connected yields KESTLIB_FILE_ERROR; otherwise closeSocket's result
    // is returned as it is.
    if (tcpSocket == 0) return KESTLIB_FILE_ERROR;
    int rc = net::closeSocket(tcpSocket);
    tcpSocket = 0;
    return rc;
}

int TCPIP::versende(const char* bytes, int* count) {
    // responseTicks holds the send time, which stxetxEmpfange turns into elapsed time when the
    // first byte arrives.
    responseTicks = clockMs();
    if (tcpSocket == 0 || bytes == nullptr || count == nullptr || *count <= 0)
        return KESTLIB_FILE_ERROR;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // After a partial write, the next write starts where the last one stopped, until every byte is
    // out.
    std::size_t left = static_cast<std::size_t>(*count);
    auto deadline = after(timeout);
    while (left > 0) {
        long n = net::writeSome(tcpSocket, p, left);
        if (n < 0) return KESTLIB_FILE_ERROR;
        if (n == 0) {
            WaitResult w = net::waitWritable(tcpSocket, remainingMs(deadline));
            // One deadline covers the whole send, not each wait, so a slow peer fails the send
            // after `timeout` in total.
            if (w == WaitResult::Failed || w == WaitResult::Cancelled || Clock::now() >= deadline)
                return KESTLIB_FILE_ERROR;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return KESTLIB_OK;
}

int TCPIP::empfange(char* buffer, int* count) {
    // `*count` is the wanted size on entry and the received size on return; every failure reports
    // 0.
    if (count == nullptr || buffer == nullptr || *count <= 0 || tcpSocket == 0) {
        if (count != nullptr) *count = 0;
        return KESTLIB_FILE_ERROR;
    }
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    std::size_t want = static_cast<std::size_t>(*count);
    *count = 0;
    auto deadline = after(timeout);
    for (;;) {
        WaitResult w = net::waitReadable(tcpSocket, remainingMs(deadline));
        if (w == WaitResult::Failed || w == WaitResult::Cancelled) return KESTLIB_FILE_ERROR;
        if (w == WaitResult::TimedOut) {
            if (Clock::now() < deadline) continue;  // poll may round down
            return KESTLIB_FILE_ERROR;
        }
        // Returns after the first read that brings anything, which may be fewer bytes than were
        // asked for.
        long n = net::readSome(tcpSocket, p, want);
        if (n < 0) return KESTLIB_FILE_ERROR;  // closed by the peer: at once, every time
        if (n > 0) {
            *count = static_cast<int>(n);
            return KESTLIB_OK;
        }
        // A wake-up with nothing to read goes back to wait for what is left of the time-out.
        if (Clock::now() >= deadline) return KESTLIB_FILE_ERROR;
    }
}

int TCPIP::leerePuffer() {
    if (tcpSocket == 0) return KESTLIB_OK;
    // A peer that never stops sending cannot hold the caller longer than one time-out.
    auto deadline = after(timeout);
    unsigned char dropped[512];
    while (Clock::now() < deadline) {
        // Stops at the first millisecond of silence, so only bytes already queued or arriving back
        // to back are dropped.
        if (net::waitReadable(tcpSocket, 1) != WaitResult::Ready) break;
        if (net::readSome(tcpSocket, dropped, sizeof dropped) <= 0) break;
    }
    return KESTLIB_OK;
}

// Only the stored number changes; the next UDP exchange or discovery uses it.
int TCPIP::setUDPPort(int number) {
    udpPort = number;
    return state(KESTLIB_OK);
}

int TCPIP::setTCPPort(int number) {
    tcpPort = number;
    return state(KESTLIB_OK);
}

int TCPIP::getTCPPort(int* number) {
    if (number != nullptr) *number = tcpPort;
    return KESTLIB_OK;
}

// The caller owns the opened socket and must close it.
int TCPIP::neuUdpSock(int* socket, int port) {
    if (socket == nullptr || !validPort(port)) return kest::lib::kTransportFailed;
    *socket = net::openUdp(port, false, addp::kGroup);
    return *socket < 0 ? kest::lib::kTransportFailed : KESTLIB_OK;
}

int TCPIP::udpRequest(const char* message, int length, char* reply) {
    // No answer and no socket both read as the time-out's -1; the receive limit is a poll of our
    // own, so the -3 of a limit that cannot be set never comes.
    if (message == nullptr || length <= 0) return KESTLIB_TIMEOUT_ALIAS;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message);
    addp::Message answer;
    if (!kest::lib::lan::udpExchange(*this, addp::Message(bytes, bytes + length), &answer))
        return KESTLIB_TIMEOUT_ALIAS;
    if (reply != nullptr) {
        // `reply` must hold kReplySize bytes: it is zeroed, then takes the answer cut to that
        // size, so a shorter answer leaves the rest zero.
        std::memset(reply, 0, kReplySize);
        std::memcpy(reply, answer.data(), std::min<std::size_t>(answer.size(), kReplySize));
    }
    return KESTLIB_OK;
}

// Searches every module with one multicast and collects answers until the builder is full or
// replies stop. deviceList, `buffer` and `entries` are rebuilt on every call and are empty when
// nothing answered; the return is the count, or -1 when no datagram arrived at all.
int TCPIP::sucheGeraete(char* buffer, char** entries) {
    const char** pointers = const_cast<const char**>(entries);
    addp::DeviceListBuilder found;
    std::memset(deviceList, 0, sizeof deviceList);
    if (buffer != nullptr) buffer[0] = '\0';

    bool anything = false;
    // A bad UDP port skips the search but still produces the empty list below.
    int fd = validPort(udpPort) ? net::openUdp(udpPort, true, addp::kGroup) : -1;
    if (fd >= 0) {
        const addp::Message search = addp::searchMessage(addp::kEveryModule);
        responseTicks = clockMs();
        if (net::sendDatagram(fd, addp::kGroup, udpPort, search.data(), search.size())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerTimeMs));
            // There are two limits: silence ends listening after kReceiveLimitMs without a
            // datagram, and stopListening bounds the whole listen however many arrive.
            auto stopListening = after(kDiscoveryListenMs);
            auto silence = std::min(after(kReceiveLimitMs), stopListening);
            std::uint8_t datagram[kDiscoveryDatagram];
            while (!found.full()) {
                WaitResult w = net::waitReadable(fd, remainingMs(silence));
                if (w == WaitResult::Failed) break;
                if (w == WaitResult::TimedOut) {
                    if (Clock::now() < silence) continue;
                    break;
                }
                std::size_t length = 0;
                net::Ipv4 from{};
                int fromPort = 0;
                auto got =
                    net::receiveDatagram(fd, datagram, sizeof datagram, &length, &from, &fromPort);
                if (got == net::DatagramResult::Failed) break;
                if (got != net::DatagramResult::Received) continue;
                // The time until the first datagram of any kind, matching or not, becomes
                // responseTicks.
                if (!anything) {
                    responseTicks =
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(clockMs()) -
                                                  static_cast<std::uint32_t>(responseTicks));
                }
                anything = true;
                // Only datagrams that answer the search and that the builder accepts update
                // udpAddress, so it names the last module added.
                if (addp::answers(search, datagram, length) &&
                    found.add(from, datagram + addp::kReplyMacAt))
                    fill(&udpAddress, from, fromPort);
                // Each datagram, matching or not, restarts the silence window, but never past
                // stopListening.
                silence = std::min(after(kReceiveLimitMs), stopListening);
            }
        }
        net::closeSocket(fd);
    }
    found.finish(deviceList, static_cast<int>(sizeof deviceList), buffer, pointers);
    // `anything` counts every received datagram, so the return can be 0 rather than -1 when
    // nothing matched.
    return anything ? found.count() : kNothingCameBack;
}

namespace kest::lib::lan {

// Opens its own session on kCommandPort, sends each line and drains the module's answer after it.
// Returns KESTLIB_WRONG_KIND when the connect fails, or KESTLIB_FILE_ERROR when a line cannot be
// sent; once opened, the session is closed either way.
int sendCommandLines(const char* address, const std::vector<std::string>& lines) {
    TCPIP session;
    session.tcpPort = kCommandPort;
    if (session.oeffneAnschluss(address) != KESTLIB_OK) return KESTLIB_WRONG_KIND;
    // The command time-out is set after opening, so the connect itself waits with the instance's
    // earlier time-out.
    session.timeout = kCommandTimeoutMs;
    int result = KESTLIB_OK;
    for (const std::string& line : lines) {
        int count = static_cast<int>(line.size());
        if (session.versende(line.data(), &count) != KESTLIB_OK) {
            result = KESTLIB_FILE_ERROR;
            break;
        }
        // The module answers each line (echo, prompt); drop it until it has been quiet for the
        // time-out, but never wait longer than the drain limit for one line.
        auto drainEnd = after(kDrainLimitMs);
        unsigned char dropped[256];
        while (Clock::now() < drainEnd) {
            int wait = std::min(kCommandTimeoutMs, remainingMs(drainEnd));
            if (net::waitReadable(session.tcpSocket, wait) != WaitResult::Ready) break;
            // A read of 0 bytes keeps the drain going; only a read failure, silence or the drain
            // limit ends it.
            if (net::readSome(session.tcpSocket, dropped, sizeof dropped) < 0) break;
        }
    }
    session.trenneAnschluss();
    return result;
}

}  // namespace kest::lib::lan
