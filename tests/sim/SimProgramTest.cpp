// The kestsim program: device path first, control commands on stdin,
// serving on past the end of stdin, ending cleanly on SIGTERM.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ComMapping.h"

namespace {

// The kestsim program of this build.
class Program : public kest::test::ChildProcess {
public:
    explicit Program(const std::vector<std::string>& args) : ChildProcess(KESTSIM_PATH, args) {}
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
