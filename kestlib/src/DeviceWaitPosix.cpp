#include "DeviceWait.h"

#include <poll.h>

#include <cerrno>

namespace kest::lib {

WaitResult waitForEvents(int fd, short events, int milliseconds) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, milliseconds);
    } while (n < 0 && errno == EINTR);  // the caller's loop recomputes the remaining time
    if (n == 0) return WaitResult::TimedOut;
    if (n < 0 || (p.revents & POLLNVAL)) return WaitResult::Failed;
    // A hang-up, a closed connection or an error is "ready": the read or write after it
    // reports the failure, and data still queued before a hang-up is read first.
    return WaitResult::Ready;
}

}  // namespace kest::lib
