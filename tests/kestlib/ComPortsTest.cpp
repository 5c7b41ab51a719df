// Which device a COM number opens: variables, the ports file, numbers given to USB serial devices
// and remembered, and the UARTs whose numbers are never given.
#include "ComPorts.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/SilentTerminal.h"

namespace {

namespace fs = std::filesystem;
using kest::lib::ComEnvironment;
using kest::lib::ComPorts;
using kest::lib::ComSource;
using kest::test::SilentTerminal;

// The environment the resolution sees: only what a case sets.
std::map<std::string, std::string> g_env;
const char* fakeEnv(const char* name) {
    const auto found = g_env.find(name);
    return found == g_env.end() ? nullptr : found->second.c_str();
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder standing for the user's configuration, /dev/serial/by-id and /sys.
class ComPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-comports-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root + "/by-id");
        g_env = {{"XDG_CONFIG_HOME", root + "/config"}, {"KESTLIB_SERIAL_BY_ID", root + "/by-id"}};
    }
    void TearDown() override {
        g_env.clear();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    ComPorts ports() const {
        ComEnvironment environment;
        environment.getEnv = fakeEnv;
        environment.sysfsRoot = root + "/sys";
        return ComPorts(environment);
    }
    std::string portsFile() const { return root + "/config/kestlib/ports"; }
    void writePortsFile(const std::string& text) const {
        fs::create_directories(root + "/config/kestlib");
        std::ofstream(portsFile()) << text;
    }
    // ttyS<index> with the kernel's UART type `type` (0 = none behind it).
    void serialPort(int index, const std::string& type) const {
        const std::string folder = root + "/sys/class/tty/ttyS" + std::to_string(index);
        fs::create_directories(folder);
        std::ofstream(folder + "/type") << type << "\n";
    }
    // A USB serial device's stable link to a terminal.
    std::string plug(const std::string& name, const SilentTerminal& terminal) const {
        const std::string link = root + "/by-id/" + name;
        fs::create_symlink(terminal.Path(), link);
        return link;
    }

    std::string root;
};

TEST_F(ComPortsTest, EachSourceInItsOrder) {
    SilentTerminal usb;
    ASSERT_FALSE(usb.Path().empty());
    writePortsFile("# my bench\nCOM2=/dev/ttyUSB7\nCOM3=/dev/ttyUSB8\n");
    g_env["KESTLIB_COM3"] = "/dev/ttyACM0";  // a variable beats the file
    g_env["KESTLIB_COM4"] = "";              // set but empty: not mapped
    const std::string link = plug("usb-Kest_Reader_A1-if00-port0", usb);

    struct Case {
        int number;
        std::string device;
        ComSource source;
    };
    // The USB device gets the first number nothing holds: COM1.
    const std::vector<Case> cases = {
        {1, link, ComSource::Automatic},          {2, "/dev/ttyUSB7", ComSource::File},
        {3, "/dev/ttyACM0", ComSource::Variable}, {4, "/dev/ttyS3", ComSource::Default},
        {12, "/dev/ttyS11", ComSource::Default},
    };
    ComPorts resolver = ports();
    for (const Case& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.number));
        const kest::lib::ComResolution r = resolver.resolve(c.number);
        EXPECT_EQ(r.device, c.device);
        EXPECT_EQ(r.source, c.source);
    }
    EXPECT_EQ(resolver.numberOf(usb.Path()), 1) << "the device behind the link";
    EXPECT_EQ(resolver.numberOf("/dev/ttyACM0"), 3);
    EXPECT_EQ(resolver.numberOf("/dev/ttyUSB8"), 0) << "its line is overridden by the variable";
}

TEST_F(ComPortsTest, WithoutDevicesOrFileEveryNumberIsItsTtyAndNothingIsWritten) {
    for (int n : {1, 9, 999})
        EXPECT_EQ(ports().resolve(n).device, "/dev/ttyS" + std::to_string(n - 1));
    EXPECT_FALSE(fs::exists(root + "/config"));
}

TEST_F(ComPortsTest, UartPresenceComesFromTheKernelsPortType) {
    serialPort(0, "4");  // a 16550A
    serialPort(1, "0");  // a placeholder without hardware
    serialPort(2, "garbage");
    EXPECT_TRUE(ports().uartPresent(1));
    EXPECT_FALSE(ports().uartPresent(2));
    EXPECT_FALSE(ports().uartPresent(3));
    EXPECT_FALSE(ports().uartPresent(4)) << "no such port";
}

