// The kestsim program: device path first, control commands on stdin,
// serving on past the end of stdin, ending cleanly on SIGTERM.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <poll.h>
#include <unistd.h>

#include "tests/support/ComMapping.h"
#include "tests/support/Wait.h"

namespace {

class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(KESTSIM_PATH));
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KESTSIM_PATH, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Program() {
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // One line of output, or "" after 10 s without one.
    std::string Line() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return "";
            char b[4096];
            ssize_t n = read(fromChild_, b, sizeof b);
            if (n <= 0) return "";
            buf_.append(b, size_t(n));
        }
    }
    std::string Ask(const std::string& cmd) {
        std::string l = cmd + "\n";
        if (write(toChild_, l.data(), l.size()) != ssize_t(l.size())) return "";
        return Line();
    }
    void CloseStdin() {
        close(toChild_);
        toChild_ = -1;
    }
    // Exit status after SIGTERM, or -1 when it did not end within 10 s.
    int Terminate() {
        kill(pid_, SIGTERM);
        return Wait();
    }
    // Exit status, or -1 when it did not end within 10 s.
    int Wait() {
        int status = -1;
        kest::test::WaitUntil(
            [&] {
                int st = 0;
                if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
                reaped_ = true;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return true;
            },
            10000);
        return status;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toChild_ = -1, fromChild_ = -1;
    std::string buf_;
};

std::string Request(const char* port, const std::string& cmd) {
    char buf[1024] = {0};
    int len = sizeof buf;
    if (request(port, cmd.data(), int(cmd.size()), buf, &len) != 0) return "<error>";
    return buf;
}

TEST(SimProgram, ServesThePathItPrintsAndObeysStdin) {
    Program p({"--speed", "0", "--model", "QRB", "--temp", "25"});
    std::string path = p.Line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    kest::test::ComMapping com{4, path};
    ASSERT_EQ(openPort("COM4"), 0);
    setTimeout("COM4", 2000);
    EXPECT_EQ(Request("COM4", "1001"), "A10010KESTRON QRB100 FW2.05");

    EXPECT_EQ(p.Ask("advance 10"), "ok time 600 s (10 min)");
    EXPECT_EQ(p.Ask("temp").rfind("ok temp 25.00 C", 0), 0u);
    EXPECT_EQ(p.Ask("bogus").rfind("error:", 0), 0u);
    EXPECT_EQ(p.Ask("dump"), "ok dump 256 blocks");
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p.Line().size(), 3u + 8 * 9) << i;
    EXPECT_EQ(p.Ask("fault nak"), "ok next 1 answer(s): nak");
    EXPECT_EQ(Request("COM4", "1000"), "N");

    p.CloseStdin();  // keeps serving without a control channel
    EXPECT_EQ(Request("COM4", "1000"), "A10000");
    closePort("COM4");
    EXPECT_EQ(p.Terminate(), 0);
}

TEST(SimProgram, QuitEndsItAndSpeedRunsTheClock) {
    Program p({"--speed", "600"});
    ASSERT_EQ(p.Line().rfind("/dev/pts/", 0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string t = p.Ask("time");
    ASSERT_EQ(t.rfind("ok time ", 0), 0u);
    EXPECT_GE(std::atoll(t.c_str() + 8), 60) << t;  // 0.3 s at 600x is 180 s
    p.Ask("quit");
    EXPECT_EQ(p.Wait(), 0);
}

TEST(SimProgram, BadOptionsEndWithUsageStatus) {
    for (auto args : std::vector<std::vector<std::string>>{{"--model", "QRX"},
                                                           {"--speed"},
                                                           {"--speed", "-1"},
                                                           {"--frob"},
                                                           {"--temp", "nan"},
                                                           {"--temp", "-1e12"},
                                                           {"--temp", "21C"}}) {
        Program p(args);
        EXPECT_EQ(p.Wait(), 2) << args[0] << " " << args.back();
    }
}

}  // namespace
