// A small network of our own for the LAN tests, so that no datagram ever leaves the machine:
// one network namespace for the host side (the library), holding a bridge 10.0.0.1/24, and one
// namespace per simulated module host, each joined to the bridge by a virtual Ethernet link.
// Multicast is routed onto the bridge only. Everything is removed again by the destructor, and a
// lab left behind by a test process that died is removed by the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kest::test {

class NetworkLab {
public:
    // Builds the host namespace and one module namespace per address (10.0.0.x). Null, with the
    // reason in *whyNot, when namespaces cannot be made here (not root, no iproute2, ...).
    static std::unique_ptr<NetworkLab> Create(const std::vector<std::string>& moduleAddresses,
                                              std::string* whyNot);
    ~NetworkLab();
    NetworkLab(const NetworkLab&) = delete;
    NetworkLab& operator=(const NetworkLab&) = delete;

    const std::string& Host() const { return m_host; }
    const std::string& Module(size_t i) const { return m_modules.at(i); }

    // Makes `address` on the bridge resolve to a link address nobody has: a connect to it is
    // never answered (no refusal, no error), as with a switched-off module.
    bool AddSilentNeighbour(const std::string& address);

private:
    NetworkLab() = default;
    bool Build(const std::vector<std::string>& moduleAddresses, std::string* whyNot);

    std::string m_host;
    std::vector<std::string> m_modules;
};

// Moves the calling thread into a network namespace until destroyed. Sockets made meanwhile
// belong to that namespace for their whole life.
class InNamespace {
public:
    explicit InNamespace(const std::string& name);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool Entered() const { return m_entered; }

private:
    int m_home = -1;
    bool m_entered = false;
};

// tcpdump on the host namespace's bridge, writing a pcap file, for as long as it lives.
class Capture {
public:
    // Starts it and waits until it listens. Null, with the reason, when tcpdump is missing or
    // does not start.
    static std::unique_ptr<Capture> Start(const NetworkLab& lab, const std::string& file,
                                          const std::string& filter, std::string* whyNot);
    ~Capture();  // stops it
    // Stops it (all packets written); the file is then complete.
    void Stop();

private:
    Capture() = default;
    int m_pid = -1;
    std::string m_log;
};

// One UDP datagram of a pcap file (Ethernet, IPv4).
struct CapturedDatagram {
    uint8_t source[4];
    uint8_t destination[4];
    int sourcePort;
    int destinationPort;
    int ttl;
    std::vector<uint8_t> payload;
};

// The UDP datagrams of a pcap file written by Capture, in order; false when it is not readable.
bool ReadCapturedDatagrams(const std::string& file, std::vector<CapturedDatagram>* out);

// Runs a program with arguments and waits for it: its exit status (-1 when it could not run);
// its output goes to *output when given.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr);

}  // namespace kest::test
