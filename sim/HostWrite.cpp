/*
 * Delivers an answer to the host over a serial descriptor or a socket, in chunks that the caller's
 * function sizes and may pace. A write ends early when stopped, when the host is gone, or when a
 * full buffer lasts past the give-up time. Both functions wait on the wake descriptor as well, so
 * a byte written there while `stop` is set ends any wait at once.
 */
#include "sim/HostWrite.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kest::sim {

bool SleepUnlessStopped(int wakeFd, const std::atomic<bool>& stop, int ms) {
    if (stop) return false;
    pollfd p{wakeFd, POLLIN, 0};
    ::poll(&p, 1, ms);
    return !stop;
}

void WriteToHost(int fd, const std::string& bytes, int wakeFd, const std::atomic<bool>& stop,
                 bool socket, const std::function<std::size_t(std::size_t done)>& nextChunk) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole answer, not each chunk, so a host that reads slowly gets
    // kWriteGiveUpMs in total.
    const auto giveUp = Clock::now() + std::chrono::milliseconds(kWriteGiveUpMs);
    std::size_t done = 0;
    while (done < bytes.size() && !stop) {
        const std::size_t n = nextChunk(done);
        if (n == 0) return;
        const ssize_t w = socket ? ::send(fd, bytes.data() + done, n, MSG_NOSIGNAL)
                                 : ::write(fd, bytes.data() + done, n);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN && Clock::now() < giveUp) {
            // Waits for room on `fd` or a byte on the wake descriptor, at most 20 ms. The loop
            // then checks `stop` and the deadline again.
            pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            ::poll(p, 2, 20);
            continue;
        }
        return;  // host gone (EIO, a closed socket) or not reading: drop the rest
    }
}

}  // namespace kest::sim
