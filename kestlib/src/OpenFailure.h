// The record of the last open (kestlib_openFailure): the transports fill it in where they open a
// device or connect, so that a caller learns why without opening anything itself.
#pragma once

#include <string>

namespace kest::lib {

// What went wrong in one open: a KESTLIB_OPEN_* cause and the errno value behind it (0: none).
struct OpenFault {
    int cause = 0;
    int systemError = 0;
};

// The cause an errno value of a failed open or connect stands for.
OpenFault faultOfErrno(int error);

// Replaces the record: `target` is the device path or "address:port"; `waitedMs` the wait of a
// connect that timed out.
void recordOpen(const OpenFault& fault, const std::string& target, unsigned waitedMs = 0);

}  // namespace kest::lib
