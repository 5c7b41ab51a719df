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

// The device COM n opens, resolved as the library resolves it (a variable, the ports file,
// a number given to a USB serial device, else /dev/ttyS<n-1>).
std::string ComDevicePath(unsigned comNumber);

// The COM number that opens `device` (a device path, or a link to one); when none does, the
// lowest number nothing holds is mapped to it for this process (KESTLIB_COM<n>). 0 when every
// number is taken.
unsigned ComNumberForDevice(const std::string& device);

// Why `path` does not open as a serial port: "no such device", "in use by another program",
// "not a serial device", the system's text, or for a device this user may not open
// PermissionHint(path). Empty when it opens here.
std::string SerialOpenProblem(const std::string& path);

// Why this user may not open `path`, and the remedy where there is one: "permission denied on
// /dev/ttyUSB0: add your user to the group 'dialout' and log in again" when the device's group
// (not root's) may read and write it; else what stands in the way, such as "permission denied
// on /dev/ttyS0: only root may open it (mode 0600 root:root)".
std::string PermissionHint(const std::string& path);
// Whether SerialOpenProblem's text says the device may not be opened by this user.
bool IsPermissionProblem(const std::string& problem);

// Why a TCP connection to `address` (dotted IPv4) at `port` fails within `limitMs`:
// "connection refused", "host unreachable", "no connection within 2.0 s", ... Empty when it
// connects.
std::string ConnectProblem(const std::string& address, int port, unsigned limitMs);

// "6.0 s" for 6000 ms: a wait as the messages name it.
std::string SecondsText(unsigned milliseconds);

}  // namespace kest::reader
