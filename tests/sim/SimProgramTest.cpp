// The kestsim program: device path first, control commands on stdin,
// serving on past the end of stdin, ending cleanly on SIGTERM.
#include <kestlib/KestLib.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ComMapping.h"
#include "tests/support/Wait.h"

namespace {

// The kestsim program of this build.
class Program : public kest::test::ChildProcess {
public:
    // Runs the kestsim of this build, at KESTSIM_PATH, with the given arguments.
    explicit Program(const std::vector<std::string>& args) : ChildProcess(KESTSIM_PATH, args) {}
    // Another program, for a shell around kestsim.
    Program(const std::string& path, const std::vector<std::string>& args)
        : ChildProcess(path, args) {}
};

// Sends one command through the library and returns the reply as text, or "<error>" when request()
// reports failure.
std::string Request(const char* port, const std::string& cmd) {
    // Zeroed so the reply reads as a C string; len passes in the buffer's size.
    char buf[1024] = {0};
    int len = sizeof buf;
    if (request(port, cmd.data(), int(cmd.size()), buf, &len) != 0) return "<error>";
    return buf;
}

TEST(SimProgram, ServesThePathItPrintsAndObeysStdin) {
    Program p({"--speed", "0", "--model", "QRB", "--temp", "25"});
    // The first output line is the device kestsim serves; rfind at position 0 is a starts-with
    // test.
    std::string path = p.Line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    // Lets COM4 in the library calls below reach that pseudo-terminal.
    kest::test::ComMapping com{4, path};
    ASSERT_EQ(openPort("COM4"), 0);
    setTimeout("COM4", 2000);
    EXPECT_EQ(Request("COM4", "1001"), "A10010KESTRON QRB100 FW2.05");

    EXPECT_EQ(p.Ask("advance 10"), "ok time 600 s (10 min)");
    EXPECT_EQ(p.Ask("temp").rfind("ok temp 25.00 C", 0), 0u);
    EXPECT_EQ(p.Ask("bogus").rfind("error:", 0), 0u);
    EXPECT_EQ(p.Ask("dump"), "ok dump 256 blocks");
    // 256 blocks come back as 32 lines, each a three-character start plus eight nine-character
    // blocks: 3 + 72 = 75.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p.Line().size(), 3u + 8 * 9) << i;
    // The fault covers one answer only, so the next request gets N and the later one a normal
    // reply.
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
    // 300 ms at 600x is 180 simulated seconds; the check asks only for 60 to allow for start-up
    // delay. Offset 8 below skips "ok time ".
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string t = p.Ask("time");
    ASSERT_EQ(t.rfind("ok time ", 0), 0u);
    EXPECT_GE(std::atoll(t.c_str() + 8), 60) << t;  // 0.3 s at 600x is 180 s
    p.Ask("quit");
    EXPECT_EQ(p.Wait(), 0);
}

// The end of standard input is said on standard error: kestsim serves on without its control
// channel, or ends when told to.
TEST(SimProgram, SaysWhenStandardInputEndsAndEndsThereOnlyWhenTold) {
    struct Case {
        const char* context;
        std::vector<std::string> options;
        const char* message;
        bool servesOn;
    };
    const std::vector<Case> cases = {
        {"by default", {}, "kestsim: standard input closed; serving until killed\n", true},
        {"with --exit-on-eof",
         {"--exit-on-eof"},
         "kestsim: standard input closed; ending\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // mkstemp replaces the XXXXXX in place, so errPath then names the created file.
        char errPath[] = "/tmp/kest-sim-stderr-XXXXXX";
        const int errFile = ::mkstemp(errPath);
        // The shell reopens the file by name for its 2> redirection, so this descriptor is not
        // needed.
        ASSERT_GE(errFile, 0);
        ::close(errFile);
        // Standard error into a file, through the shell that then becomes kestsim.
        std::string command = std::string("exec ") + KESTSIM_PATH + " --speed 0";
        for (const std::string& option : c.options) command += " " + option;
        // exec makes the shell become kestsim, so stdin, Wait and Terminate act on kestsim itself.
        Program p("/bin/sh", {"-c", command + " 2>" + errPath});
        const std::string path = p.Line();
        ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
        // At speed 0 the clock stands still.
        EXPECT_EQ(p.Ask("time"), "ok time 0 s (0 min)");
        p.CloseStdin();
        const auto said = [&] {
            std::ifstream err(errPath);
            return std::string(std::istreambuf_iterator<char>(err), {});
        };
        // Waiting for the message first means the serving case probes the port only after stdin
        // has ended.
        EXPECT_TRUE(kest::test::WaitUntil([&] { return !said().empty(); })) << "nothing said";
        if (c.servesOn) {
            kest::test::ComMapping com{4, path};
            ASSERT_EQ(openPort("COM4"), 0);
            setTimeout("COM4", 2000);
            EXPECT_EQ(Request("COM4", "1000"), "A10000");
            closePort("COM4");
            EXPECT_EQ(p.Terminate(), 0);
        } else {
            EXPECT_EQ(p.Wait(), 0);
        }
        // Read after kestsim has ended, so the file holds all it wrote.
        EXPECT_EQ(said(), c.message);
        ::unlink(errPath);
    }
}

TEST(SimProgram, BadOptionsEndWithUsageStatus) {
    // Each set is invalid: unknown model, missing speed value, negative speed, unknown option, and
    // temperatures that are not a number, far out of range or followed by extra text.
    for (auto args : std::vector<std::vector<std::string>>{{"--model", "QRX"},
                                                           {"--speed"},
                                                           {"--speed", "-1"},
                                                           {"--frob"},
                                                           {"--temp", "nan"},
                                                           {"--temp", "-1e12"},
                                                           {"--temp", "21C"}}) {
        Program p(args);
        // 2 is the usage status.
        EXPECT_EQ(p.Wait(), 2) << args[0] << " " << args.back();
    }
}

}  // namespace
