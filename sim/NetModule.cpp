/*
 * Runs the simulated network module on one background thread, which Start launches after opening
 * every socket. The thread runs a poll loop over a wake pipe, two TCP listeners, at most one data
 * and one command connection, and the optional ADDP socket. Data bytes go through
 * Simulator::FeedHostBytes, and its answer goes back on the socket. Command lines update the
 * serial and tcpserial settings, and ADDP datagrams go to AddpModule. The mutex mu guards the
 * descriptors and state shared with callers of Control and the accessors. Stop sets `stop` and
 * writes the wake pipe, then joins the thread and closes everything.
 */
#include "sim/NetModule.h"

#include "sim/ControlWords.h"
#include "sim/HostWrite.h"

#include "sim/Simulator.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kest::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Bound on the command-line log: once 1000 lines are held, each new line drops the oldest.
constexpr size_t kLogLimit = 1000;
// An unfinished command line that grows past this many bytes is thrown away with "Line too long".
constexpr size_t kLineLimit = 1024;
// Sent after every answer, including an empty one, so each line the host sends gets a prompt.
constexpr char kPrompt[] = "\r\n#> ";
// The multicast group that OpenAddp joins.
constexpr uint8_t kGroup[4] = {224, 0, 5, 128};

// Resets the slot to -1, so a second call closes nothing and poll skips the slot.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool ParseAddress(const std::string& text, Ipv4* out) {
    in_addr a{};
    // inet_pton returns 1 only for dotted IPv4 text; a host name such as "localhost" is refused.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    std::memcpy(out->data(), &a.s_addr, 4);
    return true;
}

// A listening TCP socket on address:port; -1 with a reason.
int Listen(const Ipv4& address, int port, std::string* error) {
    // Nonblocking, so accept4 in Serve returns at once when no connection is waiting.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&a.sin_addr.s_addr, address.data(), 4);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        *error = "cannot listen on TCP port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // 0 when there is no socket or getsockname fails.
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

int OpenAddp(const Ipv4& address, int port, std::string* error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int off = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);  // the group's datagrams are not addressed to us
    ip_mreq m{};
    std::memcpy(&m.imr_multiaddr.s_addr, kGroup, 4);
    // The group is joined on the interface that holds the configured address.
    std::memcpy(&m.imr_interface.s_addr, address.data(), 4);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
        *error =
            "cannot answer ADDP on UDP port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ParseCount(const std::string& text, unsigned long max, unsigned long* out) {
    // Digits only: strtoul would accept a sign or leading blanks, so "-1" or " 5" would otherwise
    // pass. errno then catches values too large for unsigned long.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (errno || v > max) return false;
    *out = v;
    return true;
}

}  // namespace

bool ParseMac(const std::string& text, Mac* out) {
    unsigned v[6];
    char sep[5];
    char end;
    // Needs exactly 11 conversions; a 12th character fills `end` and makes the count 12. The
    // length check rejects short groups such as "2:4b:53:0:0:1", which would otherwise scan.
    if (std::sscanf(text.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x%c", &v[0], &sep[0], &v[1], &sep[1],
                    &v[2], &sep[2], &v[3], &sep[3], &v[4], &sep[4], &v[5], &end) != 11 ||
        text.size() != 17)
        return false;
    // Colons and dots may be mixed within one address.
    for (char s : sep)
        if (s != ':' && s != '.') return false;
    for (int i = 0; i < 6; ++i) (*out)[i] = static_cast<uint8_t>(v[i]);
    return true;
}

struct NetModule::Impl {
    // `addp` is built from the unparsed options here; Start rebuilds it with the parsed address.
    Impl(Simulator& s, NetOptions o) : sim(s), options(std::move(o)), addp(options.module) {}

    Simulator& sim;
    NetOptions options;
    mutable std::mutex mu;
    AddpModule addp;
    std::thread thread;
    // Read by the serving thread without the mutex.
    std::atomic<bool> stop{false};
    // Touched only by Start and Stop, in the caller's thread.
    bool running = false;
    // Stop writes to wake[1]; the serving thread polls wake[0], and every Sleep and Send waits on
    // it too.
    int wake[2] = {-1, -1};
    // -1 marks a closed slot; data and command each hold at most one host.
    int dataListen = -1, data = -1, commandListen = -1, command = -1, udp = -1;
    int dataPort = 0, commandPort = 0;
    // Bytes of the command connection after its last newline, waiting for the rest of their line.
    std::string commandPending;
    std::deque<std::string> commandLines;
    // Set from the command port and reported by "net status" and SerialRate; nothing else here
    // reads them.
    unsigned serialRate = 9600;
    bool buffered = false;
    unsigned long sendCount = 0, sendTime = 0;

