/*
 * Builds throwaway Linux network namespaces with the `ip` tool and captures the traffic in them
 * with tcpdump. Create checks that the process is root and that `ip` is installed, removes labs
 * left behind by dead test processes, then builds a host namespace holding bridge br0 and one
 * namespace per module address. Each module namespace is linked to br0 through a veth pair. Every
 * namespace name holds the prefix, the pid and a counter, so RemoveStaleLabs can tell whose lab it
 * is. InNamespace moves the calling thread into a lab namespace for its lifetime, Capture runs
 * tcpdump on the host's br0, and ReadCapturedDatagrams turns the written pcap file into IPv4 UDP
 * datagrams.
 */
#include "NetworkLab.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// environ is passed to posix_spawnp, so each child gets this process's environment.
extern char** environ;

namespace kest::test {

namespace {

// RemoveStaleLabs reads a pid right after this prefix in a namespace name.
constexpr char kPrefix[] = "klan";
// Numbers the labs made by one process so their names differ. For example, the second lab of pid
// 4321 is based on "klan4321n1".
std::atomic<int> g_labCount{0};

// The pointers refer to the strings inside args, so the result is only usable while args lives.
// The trailing nullptr ends the list as posix_spawnp requires.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Spawns a program with its standard output and error going into a pipe (or, when `logFile` is
// given, into that file); the pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, int* outputFd, const char* logFile = nullptr) {
    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the spawned program except where dup2 puts the write
    // end on descriptors 1 and 2.
    if (logFile == nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (logFile == nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, logFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // File actions run in order, so the open on 1 must come before error is duplicated onto
        // it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Standard input comes from /dev/null, so a child never waits for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    std::vector<char*> argv = Argv(args);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With a log file there is no pipe, and outputFd is not touched, so Capture passes nullptr.
    if (logFile != nullptr) return pid;
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    *outputFd = pipeFds[0];
    return pid;
}

// Runs `ip` with args. On a nonzero status whyNot gets the quoted command, the status and the
// output, e.g. "'ip netns add x' failed (1): ...".
bool Ip(const std::vector<std::string>& args, std::string* whyNot = nullptr) {
    std::vector<std::string> all{"ip"};
    all.insert(all.end(), args.begin(), args.end());
    std::string output;
    int status = RunProgram(all, &output);
    if (status == 0) return true;
    if (whyNot != nullptr) {
        *whyNot = "'";
        for (const auto& a : all) *whyNot += (a == all.front() ? "" : " ") + a;
        *whyNot += "' failed (" + std::to_string(status) + "): " + output;
    }
    return false;
}

// Removes the labs of test processes that are gone.
void RemoveStaleLabs() {
    // `ip netns add` creates named namespaces as entries here. If the directory cannot be opened,
    // there is nothing to clean.
    DIR* dir = ::opendir("/run/netns");
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
        // strtol stops at the 'n' after the pid, so "klan4321n0h" gives 4321.
        long pid = std::strtol(name.c_str() + sizeof kPrefix - 1, nullptr, 10);
        // Signal 0 only probes the pid. Only ESRCH counts as gone, so a process this one may not
        // signal keeps its lab.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    ::closedir(dir);
    // Deletion waits until the directory is closed, so the listing is never changed while it is
    // being read.
    for (const auto& name : stale) Ip({"netns", "del", name});
}

}  // namespace

// Reads the child's whole output until end of file, retrying reads cut by EINTR, then reaps the
// child. It returns the exit code, or -1 if spawning failed or the child did not exit normally.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
    int fd = -1;
    pid_t pid = Spawn(args, &fd);
    if (pid < 0) return -1;
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, size_t(n));
    ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// whyNot is written without a null check, so callers must pass one. No namespace is made before
// the root and `ip` checks pass.
std::unique_ptr<NetworkLab> NetworkLab::Create(const std::vector<std::string>& moduleAddresses,
                                               std::string* whyNot) {
    if (::geteuid() != 0) {
        *whyNot = "network namespaces need root (the CI runs the tests as root)";
        return nullptr;
    }
    if (RunProgram({"ip", "-V"}) != 0) {
        *whyNot = "iproute2 ('ip') is not installed; scripts/setup.sh installs it";
        return nullptr;
    }
    RemoveStaleLabs();
    std::unique_ptr<NetworkLab> lab(new NetworkLab());
    if (!lab->Build(moduleAddresses, whyNot)) return nullptr;  // the destructor cleans up
    return lab;
}

// Each namespace is recorded (m_host, then m_modules) right after `netns add` succeeds, so a
// failure at any later step leaves the destructor exactly the names to delete. m_host is cleared
// when its own add fails.
bool NetworkLab::Build(const std::vector<std::string>& moduleAddresses, std::string* whyNot) {
    std::string base = kPrefix + std::to_string(::getpid()) + "n" + std::to_string(g_labCount++);
    m_host = base + "h";
    if (!Ip({"netns", "add", m_host}, whyNot)) {
        m_host.clear();
        return false;
    }
    const std::string& h = m_host;
    // No snooping: the bridge forwards the group's datagrams to every port, without waiting
    // for membership reports.
    if (!Ip({"-n", h, "link", "set", "lo", "up"}, whyNot) ||
        !Ip({"-n", h, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"}, whyNot) ||
        !Ip({"-n", h, "addr", "add", "10.0.0.1/24", "dev", "br0"}, whyNot) ||
        !Ip({"-n", h, "link", "set", "br0", "up"}, whyNot) ||
        !Ip({"-n", h, "route", "add", "224.0.0.0/4", "dev", "br0"}, whyNot))
        return false;
    for (size_t i = 0; i < moduleAddresses.size(); ++i) {
        std::string m = base + "m" + std::to_string(i);
        if (!Ip({"netns", "add", m}, whyNot)) return false;
        m_modules.push_back(m);
        // The host end of the pair is v<i> on br0, and the peer is created as eth0 directly inside
        // module namespace m. It gets the module address as a /24 and its own multicast route.
        std::string port = "v" + std::to_string(i);
        if (!Ip({"-n", m, "link", "set", "lo", "up"}, whyNot) ||
            !Ip({"-n", h, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", m},
                whyNot) ||
            !Ip({"-n", h, "link", "set", port, "master", "br0"}, whyNot) ||
            !Ip({"-n", h, "link", "set", port, "up"}, whyNot) ||
            !Ip({"-n", m, "addr", "add", moduleAddresses[i] + "/24", "dev", "eth0"}, whyNot) ||
            !Ip({"-n", m, "link", "set", "eth0", "up"}, whyNot) ||
            !Ip({"-n", m, "route", "add", "224.0.0.0/4", "dev", "eth0"}, whyNot))
            return false;
    }
    return true;
}

// Module namespaces go first, then the host. Failures of `ip` are ignored here.
NetworkLab::~NetworkLab() {
    for (const auto& m : m_modules) Ip({"netns", "del", m});
    if (!m_host.empty()) Ip({"netns", "del", m_host});
}

// A permanent neighbour entry lets the host send to address without ARP, using a link-layer
// address set here by hand. It returns whether `ip` succeeded.
bool NetworkLab::AddSilentNeighbour(const std::string& address) {
    return Ip({"-n", m_host, "neigh", "add", address, "lladdr", "02:00:00:00:00:99", "dev", "br0",
               "nud", "permanent"});
}

// The thread's current namespace is kept open so it can be restored. The namespace is entered only
// when both opens succeed, and m_entered records whether it was. setns affects only the calling
// thread, so the object must die on the thread that made it.
InNamespace::InNamespace(const std::string& name) {
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_home >= 0 && target >= 0) m_entered = ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
}

// The thread returns home only if it actually moved.
InNamespace::~InNamespace() {
    if (m_entered) ::setns(m_home, CLONE_NEWNET);
    if (m_home >= 0) ::close(m_home);
}

// Runs tcpdump through `ip netns exec` on the host's br0, writing the capture file. -U and
// --immediate-mode write each packet as it arrives, and -Z root keeps the capture running as root.
std::unique_ptr<Capture> Capture::Start(const NetworkLab& lab, const std::string& file,
                                        const std::string& filter, std::string* whyNot) {
    if (RunProgram({"sh", "-c", "command -v tcpdump"}) != 0) {
        *whyNot = "tcpdump is not installed; scripts/setup.sh installs it";
        return nullptr;
    }
    // tcpdump reports to a file of its own: it must never find its output closed.
    std::string log = file + ".log";
    pid_t pid = Spawn({"ip", "netns", "exec", lab.Host(), "tcpdump", "--immediate-mode", "-i",
                       "br0", "-n", "-U", "-Z", "root", "-w", file, filter},
                      nullptr, log.c_str());
    if (pid < 0) {
        *whyNot = "tcpdump did not start";
        return nullptr;
    }
    // The pid is owned by a Capture before the wait, so every early return below stops tcpdump
    // through the destructor.
    std::unique_ptr<Capture> capture(new Capture());
    capture->m_pid = pid;
    capture->m_log = log;
    // It says when it listens; give it a few seconds on a loaded machine.
    std::string said;
    // The log is re-read every 20 ms for up to 5 s until it contains "listening on".
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (said.find("listening on") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(log);
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (said.find("listening on") == std::string::npos) {
        *whyNot = "tcpdump did not start listening: " + said;
        return nullptr;  // the destructor stops it
    }
    return capture;
}

Capture::~Capture() { Stop(); }

// SIGINT lets tcpdump finish its file. If it has not exited within 3 s, polled every 10 ms, it is
// killed and reaped. Setting m_pid to -1 makes later calls do nothing, and the log file is
// removed.
void Capture::Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGINT);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    std::remove(m_log.c_str());
}

// Reads a pcap file whose 24-byte global header is in native byte order with link type 1 at offset
// 20. Each record has a 16-byte header with its captured length at offset 8. Non-IPv4 or non-UDP
// frames and short headers are skipped. A record running past the end returns false, leaving the
// datagrams read so far in out.
bool ReadCapturedDatagrams(const std::string& file, std::vector<CapturedDatagram>* out) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    if (data.size() < 24 || (u32(0) != 0xa1b2c3d4 && u32(0) != 0xa1b23c4d) || u32(20) != 1)
        return false;  // native byte order, Ethernet
    out->clear();
    size_t at = 24;
    while (at + 16 <= data.size()) {
        size_t length = u32(at + 8);
        at += 16;
        if (at + length > data.size()) return false;
        const uint8_t* f = data.data() + at;
        at += length;
        if (length < 14 + 20 + 8 || f[12] != 0x08 || f[13] != 0x00) continue;
        const uint8_t* ip = f + 14;
        // The header length is counted in 4-byte words, so 0x45 gives 20 bytes.
        size_t ipHeader = size_t(ip[0] & 0x0F) * 4;
        if ((ip[0] >> 4) != 4 || ip[9] != 17 || length < 14 + ipHeader + 8) continue;
        const uint8_t* udp = ip + ipHeader;
        // The UDP length includes the 8-byte header, so 20 gives a 12-byte payload. Bounding the
        // payload by this length rather than the frame's leaves out any bytes after the datagram.
        size_t udpLength = size_t(udp[4] << 8 | udp[5]);
        if (udpLength < 8 || 14 + ipHeader + udpLength > length) continue;
        CapturedDatagram d;
        std::memcpy(d.source, ip + 12, 4);
        std::memcpy(d.destination, ip + 16, 4);
        d.ttl = ip[8];
        d.sourcePort = udp[0] << 8 | udp[1];
        d.destinationPort = udp[2] << 8 | udp[3];
        d.payload.assign(udp + 8, udp + udpLength);
        out->push_back(std::move(d));
    }
    return true;
}

}  // namespace kest::test
