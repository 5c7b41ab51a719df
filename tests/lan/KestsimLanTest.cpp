// The kestsim program with its network module: the ports it prints on its second line serve a
// KestLib host on loopback, and its standard input takes the module's commands.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class Kestsim {
public:
    explicit Kestsim(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv{const_cast<char*>(KESTSIM_PATH)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(KESTSIM_PATH, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_toChild = in[1];
        m_fromChild = out[0];
    }
    ~Kestsim() {
        if (m_toChild >= 0) ::close(m_toChild);
        if (m_fromChild >= 0) ::close(m_fromChild);
        if (m_pid > 0 && Wait() < 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // One line of output; "" after 10 s without one or at its end.
    std::string Line() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            size_t nl = m_pending.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_pending.substr(0, nl);
                m_pending.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fromChild, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return "";
            char b[1024];
            ssize_t n = ::read(m_fromChild, b, sizeof b);
            if (n <= 0) return "";
            m_pending.append(b, size_t(n));
        }
    }
    std::string Ask(const std::string& command) {
        std::string line = command + "\n";
        if (::write(m_toChild, line.data(), line.size()) != ssize_t(line.size())) return "";
        return Line();
    }
    // The exit status once it ended (within 10 s), else -1.
    int Wait() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_pending;
};

TEST(KestsimLan, ServesTheDataPortItPrintsAndTakesModuleCommands) {
    Kestsim sim({"--speed", "0", "--lan", "--lan-address", "127.77.1.1", "--data-port", "0",
                 "--command-port", "0"});
    ASSERT_EQ(sim.Line().rfind("/dev/pts/", 0), 0u);
    std::string ready = sim.Line();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(ready, m,
                                 std::regex("lan data 127\\.77\\.1\\.1:([0-9]+) command "
                                            "127\\.77\\.1\\.1:([0-9]+)")))
        << ready;
    int dataPort = std::stoi(m[1]);

    ASSERT_EQ(setTcpPort("127.77.1.1", dataPort), 0);
    ASSERT_EQ(openPort("127.77.1.1"), 0) << errtxt;
    char buffer[64] = {};
    int length = sizeof buffer;
    EXPECT_EQ(request("127.77.1.1", "1001", 4, buffer, &length), 0);
    EXPECT_STREQ(buffer, "A10010KESTRON QRC100 FW2.05");
    EXPECT_EQ(
        sim.Ask("net status").rfind("ok net data 127.77.1.1:" + m[1].str() + " (connected)", 0),
        0u);
    EXPECT_EQ(sim.Ask("net drop"), "ok net data connection dropped");
    EXPECT_EQ(sim.Ask("time"), "ok time 0 s (0 min)") << "the reader's own commands still work";
    EXPECT_EQ(closePort("127.77.1.1"), 0);
    EXPECT_EQ(sim.Ask("quit"), "");
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(KestsimLan, RefusesBadNetworkOptions) {
    for (const char* value : {"-1", "65536", "x"}) {
        SCOPED_TRACE(value);
        Kestsim sim({"--data-port", value});
        EXPECT_EQ(sim.Wait(), 2);
    }
    Kestsim taken({"--lan", "--lan-address", "not-an-address"});
    EXPECT_EQ(taken.Wait(), 1);
}

}  // namespace
