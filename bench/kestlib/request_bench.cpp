// One request answered by a 64-block read (530 characters) from a peer that answers at once, on
// a pseudo-terminal: through KestLib, and through a minimal hand-written poll/read loop.
#include <kestlib/KestLib.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::string frame(const std::string& data) {
    std::string f(1, '\x02');
    unsigned char bcc = 0x02 ^ 0x03;
    for (unsigned char c : data) bcc ^= c;
    f += data;
    f += '\x03';
    f += static_cast<char>(bcc);
    return f;
}

const std::string kCommand = "4C12003Fn";

std::string blockReadAnswer() {
    std::string answer = "A";
    while (answer.size() < 530) answer += "00112233";
    answer.resize(530);
    return answer;
}

// A reader on the master side of a pty that answers every complete frame at once.
class InstantReader {
public:
    InstantReader() : answer_(frame(blockReadAnswer())) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pty");
        char name[128];
        ::ptsname_r(master_, name, sizeof name);
        path_ = name;
        keepAlive_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~InstantReader() {
        stop_ = true;
        thread_.join();
        ::close(keepAlive_);
        ::close(master_);
    }
    const std::string& path() const { return path_; }

private:
    void run() {
        std::string pending;
        char buf[2048];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            pending.append(buf, static_cast<std::size_t>(n));
            // A frame is complete with the byte after its ETX.
            for (;;) {
                std::size_t etx = pending.find('\x03');
                if (etx == std::string::npos || etx + 1 >= pending.size()) break;
                pending.erase(0, etx + 2);
                std::size_t done = 0;
                while (done < answer_.size()) {
                    ssize_t w = ::write(master_, answer_.data() + done, answer_.size() - done);
                    if (w > 0)
                        done += static_cast<std::size_t>(w);
                    else if (errno != EINTR && errno != EAGAIN)
                        break;
                }
            }
        }
    }

    std::string answer_;
    std::string path_;
    int master_ = -1;
    int keepAlive_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The library's side: COM42 mapped to its own instantly answering reader.
class KestLibSide {
public:
    KestLibSide() {
        ::setenv("KESTLIB_COM42", reader_.path().c_str(), 1);
        ok_ = openPort("COM42") == 0 && setBaud("COM42", 230400) == 0;
    }
    ~KestLibSide() {
        closePort("COM42");
        ::unsetenv("KESTLIB_COM42");
    }
    bool ok() const { return ok_; }
    bool exchange(char* buffer, int capacity) {
        int length = capacity;
        int status =
            request("COM42", kCommand.data(), static_cast<int>(kCommand.size()), buffer, &length);
        return status == 0 && length == 530;
    }

private:
    InstantReader reader_;
    bool ok_ = false;
};

// The least a program must do for the same exchange: write the frame, then poll and read until
// the frame's check byte is in, and strip the frame.
class MinimalSide {
public:
    MinimalSide() : request_(frame(kCommand)) {
        fd_ = ::open(reader_.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B230400);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~MinimalSide() { ::close(fd_); }
    bool ok() const { return fd_ >= 0; }
    bool exchange(char* buffer, int) {
        if (::write(fd_, request_.data(), request_.size()) != static_cast<ssize_t>(request_.size()))
            return false;
        std::size_t have = 0;
        std::size_t etx = 0;
        while (etx == 0 || have <= etx + 1) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            ssize_t n = ::read(fd_, received_ + have, sizeof received_ - have);
            if (n <= 0) continue;
            for (std::size_t i = have; i < have + static_cast<std::size_t>(n) && etx == 0; ++i)
                if (received_[i] == '\x03') etx = i;
            have += static_cast<std::size_t>(n);
        }
        if (etx != 531) return false;
        std::memcpy(buffer, received_ + 1, etx - 1);
        buffer[etx - 1] = '\0';
        return true;
    }

private:
    InstantReader reader_;
    std::string request_;
    int fd_ = -1;
    char received_[2048];
};

template <typename Side>
void BM_Exchange(benchmark::State& state) {
    Side side;
    if (!side.ok()) {
        state.SkipWithError("cannot open the port");
        return;
    }
    char buffer[1024];
    for (auto _ : state) {
        if (!side.exchange(buffer, sizeof buffer)) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}

// Both exchanges in turn within one iteration, so that the load of a shared machine falls on
// both alike; reports each one's mean time and their ratio.
void BM_PairedRatio(benchmark::State& state) {
    KestLibSide lib;
    MinimalSide minimal;
    if (!lib.ok() || !minimal.ok()) {
        state.SkipWithError("cannot open the ports");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration libTime{}, minimalTime{};
    char buffer[1024];
    bool libFirst = true;
    for (auto _ : state) {
        // Alternate the order, so that neither side always follows the other.
        bool ok = true;
        for (int turn = 0; turn < 2; ++turn) {
            bool libTurn = (turn == 0) == libFirst;
            auto start = Clock::now();
            ok = (libTurn ? lib.exchange(buffer, sizeof buffer)
                          : minimal.exchange(buffer, sizeof buffer)) &&
                 ok;
            (libTurn ? libTime : minimalTime) += Clock::now() - start;
        }
        libFirst = !libFirst;
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    double n = static_cast<double>(state.iterations());
    double libUs = std::chrono::duration<double, std::micro>(libTime).count() / n;
    double minimalUs = std::chrono::duration<double, std::micro>(minimalTime).count() / n;
    state.counters["kestlib_us"] = libUs;
    state.counters["minimal_us"] = minimalUs;
    state.counters["ratio"] = minimalUs > 0 ? libUs / minimalUs : 0;
}

BENCHMARK_TEMPLATE(BM_Exchange, KestLibSide)
    ->Name("BM_KestLibRequest")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Exchange, MinimalSide)
    ->Name("BM_MinimalPollReadLoop")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairedRatio)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
