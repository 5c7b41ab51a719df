// The kestsim program with its network module: the ports it prints on its second line serve a
// KestLib host on loopback, and its standard input takes the module's commands.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace {

// The kestsim program of this build.
class Kestsim : public kest::test::ChildProcess {
public:
    // Runs the kestsim executable whose path the build supplies as KESTSIM_PATH, with the given
    // arguments.
    explicit Kestsim(const std::vector<std::string>& args) : ChildProcess(KESTSIM_PATH, args) {}
};

TEST(KestsimLan, ServesTheDataPortItPrintsAndTakesModuleCommands) {
    // Port 0 for both the data and command ports lets the program choose, and it then reports what
    // it chose on its second line.
    Kestsim sim({"--speed", "0", "--lan", "--lan-address", "127.77.1.1", "--data-port", "0",
                 "--command-port", "0"});
    // The first line names a pseudo-terminal starting with /dev/pts/.
    ASSERT_EQ(sim.Line().rfind("/dev/pts/", 0), 0u);
    std::string ready = sim.Line();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(ready, m,
                                 std::regex("lan data 127\\.77\\.1\\.1:([0-9]+) command "
                                            "127\\.77\\.1\\.1:([0-9]+)")))
        << ready;
    // m[1] holds the data port; the command port in m[2] is not used here.
    int dataPort = std::stoi(m[1]);

    // Registers the printed port for this address before openPort connects to it.
    ASSERT_EQ(setTcpPort("127.77.1.1", dataPort), 0);
    ASSERT_EQ(openPort("127.77.1.1"), 0) << errtxt;
    char buffer[64] = {};
    int length = sizeof buffer;
    EXPECT_EQ(request("127.77.1.1", "1001", 4, buffer, &length), 0);
    EXPECT_STREQ(buffer, "A10010KESTRON QRC100 FW2.05");
    // While the library holds the connection, net status names the data address and port and ends
    // with "(connected)".
    EXPECT_EQ(
        sim.Ask("net status").rfind("ok net data 127.77.1.1:" + m[1].str() + " (connected)", 0),
        0u);
    EXPECT_EQ(sim.Ask("net drop"), "ok net data connection dropped");
    EXPECT_EQ(sim.Ask("time"), "ok time 0 s (0 min)") << "the reader's own commands still work";
    EXPECT_EQ(closePort("127.77.1.1"), 0);
    // quit gets no answer line, and the program then exits with 0.
    EXPECT_EQ(sim.Ask("quit"), "");
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(KestsimLan, RefusesBadNetworkOptions) {
    // A negative, too large or non-numeric port ends the program with exit code 2, and an address
    // that cannot be parsed ends it with 1.
    for (const char* value : {"-1", "65536", "x"}) {
        SCOPED_TRACE(value);
        Kestsim sim({"--data-port", value});
        EXPECT_EQ(sim.Wait(), 2);
    }
    Kestsim taken({"--lan", "--lan-address", "not-an-address"});
    EXPECT_EQ(taken.Wait(), 1);
}

}  // namespace
