/*
 * Runs SimCore behind a pseudo-terminal on a background thread. Start opens the Pty and a
 * non-blocking wake-up pipe, then Serve loops: it moves the tag's clock by real elapsed time times
 * options.speed, polls the master and the pipe, feeds host bytes to the core, waits the reported
 * work time, and writes the answer paced to options.bitRate. Stop sets the stop flag and writes to
 * the pipe so that a pending poll or sleep returns, then joins the thread and closes everything.
 * The mutex mu guards the core and the served count, which the thread and the public accessors
 * share.
 */
#include "sim/Simulator.h"

#include "sim/HostWrite.h"
#include "sim/Pty.h"
#include "sim/SimCore.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <fcntl.h>

namespace kest::sim {

namespace {

using Clock = std::chrono::steady_clock;

// How long to wait before looking again while no host has the terminal
// open: short enough to answer a reopened port at once, long enough not to spin.
constexpr int kNoHostBackoffMs = 10;

}  // namespace

struct Simulator::Impl {
    explicit Impl(const Options& o) : options(o), core(o) {}

    Options options;
    mutable std::mutex mu;
    SimCore core;
    Pty pty;
    std::thread thread;
    std::atomic<bool> stop{false};
    // Read and written only by Start and Stop, never by the serving thread.
    bool running = false;
    // The read end is polled by Serve and by the sleeps; Stop writes one byte to the write end.
    int wake[2] = {-1, -1};
    // Frames answered, both by Serve and by FeedHostBytes; always updated under mu.
    uint64_t served = 0;