// Numbers are given once, skip every held number, and stay with their device through
// unplugging, replugging and newcomers.
TEST_F(ComPortsTest, UsbDevicesKeepTheLowestFreeNumberTheyWereGiven) {
    serialPort(0, "4");                     // COM1: a UART
    serialPort(1, "0");                     // COM2: no UART, free
    g_env["KESTLIB_COM2"] = "/dev/ttyS9";   // ... but held by a variable
    writePortsFile("COM3=/dev/ttyUSB5\n");  // COM3: held by the file
    SilentTerminal first, second, third;
    const std::string a = plug("usb-A", first);
    const std::string b = plug("usb-B", second);

    EXPECT_EQ(ports().resolve(4).device, a);
    EXPECT_EQ(ports().resolve(5).device, b);
    EXPECT_EQ(readText(portsFile()),
              "COM3=/dev/ttyUSB5\n# automatic\nCOM4=" + a + "\n# automatic\nCOM5=" + b + "\n");

    // Unplugged: the number stays taken, and a newcomer gets the next free one.
    fs::remove(a);
    const std::string c = plug("usb-C", third);
    EXPECT_EQ(ports().resolve(6).device, c);
    EXPECT_EQ(ports().resolve(4).device, a);
    // Back: its old number, and no second line.
    fs::create_symlink(first.Path(), a);
    const std::string before = readText(portsFile());
    EXPECT_EQ(ports().numberOf(a), 4);
    EXPECT_EQ(ports().resolve(4).source, ComSource::Automatic);
    EXPECT_EQ(readText(portsFile()), before);
}

TEST_F(ComPortsTest, ADeviceAVariableNamesGetsNoNumberOfItsOwn) {
    SilentTerminal usb;
    const std::string link = plug("usb-A", usb);
    g_env["KESTLIB_COM7"] = usb.Path();  // the device itself, not the link
    EXPECT_EQ(ports().numberOf(link), 7);
    EXPECT_EQ(ports().resolve(1).source, ComSource::Default);
    EXPECT_FALSE(fs::exists(portsFile()));
}

TEST_F(ComPortsTest, MalformedLinesAreIgnoredAndReportedOnce) {
    writePortsFile(
        "COM1=/dev/ttyUSB1\n"
        "COM2 /dev/ttyUSB2\n"
        "COM0=/dev/ttyUSB3\n"
        "LPT1=/dev/lp0\n"
        "COM4=relative/path\n"
        "COM5=\n"
        "  # an indented comment\n"
        "COM6 = /dev/ttyUSB6  \n");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ports().resolve(1).device, "/dev/ttyUSB1");
        EXPECT_EQ(ports().resolve(2).device, "/dev/ttyS1");
        EXPECT_EQ(ports().resolve(4).device, "/dev/ttyS3");
        EXPECT_EQ(ports().resolve(6).device, "/dev/ttyUSB6");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line :
         {":2: ignored", ":3: ignored", ":4: ignored", ":5: ignored", ":6: ignored"}) {
        SCOPED_TRACE(line);
        const auto first = err.find(line);
        ASSERT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find(line, first + 1), std::string::npos) << "reported again:\n" << err;
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
}

// Programs that each find new devices at once (each sees its own, as when devices come while
// they look): every device gets one line and its own number.
TEST_F(ComPortsTest, ProgramsAssigningAtOnceNeitherLoseNorDuplicateALine) {
    constexpr int kPrograms = 4;
    constexpr int kDevicesEach = 3;
    std::vector<std::unique_ptr<SilentTerminal>> terminals;
    std::set<std::string> links;
    for (int p = 0; p < kPrograms; ++p) {
        fs::create_directories(root + "/by-id/" + std::to_string(p));
        for (int d = 0; d < kDevicesEach; ++d) {
            terminals.push_back(std::make_unique<SilentTerminal>());
            links.insert(plug(std::to_string(p) + "/usb-" + std::to_string(d), *terminals.back()));
        }
    }
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            g_env["KESTLIB_SERIAL_BY_ID"] = root + "/by-id/" + std::to_string(p);
            char byte;
            (void)!::read(go[0], &byte, 1);  // all start together
            _exit(ports().resolve(1).source == ComSource::Default ? 1 : 0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // the end of the pipe releases them all
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::set<std::string> devices;
    std::set<int> numbers;
    int entries = 0;
    std::istringstream file(readText(portsFile()));
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("COM", 0) != 0) continue;
        ++entries;
        numbers.insert(std::stoi(line.substr(3)));
        devices.insert(line.substr(line.find('=') + 1));
    }
    EXPECT_EQ(entries, kPrograms * kDevicesEach) << readText(portsFile());
    EXPECT_EQ(devices, links);
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(entries));
    EXPECT_EQ(*numbers.rbegin(), kPrograms * kDevicesEach);
}

TEST_F(ComPortsTest, AssigningReplacesTheLinesOfTheNumberAndOfTheDevice) {
    SilentTerminal usb;
    const std::string link = plug("usb-A", usb);
    writePortsFile("# bench\nCOM2=/dev/ttyUSB2\n");
    EXPECT_EQ(ports().numberOf(link), 1);  // given automatically
    std::string error;
    ASSERT_TRUE(ports().assign(2, link, &error)) << error;
    EXPECT_EQ(readText(portsFile()), "# bench\nCOM2=" + link + "\n");
    EXPECT_EQ(ports().resolve(2).source, ComSource::File);
    EXPECT_EQ(ports().resolve(1).source, ComSource::Default);
}

}  // namespace
