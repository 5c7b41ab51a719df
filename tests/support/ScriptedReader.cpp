/*
 * Plays the reader's side of a pseudo-terminal. The constructor opens both ends, the step builders
 * fill m_steps, and Start() launches one thread that either walks the steps (RunScript) or, when
 * there are none, parses STX/ETX frames and passes each to the handler (Serve, HandleFrame). Both
 * thread bodies loop only while m_running holds, polling in short slices, so Stop() and Finish()
 * end them by clearing the flag and joining. m_failures is filled by the thread and by Start(),
 * and is returned only after the join. Frame() and Ack() build the exact bytes a test sends or
 * compares against.
 */
#include "tests/support/ScriptedReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tests/support/Bytes.h"

namespace kest::test {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr int kExpectLimitMs = 5000;  // generous: the suite runs on a loaded machine
constexpr int kPollSliceMs = 20;      // how soon a running thread notices Stop()

using Clock = std::chrono::steady_clock;

}  // namespace

// The first failing call is named with errno in m_openError and the master is closed again, so
// m_master < 0 marks the object as unusable; m_path is set only on full success.
ScriptedReader::ScriptedReader() {
    const char* failed = nullptr;
    char name[128];
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        failed = "posix_openpt";
    else if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        failed = "grantpt/unlockpt";
    else if (::ptsname_r(m_master, name, sizeof name) != 0)
        failed = "ptsname_r";
    else if ((m_terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
        failed = "open terminal side";
    if (failed != nullptr) {
        m_openError = std::string(failed) + ": " + std::strerror(errno);
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
        return;
    }
    m_path = name;
}

// Joining first means no descriptor is closed while the thread still uses it; after Vanish both
// are already -1 and are skipped.
ScriptedReader::~ScriptedReader() {
    Stop();
    if (m_master >= 0) ::close(m_master);
    if (m_terminal >= 0) ::close(m_terminal);
}

ScriptedReader& ScriptedReader::Expect(const std::string& bytes) {
    m_steps.push_back({Step::Expect, bytes, 0});
    return *this;
}

ScriptedReader& ScriptedReader::Send(const std::string& bytes) {
    m_steps.push_back({Step::Send, bytes, 0});
    return *this;
}

ScriptedReader& ScriptedReader::Pause(int milliseconds) {
    m_steps.push_back({Step::Pause, {}, milliseconds});
    return *this;
}

ScriptedReader& ScriptedReader::Vanish() {
    m_steps.push_back({Step::Vanish, {}, 0});
    return *this;
}

void ScriptedReader::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<std::string> ScriptedReader::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void ScriptedReader::ClearCommands() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.clear();
}

kest::Status ScriptedReader::Start() {
    // The refusal also goes into m_failures, so Finish() reports a start that never happened.
    auto refuse = [&](const std::string& why) -> kest::Status {
        m_failures.push_back(why);
        return kest::Failure(why);
    };
    if (m_master < 0) return refuse(m_openError.empty() ? "no terminal" : m_openError);
    // Once Finish() or Stop() has joined the thread, it is no longer joinable and Start() may run
    // again.
    if (m_thread.joinable()) return refuse("already started");
    m_running = true;
    if (m_steps.empty())
        m_thread = std::thread(&ScriptedReader::Serve, this);
    else
        m_thread = std::thread(&ScriptedReader::RunScript, this);
    return {};
}

std::vector<std::string> ScriptedReader::Finish() {
    // A script keeps the flag set, so the join waits for the script to end or for an Expect to
    // time out; Serve only ends when the flag drops.
    if (m_steps.empty()) m_running = false;  // a handler serves until told to end
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
    return m_failures;
}

void ScriptedReader::Stop() {
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
}

std::string ScriptedReader::Frame(const std::string& data) {
    std::string frame(1, kStx);
    frame += data;
    frame += kEtx;
    // The check byte is the XOR of STX, every data byte and ETX; for "ID" that is
    // 0x02^0x49^0x44^0x03 = 0x0C.
    char bcc = kStx ^ kEtx;
    for (char c : data) bcc ^= c;
    frame += bcc;
    return frame;
}

std::string ScriptedReader::Ack(const std::string& data) {
    // The check byte covers everything from the first control byte, the ACK included.
    std::string frame = std::string(1, kAck) + Frame(data);
    // XOR-ing the ACK into the last byte extends the check to it: for "ID", 0x0C^0x06 = 0x0A.
    frame.back() = static_cast<char>(frame.back() ^ kAck);
    return frame;
}

std::string ScriptedReader::Nak() { return std::string(1, kNak); }

bool ScriptedReader::ReadExactly(std::size_t count, std::string& out) {
    // One deadline covers the whole call, not each read; a false return leaves the partial bytes
    // in `out` for the failure text.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kExpectLimitMs);
    while (out.size() < count && m_running) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        char buffer[4096];
        // Asking for no more than is still missing leaves the bytes for the next Expect in the
        // terminal.
        const std::size_t want = std::min(sizeof buffer, count - out.size());
        const ssize_t got = ::read(m_master, buffer, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out.size() == count;
}

bool ScriptedReader::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    // Partial writes continue from `done`; EAGAIN and EINTR retry at once, and a cleared flag
    // returns false with bytes unsent.
    while (done < bytes.size() && m_running) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return done == bytes.size();
}

void ScriptedReader::RunScript() {
    // A cleared m_running ends the loop quietly, which is why Stop() reports nothing for an
    // unfinished script.
    for (std::size_t i = 0; i < m_steps.size() && m_running; ++i) {
        const Step& step = m_steps[i];
        const std::string where = "step " + std::to_string(i) + ": ";
        // After a Vanish step, any later step except Pause fails at once.
        if (m_master < 0 && step.kind != Step::Pause) {
            m_failures.push_back(where + "the reader has vanished");
            return;
        }
        switch (step.kind) {
            case Step::Expect: {
                std::string got;
                if (!ReadExactly(step.bytes.size(), got)) {
                    m_failures.push_back(where + "expected " + Hex(step.bytes) +
                                         ", received only " + Hex(got));
                    return;
                }
                // A mismatch is recorded but the script goes on, since the right number of bytes
                // did arrive; a short read returns instead.
                if (got != step.bytes)
                    m_failures.push_back(where + "expected " + Hex(step.bytes) + ", received " +
                                         Hex(got));
                break;
            }
            case Step::Send:
                if (!WriteAll(step.bytes)) {
                    m_failures.push_back(where + "write failed");
                    return;
                }
                break;
            case Step::Pause: {
                const auto end = Clock::now() + std::chrono::milliseconds(step.milliseconds);
                // Sleeping in slices of at most 5 ms lets Stop() cut a long pause short.
                while (m_running && Clock::now() < end)
                    std::this_thread::sleep_for(std::min<Clock::duration>(
                        end - Clock::now(), std::chrono::milliseconds(5)));
                break;
            }
            case Step::Vanish:
                ::close(m_master);
                m_master = -1;
                // The terminal side goes too, as with an unplugged adapter.
                ::close(m_terminal);
                m_terminal = -1;
                break;
        }
    }
}

void ScriptedReader::HandleFrame(const std::string& command) {
    std::optional<std::string> answer;
    {
        // The handler runs under the lock, so SetHandler() and Commands() wait for it; the write
        // happens after the lock is released.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(command);
        if (m_handler) answer = m_handler(command);
    }
    if (answer) WriteAll(*answer);
}

void ScriptedReader::Serve() {
    // Frame parser: wait for STX, collect to ETX, then take the check byte.
    enum class State { Idle, Data, Check } state = State::Idle;
    std::string command;
    while (m_running) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, kPollSliceMs) <= 0) continue;
        char bytes[256];
        const ssize_t n = ::read(m_master, bytes, sizeof bytes);
        // A failed or empty read sleeps briefly instead of spinning on a descriptor that keeps
        // reporting ready.
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = bytes[i];
            switch (state) {
                // Any byte before STX is ignored as noise.
                case State::Idle:
                    if (c == kStx) {
                        command.clear();
                        state = State::Data;
                    }
                    break;
                case State::Data:
                    // An STX inside the data is kept as data; only ETX ends it.
                    if (c == kEtx)
                        state = State::Check;
                    else
                        command += c;
                    break;
                case State::Check:
                    // The check byte is consumed but never compared with the frame's own XOR.
                    state = State::Idle;
                    HandleFrame(command);
                    break;
            }
        }
    }
}

}  // namespace kest::test
