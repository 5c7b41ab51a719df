// How a wait on a device or a socket ended; shared by the platform files of every transport.
#pragma once

namespace kest::lib {

enum class WaitResult { Ready, TimedOut, Failed };

}  // namespace kest::lib
