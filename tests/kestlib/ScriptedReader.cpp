/*
 * Drives the far end of a pseudo-terminal as a scripted peer. The constructor opens and unlocks
 * the master and also opens the terminal side. expect, send, pause and vanish only record steps.
 * start runs them in order on one thread, and finish joins that thread and hands back the
 * mismatches it recorded. readExactly is the only place bytes are read, bounded by a deadline per
 * expect step. ComMapping, bytes, hex and frame are small helpers: an environment variable held
 * for an object's lifetime, and byte strings for scripts and failure messages.
 */
#include "ScriptedReader.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace kest::test {

namespace {
// The limit covers one whole expect step, across all of its reads, not each read on its own.
constexpr int kExpectLimitMs = 5000;  // generous: the suite runs on a loaded machine
}

ScriptedReader::ScriptedReader() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The terminal side cannot be opened until grantpt and unlockpt succeed, so any failure throws
    // before a half-made reader exists.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pts name");
    path_ = name;
    // Holding this descriptor keeps the terminal side in existence while the library closes and
    // reopens its own descriptor on the device.
    terminalFd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminalFd_ < 0) throw std::runtime_error("cannot open " + path_);
}

ScriptedReader::~ScriptedReader() {
    // The thread is joined before the descriptors close, so run never works on a closed or reused
    // descriptor.
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    if (terminalFd_ >= 0) ::close(terminalFd_);
}

// The builders only append to steps_ and return *this for chaining. All steps must be added before
// start, because the thread reads steps_ without a lock.
ScriptedReader& ScriptedReader::expect(const std::string& b) {
    steps_.push_back({Step::Expect, b, 0});
    return *this;
}
ScriptedReader& ScriptedReader::send(const std::string& b) {
    steps_.push_back({Step::Send, b, 0});
    return *this;
}
ScriptedReader& ScriptedReader::pause(int ms) {
    steps_.push_back({Step::Pause, {}, ms});
    return *this;
}
ScriptedReader& ScriptedReader::vanish() {
    steps_.push_back({Step::Vanish, {}, 0});
    return *this;
}

void ScriptedReader::start() {
    thread_ = std::thread([this] { run(); });
}

// failures_ is read only after the join, so no lock is needed. If start was never called, the
// thread is not joinable and the list comes back empty.
std::vector<std::string> ScriptedReader::finish() {
    if (thread_.joinable()) thread_.join();
    return failures_;
}

// Returns true only once count bytes are in out. A deadline, a poll time-out, end of file or a
// read error returns false, and out keeps the partial bytes so the caller can report them.
bool ScriptedReader::readExactly(std::size_t count, std::string& out) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExpectLimitMs);
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd p{master_, POLLIN, 0};
        // poll waits only for the time left, so the whole step stays within kExpectLimitMs, even
        // across EINTR retries that recompute it.
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buf[4096];
        // At most the missing count is read, so bytes meant for a later step stay in the terminal.
        // For example, expecting 7 bytes with 4 already read gives want = min(4096, 3) = 3.
        std::size_t want = std::min(sizeof buf, count - out.size());
        ssize_t got = ::read(master_, buf, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

void ScriptedReader::run() {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        switch (s.kind) {
            case Step::Expect: {
                std::string got;
                // A short read stops the script, since every later step would be out of step with
                // the line. A wrong byte of the right length is recorded at 292 and the script
                // goes on.
                if (!readExactly(s.bytes.size(), got)) {
                    failures_.push_back("step " + std::to_string(i) + ": expected " + hex(s.bytes) +
                                        ", received only " + hex(got));
                    return;
                }
                if (got != s.bytes)
                    failures_.push_back("step " + std::to_string(i) + ": expected " + hex(s.bytes) +
                                        ", received " + hex(got));
                break;
            }
            case Step::Send: {
                std::size_t done = 0;
                while (done < s.bytes.size()) {
                    // write may take fewer bytes than offered, so the loop resends from done until
                    // every byte is written.
                    ssize_t n = ::write(master_, s.bytes.data() + done, s.bytes.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        failures_.push_back("step " + std::to_string(i) + ": write failed");
                        return;
                    }
                    done += static_cast<std::size_t>(n);
                }
                break;
            }
            case Step::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(s.milliseconds));
                break;
            case Step::Vanish:
                ::close(master_);
                // Setting -1 keeps the destructor from closing these descriptors a second time.
                master_ = -1;
                // The terminal side goes too, as with an unplugged adapter.
                ::close(terminalFd_);
                terminalFd_ = -1;
                break;
        }
    }
}

// The variable is named from the number, so 7 gives KESTLIB_COM7. setenv with overwrite 1 replaces
// any value that was already there.
ComMapping::ComMapping(int number, const std::string& path)
    : variable_("KESTLIB_COM" + std::to_string(number)) {
    ::setenv(variable_.c_str(), path.c_str(), 1);
}

// The variable is removed, not restored, so a value set before construction is lost.
ComMapping::~ComMapping() { ::unsetenv(variable_.c_str()); }

// Each int is cut to a char, so {0x02, 0xFF} gives two bytes and a 0x00 entry stays in the string.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

std::string hex(const std::string& b) {
    std::string s;
    char part[4];
    for (unsigned char c : b) {
        // "%02X " writes three characters plus the terminator, which fits part[4]. The last space
        // is dropped below, so "\x02O" gives "[02 4F]" and empty input gives "[]".
        std::snprintf(part, sizeof part, "%02X ", c);
        s += part;
    }
    if (!s.empty()) s.pop_back();
    return "[" + s + "]";
}

// Builds STX, the command, ETX and a check byte that XORs STX, every command byte and ETX. For
// "OK" this is 0x02 ^ 0x4F ^ 0x4B ^ 0x03 = 0x05.
std::string frame(const std::string& command) {
    std::string f(1, '\x02');
    unsigned char bcc = 0x02;
    for (unsigned char c : command) bcc ^= c;
    bcc ^= 0x03;
    f += command;
    f += '\x03';
    f += static_cast<char>(bcc);
    return f;
}

}  // namespace kest::test
