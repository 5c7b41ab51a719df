// KestLibPorts.h as a program sees it: why openPort failed, recorded by the library at its own
// open, and COM numbers resolved as openPort resolves them.
#include <kestlib/KestLib.h>
#include <kestlib/KestLibPorts.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ComMapping.h"
#include "tests/support/SilentTerminal.h"

using kest::test::ComMapping;
using kest::test::SilentTerminal;

namespace {

// A folder of the test's own, removed with everything in it.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/kestlib-ports-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) m_path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A loopback TCP port bound but not listening: connects to it are refused while it lives.
class RefusingPort {
public:
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

}  // namespace

// Each way an open fails leaves its own cause, the errno behind it and what was tried; an open
// that succeeds leaves none.
TEST(PortsInterface, AFailedOpenLeavesItsCause) {
    Scratch scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string missing = scratch.Path() + "/no/such/tty";
    const std::string plainFile = scratch.Path() + "/plain-file";
    { std::ofstream(plainFile) << "not a terminal\n"; }
    SilentTerminal free, held, locked, opened;
    ASSERT_FALSE(free.Path().empty());
    ASSERT_FALSE(held.Path().empty());
    ASSERT_FALSE(locked.Path().empty());
    ASSERT_FALSE(opened.Path().empty());
    // Another program's lock, as the library takes one on every device it opens.
    const int holder = ::open(held.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::chmod(locked.Path().c_str(), 0), 0);
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);

    ComMapping com;
    com.MapAllAway();
    com.Map(1, free.Path());
    com.Map(2, missing);
    com.Map(3, plainFile);
    com.Map(4, held.Path());
    com.Map(5, locked.Path());
    com.Map(6, opened.Path());
    com.Map(7, opened.Path());  // the device COM6 holds, under another name
    ASSERT_EQ(openPort("COM6"), KESTLIB_OK);
    ASSERT_EQ(setTcpPort("127.0.0.1", refusing.Port()), KESTLIB_OK);

    struct Case {
        const char* name;
        int status;
        int cause;
        int systemError;  // -1: any
        std::string target;
        bool asNonRoot = false;  // root opens any device whatever its mode
    };
    const Case cases[] = {
        {"COM1", KESTLIB_OK, KESTLIB_OPEN_NO_FAILURE, 0, free.Path()},
        {"COM2", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_NO_DEVICE, ENOENT, missing},
        {"COM3", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_NOT_SERIAL, 0, plainFile},
        {"COM4", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_BUSY, EWOULDBLOCK, held.Path()},
        {"COM5", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_PERMISSION, EACCES, locked.Path(), true},
        {"COM7", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_BUSY, -1, opened.Path()},
        {"COM6", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_BUSY, 0, "COM6"},  // the name is open
        {"127.0.0.1", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_REFUSED, ECONNREFUSED,
         "127.0.0.1:" + std::to_string(refusing.Port())},
        {"COM1", KESTLIB_OPEN_FAILED, KESTLIB_OPEN_BUSY, 0, "COM1"},  // still open from above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNonRoot && ::geteuid() == 0) continue;
        EXPECT_EQ(openPort(c.name), c.status);
        KestLibOpenFailure failure{};
        EXPECT_EQ(kestlib_openFailure(&failure), c.cause);
        EXPECT_EQ(failure.cause, c.cause);
        if (c.systemError >= 0) {
            EXPECT_EQ(failure.systemError, c.systemError);
        }
        EXPECT_EQ(failure.target, c.target);
        EXPECT_EQ(std::string(failure.systemText),
                  failure.systemError != 0 ? std::strerror(failure.systemError) : "");
        EXPECT_EQ(failure.waitedMs, 0u);
    }
    EXPECT_EQ(kestlib_openFailure(nullptr), KESTLIB_OPEN_BUSY);
    closePort("COM1");
    closePort("COM6");
    ::close(holder);
}

// COM numbers as openPort resolves them: a variable, a line written to the ports file, a number
// given to a device for this process alone, and the limits of the caller's buffer.
TEST(PortsInterface, ComNumbersResolveAsOpenPortDoes) {
    Scratch scratch;
    ASSERT_FALSE(scratch.Path().empty());
    ComMapping com;
    com.MapAllAway();
    com.SetVariable("XDG_CONFIG_HOME", scratch.Path());
    com.SetVariable("KESTLIB_SERIAL_BY_ID", scratch.Path() + "/by-id");
    com.Map(3, "/dev/kest-variable");
    // None of these functions touches the status text of the port functions.
    ASSERT_EQ(openPort("COM1"), KESTLIB_OPEN_FAILED);
    const std::string statusText = errtxt;

    char device[64] = "";
    int source = -1;
    EXPECT_EQ(kestlib_comDevice(3, device, sizeof device, &source), KESTLIB_OK);
    EXPECT_STREQ(device, "/dev/kest-variable");
    EXPECT_EQ(source, KESTLIB_COM_VARIABLE);

    com.Map(4, "");  // unset: the ports file decides
    char error[256] = "";
    EXPECT_EQ(kestlib_assignComNumber(4, "/dev/kest-file", error, sizeof error), KESTLIB_OK);
    EXPECT_EQ(kestlib_comDevice(4, device, sizeof device, &source), KESTLIB_OK);
    EXPECT_STREQ(device, "/dev/kest-file");
    EXPECT_EQ(source, KESTLIB_COM_FILE);
    EXPECT_EQ(kestlib_assignComNumber(0, "/dev/kest-file", error, sizeof error),
              KESTLIB_INVALID_NAME);
    EXPECT_EQ(kestlib_assignComNumber(4, "kest-file", error, sizeof error), KESTLIB_INVALID_NAME);

    // Numbers 1..20 are held by variables and 4 by the file: the next free one is given.
    const int given = kestlib_comNumber("/dev/kest-unnamed");
    EXPECT_EQ(given, ComMapping::kGuardedPorts + 1);
    EXPECT_EQ(kestlib_comNumber("/dev/kest-unnamed"), given);  // now named by its variable
    EXPECT_EQ(kestlib_comDevice(given, device, sizeof device, &source), KESTLIB_OK);
    EXPECT_STREQ(device, "/dev/kest-unnamed");
    ::unsetenv(("KESTLIB_COM" + std::to_string(given)).c_str());
    EXPECT_EQ(kestlib_comNumber("/dev/kest-file"), 4);
    EXPECT_EQ(kestlib_comNumber(""), 0);
    EXPECT_EQ(kestlib_comNumber(nullptr), 0);

    EXPECT_EQ(kestlib_comDevice(0, device, sizeof device, nullptr), KESTLIB_INVALID_NAME);
    EXPECT_EQ(kestlib_comDevice(1000, device, sizeof device, nullptr), KESTLIB_INVALID_NAME);
    EXPECT_EQ(kestlib_comDevice(3, nullptr, 10, nullptr), KESTLIB_NULL_POINTER);
    char small[6] = "xxxxx";
    EXPECT_EQ(kestlib_comDevice(3, small, sizeof small, nullptr), KESTLIB_OVERFLOW);
    EXPECT_STREQ(small, "/dev/");
    EXPECT_EQ(kestlib_usbSerialFolder(device, sizeof device), KESTLIB_OK);
    EXPECT_EQ(device, scratch.Path() + "/by-id");
    EXPECT_EQ(errtxt, statusText);
}
