// How a wait on a device or a socket ended; shared by the platform files of every transport.
#pragma once

namespace kest::lib {

enum class WaitResult { Ready, TimedOut, Failed };

// Waits up to `milliseconds` for the poll events on a POSIX descriptor.
WaitResult waitForEvents(int fd, short events, int milliseconds);

}  // namespace kest::lib
