#include "DeviceWait.h"

#include "PortCancel.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kest::lib {

namespace {

WaitResult pollOnce(int fd, short events, int milliseconds) {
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

}  // namespace

WaitResult waitForEvents(int fd, short events, int milliseconds) {
    if (!cancel::watching()) return pollOnce(fd, events, milliseconds);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (cancel::stopRequested()) return WaitResult::Cancelled;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int slice = static_cast<int>(std::clamp<long long>(left, 0, cancel::kSliceMs));
        const WaitResult result = pollOnce(fd, events, slice);
        if (result != WaitResult::TimedOut || left <= cancel::kSliceMs) return result;
    }
}

}  // namespace kest::lib
