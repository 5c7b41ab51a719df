// How a wait on a device or a socket ended; shared by the platform files of every transport.
#pragma once

namespace kest::lib {

// Cancelled comes only to a wait inside a watched call (see PortCancel.h).
enum class WaitResult { Ready, TimedOut, Failed, Cancelled };

// Waits up to `milliseconds` for the poll events on a POSIX descriptor. Inside a watched call the
// wait goes in slices of at most cancel::kSliceMs and ends early, Cancelled, on a cancel.
WaitResult waitForEvents(int fd, short events, int milliseconds);

}  // namespace kest::lib