    void Serve();
    bool Sleep(int ms);
    void Send(int fd, const std::string& bytes);
    void Accept(int listenFd, int& slot);
    void ServeData();
    void ServeCommand();
    void ServeAddp();
    std::string CommandAnswer(const std::string& line);
    void CloseAll();
};

bool NetModule::Impl::Sleep(int ms) { return SleepUnlessStopped(wake[0], stop, ms); }

void NetModule::Impl::Send(int fd, const std::string& bytes) {
    // The chunk function always asks for everything left, so socket writes are not paced.
    WriteToHost(fd, bytes, wake[0], stop, true,
                [&bytes](std::size_t done) { return bytes.size() - done; });
}

void NetModule::Impl::Accept(int listenFd, int& slot) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mu);
    // The check, the close and the store all happen under the lock, so Control never sees a
    // half-replaced slot.
    if (slot >= 0) {
        // One host at a time; a host that has gone (its end seen or not) makes room.
        char c;
        // MSG_PEEK reads without consuming, so a live host's next byte stays queued. 0 means an
        // orderly close; an error other than would-block or EINTR means the connection failed.
        ssize_t n = ::recv(slot, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        if (!gone) {
            ::close(fd);
            return;
        }
        CloseFd(slot);
    }
    slot = fd;
    // A new command connection must not inherit an unfinished line from the previous host.
    if (&slot == &command) commandPending.clear();
}

void NetModule::Impl::ServeData() {
    char buf[4096];
    ssize_t n = ::recv(data, buf, sizeof buf, 0);
    // A spurious wake-up leaves the connection alone; 0 (the host closed) or a real error closes
    // it.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        std::lock_guard<std::mutex> lock(mu);
        CloseFd(data);
        return;
    }
    unsigned workMs = 0;
    std::string out = sim.FeedHostBytes(std::string(buf, static_cast<size_t>(n)), &workMs);
    // The reader's processing time is waited out before the answer is sent; a Stop during the wait
    // drops the answer.
    if (workMs > 0 && !Sleep(static_cast<int>(workMs))) return;
    if (!out.empty() && data >= 0) Send(data, out);
}

std::string NetModule::Impl::CommandAnswer(const std::string& line) {
    std::vector<std::string> w = Words(line);
    if (w.empty()) return "";
    // Only "set serial" or "set tcpserial" with at least one key=value parameter. For example,
    // "set serial baudrate=19200" sets serialRate to 19200, while a bare "set serial" is an
    // unknown command.
    if (w.size() >= 3 && w[0] == "set" && (w[1] == "serial" || w[1] == "tcpserial")) {
        for (size_t i = 2; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            // Parameters apply left to right and stop at the first bad one, which stays applied
            // before it. "set tcpserial buffered=on sendcount=x" turns buffering on and answers
            // "Invalid parameter: sendcount=x".
            if (eq == std::string::npos) return "Invalid parameter: " + w[i];
            std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            unsigned long v = 0;
            if (w[1] == "serial" && key == "baudrate" && ParseCount(value, 4000000, &v) && v > 0)
                serialRate = static_cast<unsigned>(v);
            else if (w[1] == "tcpserial" && key == "buffered" && (value == "on" || value == "off"))
                buffered = value == "on";
            else if (w[1] == "tcpserial" && key == "sendcount" && ParseCount(value, 65535, &v))
                sendCount = v;
            else if (w[1] == "tcpserial" && key == "sendtime" && ParseCount(value, 65535, &v))
                sendTime = v;
            else
                return "Invalid parameter: " + w[i];
        }
        // A success has no text, so the host sees only the prompt.
        return "";
    }
    return "Unknown command: " + w[0];
}

