// The simulated reader's network module: a TCP data port bridged to the reader's serial line, a
// text command port that takes the module's "set serial" and "set tcpserial" lines, and an ADDP
// responder on its UDP port and the ADDP group. Served from a background thread.
//
//   kest::sim::Simulator sim;
//   kest::sim::NetOptions net;
//   net.dataPort = 0;                 // any free port: tests need no privileges
//   net.commandPort = 0;
//   kest::sim::NetModule module(sim, net);
//   ASSERT_TRUE(module.Start());     // sockets are made in the calling thread's network namespace
//   ... connect to 127.0.0.1:module.DataPort() ...
//
// The data port takes one host at a time; a second connection is closed at once. The bytes of the
// host go to the reader exactly as those of the terminal do (faults, processing times and the
// command log included), and the reader's answer goes back on the connection.
#pragma once

#include "base/Expected.h"

#include "sim/AddpModule.h"

#include <memory>
#include <string>
#include <vector>

namespace kest::sim {

class Simulator;

struct NetOptions {
    std::string address = "127.0.0.1";  // where the TCP ports listen and the group is joined
    int dataPort = 2101;                // 0: any free port
    int commandPort = 23;               // 0: any free port
    bool addp = false;                  // answer ADDP
    int addpPort = 2362;
    AddpSettings module;  // MAC address, password, reboot time; its address follows `address`
};

// Parses "02:4b:53:00:00:01" (colons or dots, hexadecimal); false for anything else.
bool ParseMac(const std::string& text, Mac* out);

// The module's control commands, as "help" lists them.
inline constexpr const char* kNetCommands =
    "net status | net refuse on|off | net silent on|off | net drop";

class NetModule {
public:
    NetModule(Simulator& simulator, NetOptions options);
    ~NetModule();  // stops the thread if it runs
    NetModule(const NetModule&) = delete;
    NetModule& operator=(const NetModule&) = delete;

    // Opens the ports (in the calling thread's network namespace) and starts serving, or says
    // why not (a port cannot be opened, or it already runs).
    Status Start();
    void Stop();  // closes every socket; safe to call twice

    int DataPort() const;     // the port bound, also when 0 was asked for
    int CommandPort() const;  // the port bound

    // One control command: "net status", "net refuse on|off", "net silent on|off", "net drop"
    // (close the data connection, as a module that drops it), "net help". Answers begin with
    // "ok" or "error:".
    std::string Control(const std::string& command);

    // The lines received on the command port, oldest first (the last 1000), without line ends.
    std::vector<std::string> CommandLines() const;
    // The ADDP datagrams received, oldest first (the last 1000).
    std::vector<Bytes> AddpReceived() const;
    // The module's network settings as ADDP shows them.
    AddpSettings Settings() const;
    // The serial rate set by "set serial baudrate=".
    unsigned SerialRate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kest::sim
