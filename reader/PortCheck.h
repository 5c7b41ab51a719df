// Why a port did not open: the library says only that it did not (KESTLIB_OPEN_FAILED), while a
// person needs to know whether the device is missing, locked away from them, held by another
// program, or whether the network refused. These look again, the way the library opens.
#pragma once

#include <string>

namespace kest::reader {

// What the library's openPort uses for a network module: its data port unless one is set, and
// the longest wait for the connection.
inline constexpr int kLanDataPort = 2101;
inline constexpr unsigned kLanConnectLimitMs = 2000;

// The device COM n opens, as the library maps it: KESTLIB_COM<n> when set and not empty, else
// /dev/ttyS<n-1>.
std::string ComDevicePath(unsigned comNumber);

// Why `path` does not open as a serial port: "no such device", "permission denied", "in use by
// another program", "not a serial device", or the system's text. Empty when it opens here.
std::string SerialOpenProblem(const std::string& path);

// Why a TCP connection to `address` (dotted IPv4) at `port` fails within `limitMs`:
// "connection refused", "host unreachable", "no connection within 2.0 s", ... Empty when it
// connects.
std::string ConnectProblem(const std::string& address, int port, unsigned limitMs);

// "6.0 s" for 6000 ms: a wait as the messages name it.
std::string SecondsText(unsigned milliseconds);

}  // namespace kest::reader
