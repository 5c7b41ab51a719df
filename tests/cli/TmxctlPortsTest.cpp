// tmxctl with readers on USB serial devices: found without variables on the COM number they
// were given, "ports" to see the numbers, and a device path given to --port.
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TmxctlBench.h"
#include "tests/support/SilentTerminal.h"

namespace {

using namespace kest;
using namespace kest::test;

// A folder of by-id links standing for /dev/serial/by-id/ and a ports file of the test's own,
// with no COM variable set.
class TmxctlUsb : public Tmxctl {
protected:
    void SetUp() override {
        Tmxctl::SetUp();
        for (int n = 1; n <= ComMapping::kGuardedPorts; ++n) com.Map(n, "");
        byId = Path("by-id");
        fs::create_directories(byId);
        com.SetVariable("KESTLIB_SERIAL_BY_ID", byId);
        com.SetVariable("XDG_CONFIG_HOME", Path("config"));
    }
    std::string Plug(const std::string& name, const std::string& device) {
        const std::string link = byId + "/" + name;
        fs::create_symlink(device, link);
        return link;
    }
    // COM name -> {device, source} as "tmxctl ports --json" lists them.
    std::map<std::string, std::pair<std::string, std::string>> Ports() {
        const Outcome run = Tmx({"ports", "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, std::pair<std::string, std::string>> ports;
        const nlohmann::json listed = nlohmann::json::parse(run.out);
        for (const auto& p : listed.at("ports"))
            ports[p.at("name").get<std::string>()] = {p.at("device").get<std::string>(),
                                                      p.at("source").get<std::string>()};
        return ports;
    }
    std::string NameOf(const std::string& device) {
        for (const auto& [name, entry] : Ports())
            if (entry.first == device) return name;
        return "";
    }

    std::string byId;
};

TEST_F(TmxctlUsb, AReaderBehindALinkIsFoundOnTheNumberItKeeps) {
    StartSim(sim::TagPreset::Fresh);
    com.Map(3, "");                   // the bench's own mapping of the simulator
    com.Map(1, Path("no-such-tty"));  // a number a variable holds is never given
    const std::string reader = Plug("usb-Kest_Reader_QRA-if00-port0", sim->DevicePath());

    const auto ports = Ports();
    const std::string name = NameOf(reader);
    ASSERT_FALSE(name.empty()) << "no number for " << reader;
    EXPECT_NE(name, "COM1");
    EXPECT_EQ(ports.at(name).second, "automatic");
    EXPECT_EQ(ports.at("COM1"), std::make_pair(Path("no-such-tty"), std::string("variable")));
    // The search of COM1 to COM9 finds it there (a short wait for the ports without a reader).
    Outcome scan = Tmx({"--timeout", "200", "scan"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_TRUE(std::regex_match(scan.out, std::regex("KESTRON QR. on " + name + "\n")))
        << scan.out;

    // A second device gets the next free number; the first keeps its own when it is away and
    // when it is back.
    SilentTerminal other;
    const std::string second = Plug("usb-Other_Adapter-if00-port0", other.Path());
    const std::string secondName = NameOf(second);
    ASSERT_FALSE(secondName.empty());
    EXPECT_GT(std::stoi(secondName.substr(3)), std::stoi(name.substr(3)));
    fs::remove(reader);
    EXPECT_EQ(NameOf(reader), name) << "remembered while unplugged";
    Plug("usb-Kest_Reader_QRA-if00-port0", sim->DevicePath());
    EXPECT_EQ(NameOf(reader), name);
    EXPECT_EQ(NameOf(second), secondName);
    scan = Tmx({"--timeout", "200", "scan", "--port", name});
    EXPECT_EQ(scan.status, 0) << scan.err;
}

TEST_F(TmxctlUsb, PortsListsEachNumbersDeviceAndHowItWasChosen) {
    SilentTerminal usb;
    const std::string link = Plug("usb-A", usb.Path());
    com.Map(4, "/dev/ttyACM4");
    fs::create_directories(Path("config/kestlib"));
    { std::ofstream(Path("config/kestlib/ports")) << "COM5=/dev/ttyUSB5\nCOM6 nonsense\n"; }
    const Outcome run = Tmx({"ports"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 9u) << run.out;
    const std::regex row(R"(^(COM\d) +(\S+) +(variable|file|automatic|default)( +.*)?$)");
    std::map<std::string, std::pair<std::string, std::string>> seen;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        seen[m[1]] = {m[2], m[3]};
    }
    EXPECT_EQ(seen.at("COM4"),
              std::make_pair(std::string("/dev/ttyACM4"), std::string("variable")));
    EXPECT_EQ(seen.at("COM5"), std::make_pair(std::string("/dev/ttyUSB5"), std::string("file")));
    EXPECT_EQ(seen.at("COM6"), std::make_pair(std::string("/dev/ttyS5"), std::string("default")));
    EXPECT_EQ(seen.at(NameOf(link)).second, "automatic");
    // The ignored line is named once, on standard error.
    EXPECT_NE(run.err.find(":2: ignored"), std::string::npos) << run.err;
}

TEST_F(TmxctlUsb, PortTakesADevicePath) {
    StartSim(sim::TagPreset::Fresh);
    com.MapAllAway();  // every number of the search held elsewhere: the path alone finds it
    const std::string link = Plug("usb-Kest_Reader_QRA-if00-port0", sim->DevicePath());
    for (const std::string& path : {link, sim->DevicePath()}) {
        SCOPED_TRACE(path);
        const Outcome run = Tmx({"scan", "--port", path});
        EXPECT_EQ(run.status, 0) << run.err;
        // The port as given, not the COM number that opened it.
        EXPECT_EQ(run.out, "KESTRON QRC on " + path + "\n");
    }
    // A device that is gone fails at once with the path named.
    const std::string gone = byId + "/usb-Unplugged-if00-port0";
    const auto begin = std::chrono::steady_clock::now();
    const Outcome run = Tmx({"status", "--port", gone});
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "tmxctl: " + gone + ": no such device\n");
}

}  // namespace

TEST_F(TmxctlUsb, ADeviceUnpluggedDuringAReadEndsItAtOnceWithStatus3) {
    StartSim(sim::TagPreset::Logged);
    com.Map(3, "");
    const std::string link = Plug("usb-Kest_Reader_QRA-if00-port0", sim->DevicePath());
    // The scan's five answers and the first banks come through; then the adapter is pulled.
    ASSERT_EQ(sim->Control("fault none 8").rfind("ok", 0), 0u);
    ASSERT_EQ(sim->Control("fault silence 1000").rfind("ok", 0), 0u);
    std::thread unplug([&] {
        WaitUntil([&] { return sim->CommandLog().size() > 8; }, 20000);
        fs::remove(link);
    });
    const auto begin = std::chrono::steady_clock::now();
    const Outcome run = Tmx({"--timeout", "500", "read", "--port", link, "--csv", Path("out.csv")});
    const auto took = std::chrono::steady_clock::now() - begin;
    unplug.join();
    EXPECT_EQ(run.status, 3) << run.err;
    // Named once, as it was given.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(SplitLines(run.err).back(), "tmxctl: " + link + ": the device is gone") << run.err;
    // One try's wait, not the ten of a reader that is there but silent.
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_FALSE(fs::exists(Path("out.csv")));
}