    void Serve();
    // Waits up to ms milliseconds; false when Stop() interrupted the wait.
    bool Sleep(int ms);
    void Send(const std::string& bytes);
};

bool Simulator::Impl::Sleep(int ms) { return SleepUnlessStopped(wake[0], stop, ms); }

void Simulator::Impl::Send(const std::string& bytes) {
    // Paced output goes out in slices of about 5 ms of line time.
    std::size_t slice = bytes.size();
    // Ten bits per byte and 200 slices per second: at 115200 bit/s a slice is 11520 / 200 = 57
    // bytes.
    if (options.bitRate > 0) slice = std::max<std::size_t>(1, options.bitRate / 10 / 200);
    const auto begin = Clock::now();
    WriteToHost(pty.Master(), bytes, wake[0], stop, false, [&](std::size_t done) -> std::size_t {
        const std::size_t n = std::min(slice, bytes.size() - done);
        if (options.bitRate > 0) {
            // A slice reaches the host only once its last bit is on the line.
            const auto due = begin + std::chrono::microseconds(static_cast<int64_t>(done + n) * 10 *
                                                               1000000 / options.bitRate);
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            // When Stop cuts the wait short, the callback returns 0 instead of a slice.
            if (wait > 0 && !Sleep(static_cast<int>(wait))) return 0;
        }
        return n;
    });
}

void Simulator::Impl::Serve() {
    const int fd = pty.Master();
    auto last = Clock::now();
    // At speed 0.5, each second of real time adds 0.5 s here, so the tag advances one whole second
    // every two real seconds.
    double carry = 0;  // simulated seconds not yet applied
    char buf[4096];
    while (!stop) {
        if (options.speed > 0) {
            auto now = Clock::now();
            carry += std::chrono::duration<double>(now - last).count() * options.speed;
            last = now;
            auto whole = static_cast<int64_t>(std::floor(carry));
            if (whole > 0) {
                std::lock_guard<std::mutex> lock(mu);
                core.GetTag().AdvanceBy(whole);
                carry -= static_cast<double>(whole);
            }
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // The shorter timeout while the clock runs lets the clock move in small steps even when
        // the host is silent.
        int ready = ::poll(p, 2, options.speed > 0 ? 50 : 500);
        if (stop) break;
        if (ready <= 0) continue;
        if (p[1].revents) {
            char drain[64];
            // The pipe is non-blocking, so this loop ends once it is empty instead of blocking.
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
            continue;
        }
        // POLLHUP and POLLERR fall through to read so that a departed host is detected by its EIO
        // or end of file.
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            std::string out;
            unsigned workMs = 0;
            {
                std::lock_guard<std::mutex> lock(mu);
                uint64_t before = core.FramesServed();
                // The lock is released before the work wait and the send, so control calls are not
                // held up while output is paced.
                out = core.Feed(std::string(buf, static_cast<size_t>(n)), &workMs);
                served += core.FramesServed() - before;
            }
            // A wait cut short by Stop ends the loop, and the pending answer is not sent.
            if (workMs > 0 && !Sleep(static_cast<int>(workMs))) break;
            if (!out.empty()) Send(out);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // EIO (or end of file): no host holds the terminal open right now,
        // e.g. between a time-out and the reopen. Forget any half frame and
        // look again shortly.
        {
            std::lock_guard<std::mutex> lock(mu);
            core.ResetLink();
        }
        Sleep(kNoHostBackoffMs);
    }
}

Simulator::Simulator(Options options) : m_impl(new Impl(options)) {}

Simulator::~Simulator() { Stop(); }

Status Simulator::Start() {
    // A second Start while running would open a second terminal and thread over the first, so it
    // is refused.
    if (m_impl->running) return Failure("the simulator already runs");
    if (Status opened = m_impl->pty.Open(); !opened) return opened;
    if (::pipe2(m_impl->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_impl->pty.Close();
        return Failure("cannot create the wake-up pipe");
    }
    m_impl->stop = false;
    m_impl->running = true;
    // The thread uses this, so the Simulator must outlive it; the destructor's Stop joins it
    // first.
    m_impl->thread = std::thread([this] { m_impl->Serve(); });
    return {};
}

void Simulator::Stop() {
    if (!m_impl->running) return;
    m_impl->stop = true;
    char c = 1;
    // The result is ignored: even if the byte cannot be written, the stop flag ends the loop at
    // the next poll timeout, at most 500 ms later.
    [[maybe_unused]] ssize_t ignored = ::write(m_impl->wake[1], &c, 1);
    // Joined before the pipe and the terminal are closed, so Serve never polls or reads a closed
    // descriptor.
    if (m_impl->thread.joinable()) m_impl->thread.join();
    ::close(m_impl->wake[0]);
    ::close(m_impl->wake[1]);
    m_impl->wake[0] = m_impl->wake[1] = -1;
    m_impl->pty.Close();
    m_impl->running = false;
}

bool Simulator::IsRunning() const { return m_impl->running; }

std::string Simulator::DevicePath() const { return m_impl->pty.SlavePath(); }

std::string Simulator::Control(const std::string& command) {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->core.Control(command);
}

uint32_t Simulator::ReadBlock(unsigned block) const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->core.GetTag().Read(block);
}

void Simulator::WriteBlock(unsigned block, uint32_t word) {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    m_impl->core.GetTag().Poke(block, word);
}

std::array<uint32_t, 256> Simulator::Memory() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->core.GetTag().Memory();
}

int64_t Simulator::NowSeconds() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->core.GetTag().Now();
}

void Simulator::AdvanceSeconds(int64_t seconds) {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    // Zero and negative amounts are ignored, so this call only moves the clock forward.
    if (seconds > 0) m_impl->core.GetTag().AdvanceBy(seconds);
}

std::vector<std::string> Simulator::CommandLog() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    const auto& log = m_impl->core.CommandLog();
    return std::vector<std::string>(log.begin(), log.end());
}

void Simulator::ClearCommandLog() {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    m_impl->core.ClearCommandLog();
}

uint64_t Simulator::FramesServed() const {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    return m_impl->served;
}

std::string Simulator::FeedHostBytes(const std::string& bytes, unsigned* workMs) {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    uint64_t before = m_impl->core.FramesServed();
    std::string out = m_impl->core.Feed(bytes, workMs);
    m_impl->served += m_impl->core.FramesServed() - before;
    return out;
}

SimCore& Simulator::Core() { return m_impl->core; }

}  // namespace kest::sim
