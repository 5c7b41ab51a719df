/*
 * Runs a fake reader on the master side of a pseudo-terminal so that a host under test can open
 * the slave path like a serial port. Start opens the master, switches the slave to raw mode and
 * starts a thread in Serve. Serve polls the master, splits incoming bytes into STX...ETX frames
 * and passes each command text to HandleFrame. HandleFrame records the command and asks the
 * handler for an answer while holding m_mutex; SetHandler, Commands and ClearCommands take the
 * same mutex so the test thread can use them while Serve runs. Stop, also run by the destructor,
 * ends the thread before closing the master.
 */
#include "ScriptedReader.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
}  // namespace

ScriptedReader::ScriptedReader() = default;

ScriptedReader::~ScriptedReader() { Stop(); }

bool ScriptedReader::Start(std::string* error) {
    // Reports the failing step with errno's text, closes a master that was already opened so a
    // failed Start leaves m_master at -1, and yields the false that Start returns.
    auto fail = [&](const char* what) {
        if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) return fail("posix_openpt");
    // The slave name cannot be opened until both grantpt and unlockpt have succeeded.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return fail("grantpt/unlockpt");
    char name[128];
    // m_path is the path that DevicePath hands to tests so they can map a COM port to it.
    if (::ptsname_r(m_master, name, sizeof name) != 0) return fail("ptsname_r");
    m_path = name;

    // Raw line settings from the start, so nothing echoes or translates bytes before the
    // host has set its own.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    // The slave is open only long enough to apply raw settings and is closed again straight away.
    if (slave < 0) return fail("open slave");
    termios tio{};
    // If tcgetattr fails, the terminal keeps its default settings and Start still succeeds.
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::close(slave);

    // The flag is set before the thread exists, so Serve's loop condition already holds when it
    // starts.
    m_running = true;
    m_thread = std::thread(&ScriptedReader::Serve, this);
    return true;
}

void ScriptedReader::Stop() {
    // exchange makes a second Stop, such as the destructor's after an explicit Stop, skip the
    // join. The thread is joined before the master is closed so that Serve never polls a closed
    // descriptor.
    if (m_running.exchange(false) && m_thread.joinable()) m_thread.join();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void ScriptedReader::SetHandler(Handler handler) {
    // HandleFrame calls the handler under this same mutex, so the handler is never swapped during
    // a call.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<std::string> ScriptedReader::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, which the caller can inspect while Serve keeps appending.
    return m_commands;
}

void ScriptedReader::ClearCommands() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.clear();
}

// Example: Frame("A") is STX, 'A', ETX followed by the check byte 0x02^0x03^0x41 = 0x40.
std::string ScriptedReader::Frame(const std::string& data) {
    std::string frame(1, kStx);
    frame += data;
    frame += kEtx;
    char bcc = kStx ^ kEtx;
    for (char c : data) bcc ^= c;
    frame += bcc;
    return frame;
}

std::string ScriptedReader::Ack(const std::string& data) {
    // The check byte covers everything from the first control byte, the ACK included.
    std::string frame = std::string(1, kAck) + Frame(data);
    // Example: Ack("A") ends in 0x40^0x06 = 0x46.
    frame.back() = static_cast<char>(frame.back() ^ kAck);
    return frame;
}

void ScriptedReader::HandleFrame(const std::string& command) {
    std::optional<std::string> answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(command);
        // The handler runs with m_mutex held, so it must not call SetHandler, Commands or
        // ClearCommands on this reader, because std::mutex is not recursive.
        if (m_handler) answer = m_handler(command);
    }
    // With no answer the host gets silence, but the command has still been recorded.
    if (!answer) return;
    std::size_t done = 0;
    // Loops over partial writes. Checking m_running lets Stop end a write that cannot make
    // progress.
    while (done < answer->size() && m_running) {
        // EAGAIN and EINTR are retried; any other error abandons the rest of the answer.
        const ssize_t n = ::write(m_master, answer->data() + done, answer->size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

void ScriptedReader::Serve() {
    // Frame parser: wait for STX, collect to ETX, then take the check byte.
    enum class State { Idle, Data, Check } state = State::Idle;
    std::string command;
    while (m_running) {
        pollfd pfd{m_master, POLLIN, 0};
        // The 20 ms timeout bounds how long Stop waits for the thread to notice that m_running is
        // false.
        const int ready = ::poll(&pfd, 1, 20);
        if (ready <= 0) continue;
        if (pfd.revents & (POLLHUP | POLLERR)) {
            // No host has the terminal open right now (between close and reopen).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Skips the read when the hangup or error came without pending input.
            if (!(pfd.revents & POLLIN)) continue;
        }
        char bytes[256];
        const ssize_t n = ::read(m_master, bytes, sizeof bytes);
        // Errors and end of file are retried after a short pause rather than in a tight loop.
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // The parser state outlives each read, so a frame split across several reads is still
        // assembled.
        for (ssize_t i = 0; i < n; ++i) {
            const char c = bytes[i];
            switch (state) {
                case State::Idle:
                    if (c == kStx) {
                        command.clear();
                        state = State::Data;
                    }
                    break;
                case State::Data:
                    if (c == kEtx)
                        state = State::Check;
                    else
                        command += c;
                    break;
                // The byte after ETX is consumed as the check byte without being compared; the
                // command is dispatched whatever its value.
                case State::Check:
                    state = State::Idle;
                    // The answer is written from this thread, so no further input is read until it
                    // has gone out.
                    HandleFrame(command);
                    break;
            }
        }
    }
}
