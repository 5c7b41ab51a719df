// Why a port did not open, in the words a person needs: the library's openPort says only that it
// did not (KESTLIB_OPEN_FAILED), while a person needs to know whether the device is missing,
// locked away from them, held by another program, or whether the network refused. The library
// records the cause of its last failed open (KestLibPorts.h); this turns it into a message.
#pragma once

#include <optional>
#include <string>

namespace kest::reader {

// What the library's openPort uses for a network module: its data port unless one is set, and
// the longest wait for the connection.
inline constexpr int kLanDataPort = 2101;
inline constexpr unsigned kLanConnectLimitMs = 2000;

// The device COM n opens, as the library resolves it (a variable, the ports file, a number given
// to a USB serial device, else /dev/ttyS<n-1>).
std::string ComDevicePath(unsigned comNumber);

// The COM number that opens `device` (a device path, or a link to one); when none does, the
// lowest number nothing holds is mapped to it for this process (KESTLIB_COM<n>). 0 when every
// number is taken.
unsigned ComNumberForDevice(const std::string& device);

// Why an open failed.
struct OpenProblem {
    // "no such device", "in use by another program", "not a serial device",
    // "connection refused", "host unreachable", "no connection within 2.0 s", the system's text,
    // or for a device this user may not open PermissionHint(device).
    std::string text;
    // The device is there but this user may not open it: the text names the device itself.
    bool permission = false;
};

// Why the library's last open failed. None when it recorded no cause: the last open succeeded,
// or the library refused the port for a reason of its own, which its status text gives. (An
// absent cause is an ordinary answer, not an error: hence optional.)
std::optional<OpenProblem> LastOpenProblem();

// Why this user may not open `path`, and the remedy where there is one: "permission denied on
// /dev/ttyUSB0: add your user to the group 'dialout' and log in again" when the device's group
// (not root's) may read and write it; else what stands in the way, such as "permission denied
// on /dev/ttyS0: only root may open it (mode 0600 root:root)". Looks at the device's owner and
// mode; does not open it.
std::string PermissionHint(const std::string& path);

// "6.0 s" for 6000 ms: a wait as the messages name it.
std::string SecondsText(unsigned milliseconds);

}  // namespace kest::reader