void NetModule::Impl::ServeCommand() {
    char buf[1024];
    ssize_t n = ::recv(command, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    std::string answer;
    {
        // Held while parsing, because CommandAnswer writes fields that Control and SerialRate
        // read.
        std::lock_guard<std::mutex> lock(mu);
        if (n <= 0) {
            CloseFd(command);
            return;
        }
        commandPending.append(buf, static_cast<size_t>(n));
        size_t nl;
        // A line may arrive over several recv calls; only complete lines are taken, and the rest
        // waits in commandPending.
        while ((nl = commandPending.find('\n')) != std::string::npos) {
            std::string line = commandPending.substr(0, nl);
            commandPending.erase(0, nl + 1);
            // CRLF and LF line ends are both accepted.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (commandLines.size() >= kLogLimit) commandLines.pop_front();
            commandLines.push_back(line);
            answer += CommandAnswer(line) + kPrompt;
        }
        // Checked after the complete lines are taken, so only an unterminated tail longer than
        // 1024 bytes is dropped.
        if (commandPending.size() > kLineLimit) {
            commandPending.clear();
            answer += std::string("Line too long") + kPrompt;
        }
    }
    // Sent outside the lock, so a slow host does not hold up Control callers for the write's
    // give-up time.
    if (!answer.empty()) Send(command, answer);
}

void NetModule::Impl::ServeAddp() {
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    ssize_t got = ::recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
    // A failed or empty read (would-block included) is ignored.
    if (got < 0) return;
    Bytes reply;
    bool rebooted = false;
    {
        std::lock_guard<std::mutex> lock(mu);
        // The current time goes in so AddpModule can time reboot windows.
        reply = addp.Handle(buf, static_cast<size_t>(got), Clock::now());
        rebooted = addp.TakeReboot();
    }
    // The reply goes back to the sender's address; an empty reply means no answer at all.
    if (!reply.empty())
        ::sendto(udp, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
                 n);
    if (rebooted) {
        // A reboot drops every connection.
        std::lock_guard<std::mutex> lock(mu);
        CloseFd(data);
        CloseFd(command);
    }
}

void NetModule::Impl::Serve() {
    while (!stop) {
        // Six slots: wake, the two listeners, data, command and UDP.
        pollfd p[6];
        int count = 0;
        auto add = [&](int fd) {
            p[count] = pollfd{fd, POLLIN, 0};
            return count++;
        };
        int iWake = add(wake[0]);
        int iDataListen = add(dataListen);
        int iCommandListen = add(commandListen);
        int iData, iCommand;
        {
            std::lock_guard<std::mutex> lock(mu);
            iData = add(data);  // -1 descriptors are left alone by poll
            iCommand = add(command);
        }
        int iUdp = add(udp);
        // The 500 ms timeout checks `stop` at least twice a second even without a wake byte.
        int ready = ::poll(p, nfds_t(count), 500);
        if (stop) break;
        if (ready <= 0) continue;
        if (p[iWake].revents) {
            char drain[64];
            // Drains the nonblocking pipe so leftover wake bytes do not make every later poll
            // return at once.
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        bool rebooting;
        {
            std::lock_guard<std::mutex> lock(mu);
            // Read once per round, so both listeners see the same reboot state.
            rebooting = addp.Rebooting(Clock::now());
        }
        // The hosts first: a host that closed its connection and connects again finds its
        // old connection gone before the new one is looked at.
        if (p[iData].fd >= 0 && p[iData].revents && data == p[iData].fd) ServeData();
        // The polled descriptor is compared with the current slot, so a connection closed since
        // the poll is not read.
        if (p[iCommand].fd >= 0 && p[iCommand].revents && command == p[iCommand].fd) ServeCommand();
        if (p[iDataListen].revents) {
            // During a reboot, waiting connections are accepted and closed at once instead of
            // being served.
            if (rebooting) {
                int fd = ::accept4(dataListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) ::close(fd);
            } else {
                Accept(dataListen, data);
            }
        }
        if (p[iCommandListen].revents) {
            if (rebooting) {
                int fd = ::accept4(commandListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) ::close(fd);
            } else {
                Accept(commandListen, command);
            }
        }
        // With ADDP off, udp is -1; poll ignores it and this check skips ServeAddp.
        if (udp >= 0 && p[iUdp].revents) ServeAddp();
    }
}

// Also the failure path of Start, releasing whatever sockets were opened before the failure.
void NetModule::Impl::CloseAll() {
    std::lock_guard<std::mutex> lock(mu);
    CloseFd(data);
    CloseFd(command);
    CloseFd(dataListen);
    CloseFd(commandListen);
    CloseFd(udp);
    CloseFd(wake[0]);
    CloseFd(wake[1]);
}

NetModule::NetModule(Simulator& simulator, NetOptions options)
    : m_impl(new Impl(simulator, std::move(options))) {}

NetModule::~NetModule() { Stop(); }

Status NetModule::Start() {
    Impl& m = *m_impl;
    std::string reason;
    auto fail = [&](const std::string& why) -> Status {
        m.CloseAll();
        return Failure(why);
    };
    if (m.running) return fail("the network module already runs");
    Ipv4 address{};
    if (!ParseAddress(m.options.address, &address))
        return fail("not an IPv4 address: " + m.options.address);
    // Rebuilt with the parsed address, so ADDP reports the address the ports listen on.
    m.addp = AddpModule([&] {
        AddpSettings s = m.options.module;
        s.address = address;
        return s;
    }());
    // Nonblocking, so neither Stop's write nor the drain in Serve can block.
    if (::pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("cannot create a pipe");
    m.dataListen = Listen(address, m.options.dataPort, &reason);
    if (m.dataListen < 0) return fail(reason);
    m.commandListen = Listen(address, m.options.commandPort, &reason);
    if (m.commandListen < 0) return fail(reason);
    if (m.options.addp) {
        m.udp = OpenAddp(address, m.options.addpPort, &reason);
        if (m.udp < 0) return fail(reason);
    }
    // Read back from the sockets, so a request for port 0 reports the port the system chose.
    m.dataPort = BoundPort(m.dataListen);
    m.commandPort = BoundPort(m.commandListen);
    m.stop = false;
    m.running = true;
    // Started only after every descriptor is set, since Serve reads the listeners and `udp`
    // without the mutex.
    m.thread = std::thread([this] { m_impl->Serve(); });
    return {};
}

void NetModule::Stop() {
    Impl& m = *m_impl;
    // A second Stop, or a Stop with no Start, returns here.
    if (!m.running) return;
    m.stop = true;
    char c = 1;
    // The wake byte makes poll return at once instead of after up to 500 ms.
    [[maybe_unused]] ssize_t ignored = ::write(m.wake[1], &c, 1);
    if (m.thread.joinable()) m.thread.join();
    // Closing after the join means the serving thread is no longer using the descriptors being
    // closed.
    m.CloseAll();
    m.running = false;
}

int NetModule::DataPort() const { return m_impl->dataPort; }
int NetModule::CommandPort() const { return m_impl->commandPort; }

std::string NetModule::Control(const std::string& command) {
    Impl& m = *m_impl;
    std::vector<std::string> w = Words(command);
    if (w.empty() || w[0] != "net") return "error: not a net command";
    std::lock_guard<std::mutex> lock(m.mu);
    auto onOff = [&](bool* out) {
        // onOff needs exactly three words, so "net refuse on extra" falls through to the error
        // answer.
        if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return false;
        *out = w[2] == "on";
        return true;
    };
    bool flag = false;
    if (w.size() == 2 && w[1] == "help") return std::string("ok net commands: ") + kNetCommands;
    if (w.size() == 2 && w[1] == "status") {
        char b[200];
        // Written into a 200-byte buffer; snprintf cuts a longer status instead of overflowing.
        std::snprintf(b, sizeof b,
                      "ok net data %s:%d (%s), command port %d, serial %u bit/s, tcpserial "
                      "buffered=%s sendcount=%lu sendtime=%lu",
                      m.options.address.c_str(), m.dataPort, m.data >= 0 ? "connected" : "idle",
                      m.commandPort, m.serialRate, m.buffered ? "on" : "off", m.sendCount,
                      m.sendTime);
        std::string s = b;
        if (m.udp >= 0) s += ", addp " + m.addp.Describe();
        return s;
    }
    if (w.size() >= 2 && w[1] == "refuse" && onOff(&flag)) {
        m.addp.SetRefuse(flag);
        return flag ? "ok net refusing configurations" : "ok net taking configurations";
    }
    if (w.size() >= 2 && w[1] == "silent" && onOff(&flag)) {
        m.addp.SetSilent(flag);
        return flag ? "ok net not answering ADDP" : "ok net answering ADDP";
    }
    if (w.size() == 2 && w[1] == "drop") {
        // The serving thread sees the end of the connection and forgets it.
        if (m.data < 0) return "ok net no data connection";
        ::shutdown(m.data, SHUT_RDWR);
        return "ok net data connection dropped";
    }
    return std::string("error: ") + kNetCommands + " | net help";
}

std::vector<std::string> NetModule::CommandLines() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    // Copied under the lock, so the caller gets a snapshot that the serving thread cannot change
    // afterwards.
    return std::vector<std::string>(m_impl->commandLines.begin(), m_impl->commandLines.end());
}

std::vector<Bytes> NetModule::AddpReceived() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    const auto& r = m_impl->addp.Received();
    return std::vector<Bytes>(r.begin(), r.end());
}

AddpSettings NetModule::Settings() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->addp.Settings();
}

unsigned NetModule::SerialRate() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->serialRate;
}

}  // namespace kest::sim
