// tmxctl run as its own process against the simulated reader: what it writes, its exit
// statuses, and its one message per failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <kestlib/KestLib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TmxctlBench.h"
#include "cli/Bench.h"
#include "cli/TextView.h"
#include "monitor/ConfigPage.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/model/Report.h"
#include "monitor/ResultsOperations.h"
#include "monitor/model/TextFormat.h"
#include "sim/Simulator.h"
#include "tests/monitor/ScopedTimeZone.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ComMapping.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace kest;
using namespace kest::test;

// The rows of the report's temperature table: date and value as printed.
std::vector<std::pair<std::string, std::string>> ReportTable(const std::string& report) {
    static const std::regex row(R"(^(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d)\t+ *(-?[0-9.]+)\r$)");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& line : SplitLines(report)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        rows.emplace_back(
            m[3].str() + "-" + m[2].str() + "-" + m[1].str() + "T" + m[4].str() + ":" + m[5].str(),
            m[6].str());
    }
    return rows;
}

// Everything but the "Date:" row, which shows the moment of the read.
std::string WithoutDateRow(const std::string& report) {
    std::string kept;
    for (const std::string& line : SplitLines(report))
        if (line.find("Date:\t") == std::string::npos) kept += line + "\n";
    return kept;
}

TEST_F(Tmxctl, ReadOfALoggedTagGivesTheWindowsReportAndAgreeingCsvAndJson) {
    StartSim(sim::TagPreset::Logged);
    // 14.07.2009 10:00 in the test zone (summer time), as minutes since 1970.
    sim->WriteBlock(0xFF, 1247558400 / 60);
    const Outcome run =
        Tmx({"read", "--port", "COM3", "--report", Path("report.txt"), "--csv", "-", "--touch-csv",
             Path("touch.csv"), "--json", Path("read.json"), "--dump", Path("dump.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Stopped with Count: 60"), std::string::npos) << run.err;

    const std::string report = ReadFile(Path("report.txt"));
    EXPECT_EQ(WithoutDateRow(report), WithoutDateRow(WindowSavedReport()));

    // The CSV rows are the report's table: count, dates to the minute, values.
    const auto table = ReportTable(report);
    const std::vector<std::string> csv = SplitLines(run.out);
    ASSERT_EQ(csv.at(0), "number,minute,date,raw,celsius,written");
    ASSERT_EQ(csv.size() - 1, table.size());
    ASSERT_EQ(table.size(), 240u);  // 60 words of four samples
    EXPECT_EQ(csv.at(1), "1,0,2009-07-14T10:00:00+02:00,122,21.00,yes");
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("row " + csv[i + 1]);
        std::vector<std::string> cells;
        std::istringstream row(csv[i + 1]);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(cells[0], std::to_string(i + 1));
        EXPECT_EQ(cells[1], std::to_string(2 * i));  // interval 2 minutes
        EXPECT_EQ(cells[2].substr(0, 16), table[i].first);
        EXPECT_EQ(cells[2].substr(16), ":00+02:00");
        EXPECT_EQ(cells[4], table[i].second);
        EXPECT_EQ(cells[5], "yes");  // the logged tag's last word is full
    }

    // The JSON parses, round-trips, and holds the same samples and both touches.
    const nlohmann::json json = nlohmann::json::parse(ReadFile(Path("read.json")));
    EXPECT_EQ(json, nlohmann::json::parse(json.dump()));
    EXPECT_EQ(json.at("version"), 2);
    EXPECT_EQ(json.at("identity").at("uid"), "E03E0A5C7B3D9F21");
    ASSERT_EQ(json.at("samples").size(), table.size());
    EXPECT_EQ(json.at("samples").at(5).at("date").get<std::string>().substr(0, 16), table[5].first);
    EXPECT_EQ(json.at("samples").at(5).at("raw").get<int>(),
              static_cast<int>(json.at("samples").at(5).at("celsius").get<double>() * 2 + 80));
    ASSERT_EQ(json.at("touchEvents").size(), 2u);
    EXPECT_EQ(json.at("touchEvents").at(0).at("verdict"), "x");
    EXPECT_EQ(json.at("touchEvents").at(1).at("verdict"), "y");
    EXPECT_EQ(json.at("touched"), (nlohmann::json{{"x", true}, {"y", true}}));

    const std::vector<std::string> touch = SplitLines(ReadFile(Path("touch.csv")));
    ASSERT_EQ(touch.size(), 3u);
    EXPECT_EQ(touch[1].substr(0, 5), "1,12,");
    EXPECT_EQ(touch[2].substr(0, 5), "2,40,");

    const std::string dump = ReadFile(Path("dump.txt"));
    EXPECT_EQ(dump, ReadFile(Path("window-dump.txt")));
}

// The run report and the graph of one read, beside the other outputs: the PDF holds the
// reading's figures as text, the PNG and SVG have the size asked for.
TEST_F(Tmxctl, ReadWritesTheRunReportAndTheGraph) {
    StartSim(sim::TagPreset::Logged);
    const std::string uid = monitor::Printf("%08X%08X", sim->ReadBlock(0x02), sim->ReadBlock(0x03));
    Outcome run = Tmx({"-q", "read", "--port", "COM3", "--pdf", Path("run.pdf"), "--plot",
                       Path("graph.png"), "--plot-size", "800x300", "--csv", Path("s.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = PdfText(Path("run.pdf"));
    EXPECT_NE(text.find(uid), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("Samples +240"))) << text;
    const Pixels png = DecodePng(ReadFile(Path("graph.png")));
    EXPECT_EQ(png.width, 800);
    EXPECT_EQ(png.height, 300);
    EXPECT_FALSE(ReadFile(Path("s.csv")).empty());

    // Standard output takes the graph as PNG; an SVG keeps its size in pixels.
    run = Tmx({"-q", "read", "--port", "COM3", "--plot", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DecodePng(run.out).width, 1200);
    run = Tmx({"-q", "read", "--port", "COM3", "--plot", Path("graph.SVG")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadFile(Path("graph.SVG")).find(R"(width="1200px" height="600px")"),
              std::string::npos);
}

TEST_F(Tmxctl, ScanNamesTheReaderAndItsPort) {
    StartSim(sim::TagPreset::Fresh);
    Outcome run = Tmx({"scan"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "KESTRON QRC on COM3\n");
    run = Tmx({"--json", "scan", "--trace"});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    // The same object as in the JSON of a read.
    EXPECT_EQ(json.at("reader"), (nlohmann::json{{"name", "KESTRON QRC"}, {"port", "COM3"}}));
    EXPECT_NE(run.err.find("TX >> "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("RX << "), std::string::npos) << run.err;
}

// Each failure class: its status, one message, no output file, nothing written to the tag.
TEST_F(Tmxctl, FailuresGiveTheirStatusAndMessageAndLeaveNoFile) {
    StartSim(sim::TagPreset::Logged);
    fs::create_directory(Path("folder"));
    // A terminal nobody answers on.
    const int silent = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_TRUE(silent >= 0 && ::grantpt(silent) == 0 && ::unlockpt(silent) == 0);
    com.Map(6, ::ptsname(silent));
    const std::string out = Path("out.csv");
    struct Case {
        const char* context;
        std::vector<std::string> args;
        const char* simCommand;  // before the run, or null
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown subcommand", {"frobnicate"}, nullptr, 2, "tmxctl: "},
        {"no subcommand", {}, nullptr, 2, "subcommand is required"},
        {"unknown option", {"read", "--colour", "--csv", out}, nullptr, 2, "--colour"},
        {"missing value", {"read", "--csv"}, nullptr, 2, "--csv"},
        {"not a port name",
         {"read", "--port", "ttyUSB0", "--csv", out},
         nullptr,
         2,
         "not a port name: ttyUSB0"},
        {"two outputs on stdout",
         {"read", "--csv", "-", "--json", "-"},
         nullptr,
         2,
         "only one output"},
        {"output is a directory",
         {"read", "--port", "COM3", "--csv", Path("folder")},
         nullptr,
         5,
         "is a directory"},
        {"output folder missing",
         {"read", "--port", "COM3", "--csv", Path("none/out.csv")},
         nullptr,
         5,
         "cannot write into"},
        {"no reader on the port",
         {"read", "--port", "COM5", "--csv", out},
         nullptr,
         3,
         "no such device"},
        {"malformed value", {"start", "--interval", "ten"}, nullptr, 2, "--interval"},
        {"value not offered", {"start", "--mode", "sideways"}, nullptr, 2, "--mode"},
        {"time-out of 0", {"--timeout", "0", "scan"}, nullptr, 2, "--timeout"},
        {"not an address", {"scan", "--port", "300.1.1.1"}, nullptr, 2, "not a port name"},
        {"a terminal that is no reader",
         {"--timeout", "100", "read", "--port", "COM6", "--csv", out},
         nullptr,
         3,
         "no answer within 0.1 s"},
        {"no reader anywhere",
         {"scan", "--port", "COM4", "--port", "COM5"},
         nullptr,
         3,
         "No reader on COM4, COM5:"},
        {"tag out of the field",
         {"read", "--port", "COM3", "--csv", out},
         "field off",
         4,
         "Reading UID Bank - Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        if (c.simCommand) {
            ASSERT_EQ(sim->Control(c.simCommand).rfind("ok", 0), 0u);
        }
        sim->ClearCommandLog();
        const Outcome run = Tmx(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("tmxctl: "), run.err.find("tmxctl: "))
            << "one message: " << run.err;
        EXPECT_FALSE(fs::exists(out));
        for (const std::string& command : sim->CommandLog())
            EXPECT_NE(command.rfind("5C10", 0), 0u) << "written to the tag: " << command;
        std::vector<std::string> leftovers;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().find("out.csv") != std::string::npos)
                leftovers.push_back(entry.path());
        EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    }
    ::close(silent);
}

}  // namespace

namespace {

// A whole bench run from the command line: inventory, start with options, simulated time,
// status, stop, read.
TEST_F(Tmxctl, BenchRunStartStatusStopRead) {
    StartSim(sim::TagPreset::Fresh);
    Outcome run = Tmx({"inventory"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "UID E0 3E 0A 5C 7B 3D 9F 21 \nAFI 00\nDSFID 01\n");

    run = Tmx({"start", "--interval", "1", "--touch", "off", "--high", "30"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Logging Started ...\n");
    EXPECT_NE(run.err.find("note: --high and --low are written in outband mode only"),
              std::string::npos)
        << run.err;
    sim->AdvanceMinutes(40);

    run = Tmx({"--json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json status = nlohmann::json::parse(run.out);
    EXPECT_EQ(status.at("started"), true);
    EXPECT_EQ(status.at("tempAdrCount"), 10);  // 40 samples, four per word

    run = Tmx({"stop"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Logging Stopped\n");

    run = Tmx({"-q", "read", "--csv", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SplitLines(run.out).size(), 1u + 40u);
}

// A preset file that is not text, too large or missing: told, and the tag is not touched.
TEST_F(Tmxctl, StartRefusesAPresetFileThatIsNoPreset) {
    StartSim(sim::TagPreset::Fresh);
    {
        std::ofstream binary(Path("binary.txt"), std::ios::binary);
        binary << "StartupTime=1\n" << std::string(1, '\0') << "\x7f";
    }
    {
        std::ofstream huge(Path("huge.txt"), std::ios::binary);
        huge.seekp((16 << 20) + 1);
        huge.put('\n');
    }
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c :
         {Case{"binary.txt", "not a text file"}, Case{"huge.txt", "not a readable preset file"},
          Case{"missing.txt", "not a readable preset file"}}) {
        SCOPED_TRACE(c.file);
        sim->ClearCommandLog();
        const Outcome run = Tmx({"start", "--preset", Path(c.file)});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(sim->CommandLog().empty());
    }
}

// The other subcommands print the window's result line, or their JSON object.
TEST_F(Tmxctl, SubcommandsPrintTheWindowsResultLine) {
    StartSim(sim::TagPreset::Fresh);
    struct Case {
        std::vector<std::string> args;
        const char* out;
        const char* progress;  // a status line on the way, on standard error
    };
    const std::vector<Case> cases = {
        {{"reader-default"}, "Reader set to default status\n", ""},
        {{"status"}, "Stopped with TempAdrCount: 0, TouchCount: 0\n", "Reading MONREG Bank..."},
        {{"-q", "status"}, "", ""},  // the exit status alone tells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome run = Tmx(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.progress), std::string::npos) << run.err;
        if (c.args.front() == "-q") {
            EXPECT_EQ(run.err, "");
        }
    }

    // The uncalibrated tag's readings are saturated; the window's calibration finds both values.
    const Outcome run = Tmx({"--json", "calibrate"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Calibration OK"), std::string::npos) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("status"), "Calibration completed successfully");
    EXPECT_GT(json.at("calX").get<int>(), 0);
    EXPECT_GT(json.at("calY").get<int>(), 0);
}

// A reader that stops answering while the tag is read: the failing bank's line, no file.
TEST_F(Tmxctl, AReaderFallingSilentMidReadEndsTheRead) {
    StartSim(sim::TagPreset::Logged);
    // The scan's five answers and the first banks come through, then nothing does.
    ASSERT_EQ(sim->Control("fault none 8").rfind("ok", 0), 0u);
    ASSERT_EQ(sim->Control("fault silence 1000").rfind("ok", 0), 0u);
    const Outcome run = Tmx({"--timeout", "50", "read", "--port", "COM3", "--csv", Path("out.csv"),
                             "--report", Path("report.txt")});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err,
        std::regex("tmxctl: Reading [A-Z]+ Bank - Error: the reader stopped answering\n$")))
        << run.err;
    EXPECT_FALSE(fs::exists(Path("out.csv")));
    EXPECT_FALSE(fs::exists(Path("report.txt")));
}

// A start whose write is not answered stops there: the tag never gets the start command.
TEST_F(Tmxctl, AFailingStepOfStartWritesNothingAfterIt) {
    StartSim(sim::TagPreset::Fresh);
    // The scan (5), the look at the run on the tag (four bank reads), the start's two bank
    // reads and its first limit write.
    constexpr std::size_t kAnswered = 13;
    ASSERT_EQ(sim->Control("fault none " + std::to_string(kAnswered)).rfind("ok", 0), 0u);
    ASSERT_EQ(sim->Control("fault silence 1000").rfind("ok", 0), 0u);
    sim->ClearCommandLog();
    const Outcome run = Tmx({"--timeout", "50", "start", "--interval", "5"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("tmxctl: "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> log = sim->CommandLog();
    ASSERT_GT(log.size(), kAnswered);
    const std::string failing = log[kAnswered];
    EXPECT_EQ(failing.rfind("5C10", 0), 0u) << failing;
    for (std::size_t i = kAnswered; i < log.size(); ++i)
        EXPECT_TRUE(log[i] == failing || log[i] == "1000") << "after the failing write: " << log[i];
}

// A reader behind a network module, named by its address and data port.
TEST_F(Tmxctl, ReadsAReaderBehindANetworkModule) {
    test::ChildProcess kestsim(KESTSIM_PATH, {"--speed", "0", "--preset", "logged", "--lan",
                                              "--data-port", "0", "--command-port", "0"});
    ASSERT_EQ(kestsim.Line().rfind("/dev/pts/", 0), 0u);
    std::smatch m;
    const std::string ready = kestsim.Line();
    ASSERT_TRUE(std::regex_search(ready, m, std::regex("^lan data (127\\.0\\.0\\.1:[0-9]+) ")))
        << ready;
    const std::string port = m[1];

    Outcome run = Tmx({"--trace", "--port", port, "-q", "read", "--csv", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("Scan Port 127.0.0.1\nTX >> S1001\n", 0), 0u) << run.err;
    EXPECT_EQ(SplitLines(run.out).size(), 1u + 240u);

    run = Tmx({"--json", "scan", "--port", port});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("reader").at("port"), port);

    // The reset closes the connection, waits and connects again.
    run = Tmx({"--port", port, "reader-default"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Reader set to default status\n");

    // Nobody serves the library's default data port of this address.
    run = Tmx({"scan", "--port", "127.0.0.1"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err, "tmxctl: 127.0.0.1:2101: connection refused\n");
}

// The README's bench run, as written there, in a folder where build/ is this build.
TEST_F(Tmxctl, TheReadmesBenchRunRunsAsWritten) {
    std::ifstream readme(std::string(PROJECT_SOURCE_DIR) + "/README.md");
    std::string script, line;
    bool inExample = false;
    while (std::getline(readme, line)) {
        if (line.find("<!-- bench-run example -->") != std::string::npos) {
            inExample = true;
        } else if (inExample && line.rfind("    ", 0) == 0) {
            script += line.substr(4) + "\n";
        } else if (inExample && !script.empty()) {
            break;
        }
    }
    ASSERT_FALSE(script.empty()) << "no example found in the README";
    fs::create_directory_symlink(PROJECT_BINARY_DIR, Path("build"));
    {
        std::ofstream out(Path("bench-run.sh"));
        out << "set -e\ncd " << folder << "\n" << script;
    }
    const Outcome run = Run("/bin/bash", {Path("bench-run.sh")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(SplitLines(ReadFile(Path("run.csv"))).size(), 1u + 180u);  // three hours, 1 minute
    const nlohmann::json json = nlohmann::json::parse(ReadFile(Path("run.json")));
    EXPECT_EQ(json.at("samples").size(), 180u);
    EXPECT_EQ(json.at("status").at("tempAdrCount"), 45);  // four samples a word
    // It ends with the archive's list: the run of the read, with its 180 samples.
    const auto lines = SplitLines(run.out);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2].rfind("run   uid", 0), 0u) << run.out;
    EXPECT_NE(lines.back().find("      1  "), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("      180  "), std::string::npos) << lines.back();
}

// Progress of a full read is drawn on a terminal, and only there.
TEST_F(Tmxctl, ProgressShowsOnATerminalOnly) {
    StartSim(sim::TagPreset::Logged);
    const std::regex progress("\\r *[0-9]+ %");
    Outcome run = Tmx({"read", "--csv", Path("a.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::regex_search(run.err, progress)) << run.err;

    run = Run(TMXCTL_PATH, {"read", "--csv", Path("b.csv")}, true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex("\\r100 %"))) << run.err;
    // Each status line starts clean: the progress is wiped first.
    EXPECT_NE(run.err.find("\r     \r"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(Path("a.csv")), ReadFile(Path("b.csv")));
}

// `start` fills the page from the preset file as the window loads it (CR LF, unknown keys
// ignored), then takes the options over it.
TEST_F(Tmxctl, StartTakesThePresetFileThenTheOptions) {
    StartSim(sim::TagPreset::Fresh);
    {
        std::ofstream preset(Path("preset.txt"), std::ios::binary);
        preset << "Value_STARTUP=0\r\nValue_LOGINTERVALL=3\r\nValue_TLIMH=25.0\r\n"
                  "Value_TLIML=5\r\nTEMP=1\r\nTOUCH=0\r\nLogMode=1\r\nColour=blue\r\n";
    }
    Outcome run = Tmx({"start", "--preset", Path("preset.txt"), "--low", "7.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Logging Started ...\n");
    const std::uint32_t limits = sim->ReadBlock(0x12);
    EXPECT_EQ(limits >> 24, 25u * 2 + 80) << "high limit from the file";
    EXPECT_EQ((limits >> 16) & 0xFF, 7u * 2 + 1 + 80) << "low limit from the option";

    run = Tmx({"-q", "read", "--json", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json configuration = nlohmann::json::parse(run.out).at("configuration");
    EXPECT_EQ(configuration.at("mode"), "outband");
    EXPECT_EQ(configuration.at("intervalMinutes"), 3);
    EXPECT_EQ(configuration.at("startupTimeMinutes"), 0);
    EXPECT_EQ(configuration.at("highLimitCelsius"), 25.0);
    EXPECT_EQ(configuration.at("lowLimitCelsius"), 7.5);
}

TEST(TmxctlPortName, SerialNamesAndNetworkAddresses) {
    struct Case {
        const char* text;
        bool valid;
        unsigned com;
        const char* address;
        int tcpPort;
    };
    const Case cases[] = {
        {"COM3", true, 3, "", 0},
        {"com123", true, 123, "", 0},
        {"COM0", false, 0, "", 0},
        {"COM1234", false, 0, "", 0},
        {"127.0.0.1", true, 0, "127.0.0.1", 0},
        {"192.168.001.010:2101", true, 0, "192.168.001.010", 2101},
        {"10.0.0.1:65535", true, 0, "10.0.0.1", 65535},
        {"10.0.0.1:0", false, 0, "", 0},
        {"10.0.0.1:65536", false, 0, "", 0},
        {"10.0.0.1:", false, 0, "", 0},
        {"10.0.0.1:21x", false, 0, "", 0},
        {"10.0.0.1 ", false, 0, "", 0},
        {"1.2.3", false, 0, "", 0},
        {"1.2.3.4.5", false, 0, "", 0},
        {"256.1.1.1", false, 0, "", 0},
        {"1.2.3.0001", false, 0, "", 0},
        {"1..3.4", false, 0, "", 0},
        {"", false, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Expected<cli::PortChoice> parsed = cli::ParsePortName(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(parsed.error(), std::string("not a port name: ") + c.text);
            continue;
        }
        const cli::PortChoice& port = *parsed;
        EXPECT_EQ(port.comNumber, c.com);
        EXPECT_EQ(port.address, c.address);
        EXPECT_EQ(port.tcpPort, c.tcpPort);
    }
}

// A FIFO or a link given as output stays what it is: the bytes go into the pipe, and into
// the file behind the link (there also when it does not exist yet).
TEST_F(Tmxctl, OutputsIntoAFifoOrThroughALinkLeaveThemInPlace) {
    StartSim(sim::TagPreset::Logged);
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const int pipe = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    fs::create_directory(Path("data"));
    { std::ofstream(Path("data/old.json")) << "old"; }
    fs::create_symlink("data/old.json", Path("old-link.json"));
    fs::create_symlink("data/new.csv", Path("new-link.csv"));

    const Outcome run = Tmx({"-q", "read", "--csv", Path("pipe"), "--json", Path("old-link.json"),
                             "--touch-csv", Path("new-link.csv"), "--report", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string piped;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe, buffer, sizeof buffer)) > 0;) piped.append(buffer, n);
    ::close(pipe);
    EXPECT_EQ(SplitLines(piped).size(), 1u + 240u);
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
    EXPECT_TRUE(fs::is_symlink(Path("old-link.json")));
    EXPECT_TRUE(fs::is_symlink(Path("new-link.csv")));
    EXPECT_EQ(nlohmann::json::parse(ReadFile(Path("data/old.json"))).at("version"), 2);
    EXPECT_EQ(SplitLines(ReadFile(Path("data/new.csv"))).size(), 3u);

    // Nobody reads the pipe now: told at once, not left waiting.
    const Outcome unread = Tmx({"-q", "read", "--csv", Path("pipe")});
    EXPECT_EQ(unread.status, 5);
    EXPECT_NE(unread.err.find("could not open " + Path("pipe")), std::string::npos) << unread.err;
}

}  // namespace

namespace {

// Outputs are all or nothing: each fault is found before the tag is read, or, found while
// writing, leaves every old file as it was and no new one.
TEST_F(Tmxctl, OutputsAreWrittenAllOrNothing) {
    StartSim(sim::TagPreset::Logged);
    fs::create_directory(Path("data"));
    fs::create_symlink(Path("data/target.csv"), Path("link.csv"));
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    { std::ofstream(Path("old.json")) << "old"; }
    struct Case {
        const char* context;
        std::vector<std::string> args;
        int status;
        std::string message;
        bool tagRead;  // the fault shows only while writing
    };
    const std::vector<Case> cases = {
        {"a path under /proc",
         {"--json", Path("new.json"), "--csv", "/proc/x.csv"},
         5,
         "will not write into the kernel's files: /proc/x.csv",
         false},
        {"a path under /sys", {"--csv", "/sys/x.csv"}, 5, "/sys/x.csv", false},
        {"two outputs, one file",
         {"--csv", Path("same.txt"), "--json", Path("same.txt")},
         2,
         "--csv and --json name the same file",
         false},
        {"one file by two spellings",
         {"--csv", Path("data/../same.txt"), "--json", Path("same.txt")},
         2,
         "name the same file",
         false},
        {"a link and the file behind it",
         {"--csv", Path("link.csv"), "--touch-csv", Path("data/target.csv")},
         2,
         "--csv and --touch-csv name the same file",
         false},
        {"an existing file twice",
         {"--report", Path("old.json"), "--json", Path("old.json")},
         2,
         "name the same file",
         false},
        {"a FIFO nobody reads",
         {"--json", Path("new.json"), "--csv", Path("pipe")},
         5,
         "could not open " + Path("pipe") + ": nobody reads this FIFO",
         false},
        {"a folder that is not there",
         {"--json", Path("new.json"), "--csv", Path("no/x.csv")},
         5,
         "cannot write into " + Path("no") + ": no such folder",
         false},
        {"a report into a folder that is not there",
         {"--json", Path("new.json"), "--pdf", Path("no/run.pdf")},
         5,
         "cannot write into " + Path("no") + ": no such folder",
         false},
        {"a graph that is no PNG, SVG or PDF",
         {"--plot", Path("graph.jpg")},
         2,
         "a .png, .svg or .pdf file",
         false},
        {"a graph too small",
         {"--plot", Path("g.png"), "--plot-size", "99x600"},
         2,
         "99x600",
         false},
        {"a report on a device that fails the write",
         {"--plot", Path("graph.png"), "--pdf", "/dev/full"},
         5,
         "could not write /dev/full",
         true},
        {"a device that fails the write",
         {"--json", Path("old.json"), "--csv", "/dev/full"},
         5,
         "could not write /dev/full",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        sim->ClearCommandLog();
        std::vector<std::string> args{"-q", "read", "--port", "COM3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind("tmxctl: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(".tmp-"), std::string::npos) << "a temporary name: " << run.err;
        EXPECT_EQ(!sim->CommandLog().empty(), c.tagRead);
        EXPECT_EQ(ReadFile(Path("old.json")), "old");
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "old.json" && name != "data" && name != "link.csv" && name != "pipe" &&
                name != "stdout" && name != "stderr")
                left.push_back(name);
        }
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// An outband run stopped in the middle of its last word: the unwritten half is listed but
// flagged, and the summary leaves it out.
TEST_F(Tmxctl, AnOutbandRunFlagsItsUnwrittenHalfAndSummarisesTheRest) {
    sim::Options options;
    options.demo = true;
    sim = std::make_unique<sim::Simulator>(options);
    std::string error;
    const kest::Status started = sim->Start();
    ASSERT_TRUE(started) << started.error();
    com.Map(3, sim->DevicePath());
    ASSERT_EQ(Tmx({"-q", "start", "--touch", "off", "--interval", "2", "--mode", "outband",
                   "--high", "30", "--low", "10"})
                  .status,
              0);
    ASSERT_EQ(sim->Control("advance 4h").rfind("ok", 0), 0u);
    ASSERT_EQ(Tmx({"-q", "stop"}).status, 0);

    const Outcome run = Tmx({"read", "--csv", Path("run.csv"), "--json", Path("run.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> csv = SplitLines(ReadFile(Path("run.csv")));
    ASSERT_EQ(csv.size(), 1u + 12u);
    for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(csv[i].substr(csv[i].size() - 4), ",yes");
    EXPECT_EQ(csv[12].substr(csv[12].size() - 15), ",0,-40.00,maybe");

    const nlohmann::json json = nlohmann::json::parse(ReadFile(Path("run.json")));
    EXPECT_EQ(json.at("samples").at(11).at("maybe_unwritten"), true);
    EXPECT_FALSE(json.at("samples").at(10).contains("maybe_unwritten"));
    const nlohmann::json& summary = json.at("summary");
    EXPECT_EQ(summary.at("samples"), 11);
    EXPECT_EQ(summary.at("maybeUnwritten"), 1);
    EXPECT_EQ(summary.at("maximum").at("celsius"), 39.0);
    EXPECT_EQ(summary.at("maximum").at("minute"), 109);
    EXPECT_EQ(summary.at("limits").at("above"), 11);
    EXPECT_EQ(summary.at("limits").at("below"), 0);

    // Nothing went to standard output, so the summary did.
    EXPECT_NE(run.out.find("samples: 11 (1 more that may be unwritten memory"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("maximum: 39.00 \xC2\xB0"
                           "C at "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("(minute 109)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("above the high limit (30.0 \xC2\xB0"
                           "C): 11\nbelow the low limit "
                           "(10.0 \xC2\xB0"
                           "C): 0\n"),
              std::string::npos)
        << run.out;
}

// In continuous mode the zero bytes after the last written byte of the last word are flagged;
// the first byte of a word is always written.
TEST_F(Tmxctl, AContinuousRunFlagsTheZeroRestOfItsLastWord) {
    StartSim(sim::TagPreset::Logged);
    const std::uint32_t last = 0x1C + 10 + 59;  // A = 10, 60 words
    struct Case {
        std::uint32_t word;
        const char* written;  // of the last four samples
    };
    for (const Case& c :
         {Case{0x00007A7Au, "yes,yes,maybe,maybe"}, Case{0x00000000u, "yes,maybe,maybe,maybe"},
          Case{0x7A007A7Au, "yes,yes,yes,yes"}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word);
        sim->WriteBlock(last, c.word);
        const Outcome run = Tmx({"-q", "read", "--csv", "-"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> csv = SplitLines(run.out);
        ASSERT_EQ(csv.size(), 1u + 240u);
        std::string written;
        for (std::size_t i = 237; i <= 240; ++i)
            written += (i > 237 ? "," : "") + csv[i].substr(csv[i].rfind(',') + 1);
        EXPECT_EQ(written, c.written);
    }
}

// The graph and the summaries of one read against its JSON: the curve has a point for every
// listed sample that is surely written (at its minute and temperature, on the file's linear
// scales), none for a maybe-unwritten one, and in outband mode a separate piece for each
// stretch the tag logged without a gap; the mean is of the samples drawn, and in outband
// mode it says so.
TEST_F(Tmxctl, TheGraphDrawsTheListedSamplesAndTheSummariesTheirMean) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::size_t> pieces;  // points per piece of the curve
        int maybeUnwritten;
        const char* meanLine;  // the summary's label
    };
    const std::vector<Case> cases = {
        // Touch off (X stays on, interrupt mode off): every half of every word. Startup 1 min,
        // interval 1, a sample at the end of each interval: 5 above, 3 below, 1 above, with
        // stretches inside the limits between; the ninth half leaves the last word's high half
        // unwritten.
        {"outband, touch off, with gaps",
         [&] {
             StartSim(sim::TagPreset::Fresh);
             ASSERT_EQ(sim->Control("temp 35").rfind("ok", 0), 0u);
             const Outcome start = Tmx({"-q", "start", "--touch", "off", "--interval", "1",
                                        "--mode", "outband", "--high", "30", "--low", "10"});
             ASSERT_EQ(start.status, 0) << start.err;
             for (const char* step :
                  {"advance 390s", "temp 20", "advance 600s", "temp 5", "advance 180s", "temp 20",
                   "advance 240s", "temp 35", "advance 60s", "temp 20", "advance 120s"})
                 ASSERT_EQ(sim->Control(step).rfind("ok", 0), 0u) << step;
             ASSERT_EQ(Tmx({"-q", "stop"}).status, 0);
         },
         {5, 3, 1},
         1,
         "mean of the logged (out-of-limit) samples"},
        // 60 words, the last holding two samples: 238 drawn, no cliff to -40 C.
        {"continuous, count not a multiple of four",
         [&] {
             StartSim(sim::TagPreset::Logged);
             sim->WriteBlock(0x1C + 10 + 59, 0x00007A7Au);
         },
         {238},
         2,
         "mean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        if (HasFatalFailure()) return;
        const Outcome read = Tmx({"read", "--json", Path("run.json"), "--plot", Path("run.svg"),
                                  "--pdf", Path("run.pdf")});
        ASSERT_EQ(read.status, 0) << read.err;
        const nlohmann::json json = nlohmann::json::parse(ReadFile(Path("run.json")));
        const bool outband = json.at("configuration").at("mode") == "outband";
        const int interval = json.at("configuration").at("intervalMinutes");

        // The samples the graph should draw, in pieces split at the gaps.
        std::vector<std::vector<nlohmann::json>> expected;
        int unwritten = 0;
        double sum = 0.0;
        int previous = 0;
        for (const nlohmann::json& sample : json.at("samples")) {
            if (sample.value("maybe_unwritten", false)) {
                ++unwritten;
                continue;
            }
            const int minute = sample.at("minute");
            if (expected.empty() || (outband && minute - previous > interval))
                expected.emplace_back();
            expected.back().push_back(sample);
            previous = minute;
            sum += sample.at("celsius").get<double>();
        }
        EXPECT_EQ(unwritten, c.maybeUnwritten);
        std::vector<std::size_t> sizes;
        for (const auto& piece : expected) sizes.push_back(piece.size());
        ASSERT_EQ(sizes, c.pieces);

        const std::vector<std::vector<SvgPoint>> pieces =
            SvgCurvePieces(ReadFile(Path("run.svg")), "rgb(100%,0%,0%)");
        ASSERT_EQ(pieces.size(), expected.size());
        // Pixels from minutes and degrees: fixed by the first and the last sample, and by
        // the coldest and the warmest.
        std::vector<std::pair<nlohmann::json, SvgPoint>> drawn;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            ASSERT_EQ(pieces[p].size(), expected[p].size()) << "piece " << p;
            for (std::size_t i = 0; i < pieces[p].size(); ++i)
                drawn.push_back({expected[p][i], pieces[p][i]});
        }
        auto minute = [](const auto& d) { return d.first.at("minute").template get<double>(); };
        auto celsius = [](const auto& d) { return d.first.at("celsius").template get<double>(); };
        const auto [coldest, warmest] = std::minmax_element(
            drawn.begin(), drawn.end(),
            [&](const auto& a, const auto& b) { return celsius(a) < celsius(b); });
        const auto& first = drawn.front();
        const auto& last = drawn.back();
        for (const auto& d : drawn) {
            EXPECT_NEAR(d.second.x,
                        first.second.x + (minute(d) - minute(first)) *
                                             (last.second.x - first.second.x) /
                                             (minute(last) - minute(first)),
                        0.01)
                << d.first;
            if (celsius(*warmest) > celsius(*coldest)) {
                EXPECT_NEAR(d.second.y,
                            coldest->second.y + (celsius(d) - celsius(*coldest)) *
                                                    (warmest->second.y - coldest->second.y) /
                                                    (celsius(*warmest) - celsius(*coldest)),
                            0.01)
                    << d.first;
            }
        }

        // The mean of what is drawn, labelled in the text, the JSON and the PDF.
        const double mean = sum / double(drawn.size());
        const nlohmann::json& summary = json.at("summary");
        EXPECT_NEAR(summary.at("meanCelsius").get<double>(), mean, 1e-9);
        EXPECT_EQ(summary.at("meanOf"), outband ? "logged (out-of-limit) samples" : "all samples");
        EXPECT_NE(read.out.find(monitor::Printf("\n%s: %.2f \xC2\xB0"
                                                "C\n",
                                                c.meanLine, mean)),
                  std::string::npos)
            << read.out;
        // Each figure on a line of its own: the note of what was left out on its own row,
        // never over the label of the mean.
        const std::string pdf = PdfText(Path("run.pdf"));
        auto literal = [](const std::string& text) {
            return std::regex_replace(text, std::regex(R"([.*+?^$()\[\]{}|\\])"), R"(\$&)");
        };
        std::string meanRow = monitor::Printf("%.2f \u00b0C", mean);
        if (outband) meanRow += ", the mean of the logged (out-of-limit) samples";
        EXPECT_TRUE(std::regex_search(pdf, std::regex("\n *Mean +" + literal(meanRow) + "\n")))
            << pdf;
        EXPECT_TRUE(
            std::regex_search(pdf, std::regex("\n *Left out +" + std::to_string(c.maybeUnwritten) +
                                              " that may be unwritten memory\n")))
            << pdf;
        sim->Stop();
        sim.reset();
    }
}

// start refuses what the page would have clamped, a running log, and warns of uncalibrated
// touch sensors.
TEST_F(Tmxctl, StartRefusesValuesOutOfRangeAndARunningLog) {
    StartSim(sim::TagPreset::Fresh);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> refused = {
        {{"--interval", "-5"}, "--interval: Value -5 not in range 1 to 255"},
        {{"--interval", "100000"}, "--interval: Value 100000 not in range 1 to 255"},
        {{"--average", "99"}, "--average: Value 99 not in range 0 to 15"},
        {{"--startup", "-1"}, "--startup: Value -1 not in range 0 to 60000"},
        {{"--alarm-count", "225"}, "--alarm-count: Value 225 not in range 0 to 224"},
        {{"--high", "90"}, "--high: Value 90 not in range -50.0 to 80.0"},
        {{"--low", "40", "--high", "30", "--mode", "outband"},
         "--low (40.0) must be below --high (30.0)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args.front() + " " + c.args.at(1));
        sim->ClearCommandLog();
        std::vector<std::string> args{"start"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(sim->CommandLog().empty());
    }

    // Touch sensors on a tag never calibrated: started, with one warning.
    Outcome run = Tmx({"start", "--interval", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: the touch sensors were never calibrated; their verdicts "
                           "mean nothing until 'tmxctl calibrate' has run\n"),
              std::string::npos)
        << run.err;

    // A logging tag keeps its run unless --force is given.
    ASSERT_EQ(sim->Control("advance 61m").rfind("ok", 0), 0u);
    run = Tmx({"status"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex("\nlogging since [-0-9T:+]+, 12 samples so far\n$")))
        << run.out;
    sim->ClearCommandLog();
    run = Tmx({"start", "--touch", "off"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.err,
              "tmxctl: the tag E03E0A5C7B3D9F21 is logging, with 12 samples that are not in the "
              "archive; read them first (tmxctl read) or give --force to stop that run and erase "
              "them\n");
    for (const std::string& command : sim->CommandLog())
        EXPECT_NE(command.rfind("5C10", 0), 0u) << "written to the tag: " << command;
    run = Tmx({"start", "--touch", "off", "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Logging Started ...\n");
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
}

// start and calibrate erase the tag's run: refused while the run is not safely in the archive
// (a read holding every word the tag logged), whatever the archive; --force erases it.
TEST_F(Tmxctl, StartAndCalibrateKeepARunTheArchiveLacks) {
    const std::string unread =
        "tmxctl: the tag E03E0A5C7B3D9F21 holds 242 samples of a run that is not in the archive";
    const std::string howTo = "; read it first (tmxctl read) or give --force to erase them\n";
    enum class After { Unchanged, Calibrated, Started };
    struct Case {
        const char* what;
        sim::TagPreset preset;
        // Run before the command: tmxctl arguments, or {"advance", "<minutes>"} for the tag.
        std::vector<std::vector<std::string>> setup;
        std::vector<std::string> args;
        int status;
        std::string err;  // found in standard error (the one message there with -q)
        After after;
    };
    const std::vector<Case> cases = {
        {"calibrate, finished run never read",
         sim::TagPreset::Logged,
         {},
         {"-q", "calibrate"},
         4,
         unread + howTo,
         After::Unchanged},
        {"start, finished run never read",
         sim::TagPreset::Logged,
         {},
         {"-q", "start"},
         4,
         unread + howTo,
         After::Unchanged},
        {"calibrate after the run was read",
         sim::TagPreset::Logged,
         {{"-q", "read"}},
         {"-q", "calibrate"},
         0,
         "",
         After::Calibrated},
        {"start after the run was read",
         sim::TagPreset::Logged,
         {{"-q", "read"}},
         {"-q", "start"},
         0,
         "",
         After::Started},
        {"read into another archive",
         sim::TagPreset::Logged,
         {{"-q", "--archive", Path("other.sqlite"), "read"}},
         {"-q", "calibrate"},
         4,
         unread + howTo,
         After::Unchanged},
        {"the same store named by --archive",
         sim::TagPreset::Logged,
         {{"-q", "--archive", Path("other.sqlite"), "read"}},
         {"-q", "--archive", Path("other.sqlite"), "calibrate"},
         0,
         "",
         After::Calibrated},
        {"archive off: every run is at risk",
         sim::TagPreset::Logged,
         {{"-q", "read"}},
         {"-q", "--no-archive", "start"},
         4,
         unread +
             " (the archive is off); read it first (tmxctl --archive FILE read) or give --force "
             "to erase them\n",
         After::Unchanged},
        {"calibrate --force",
         sim::TagPreset::Logged,
         {},
         {"-q", "calibrate", "--force"},
         0,
         "",
         After::Calibrated},
        {"start --force without an archive",
         sim::TagPreset::Logged,
         {},
         {"-q", "--no-archive", "start", "--force"},
         0,
         "",
         After::Started},
        // Read halfway: the words logged since are not in the archive.
        {"samples logged after the read",
         sim::TagPreset::Fresh,
         {{"-q", "start", "--touch", "off"},
          {"advance", "20"},
          {"-q", "read"},
          {"advance", "20"},
          {"-q", "stop"}},
         {"-q", "calibrate"},
         4,
         "tmxctl: the tag E03E0A5C7B3D9F21 holds 40 samples of a run that is not in the "
         "archive" +
             howTo,
         After::Unchanged},
        // In the archive, but still logging: only --force stops it.
        {"calibrate a logging tag",
         sim::TagPreset::Fresh,
         {{"-q", "start", "--touch", "off"}, {"advance", "20"}, {"-q", "read"}},
         {"-q", "calibrate"},
         4,
         " is logging since ",
         After::Unchanged},
        {"a tag that never logged",
         sim::TagPreset::Fresh,
         {},
         {"-q", "--no-archive", "start"},
         0,
         "",
         After::Started},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (sim) sim->Stop();
        std::error_code ignored;
        fs::remove_all(folder + ".data", ignored);
        fs::remove(Path("other.sqlite"), ignored);
        StartSim(c.preset);
        for (const std::vector<std::string>& step : c.setup) {
            if (step.front() == "advance") {
                sim->AdvanceMinutes(std::stoi(step.at(1)));
                continue;
            }
            const Outcome run = Tmx(step);
            ASSERT_EQ(run.status, 0) << step.back() << ": " << run.err;
        }
        const std::array<std::uint32_t, 256> before = sim->Memory();
        const Outcome run = Tmx(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        const std::uint32_t status = sim->ReadBlock(0x10);
        switch (c.after) {
            case After::Unchanged:
                EXPECT_EQ(sim->Memory(), before);
                break;
            case After::Calibrated:
                EXPECT_EQ(status, 0u) << "the calibration clears the status register";
                break;
            case After::Started:
                EXPECT_NE(status & 0x8000u, 0u) << "STARTMON";
                EXPECT_EQ(status & 0xFFu, 0u) << "a new run holds no words yet";
                break;
        }
    }
}

// Limits halfway between two tenths reach the tag as the page writes them when typed (22.45 is
// 22.5, -7.05 is -7.1), from the options and from a preset file alike, although neither number
// is exactly a double.
TEST_F(Tmxctl, StartWritesLimitsAsThePageRoundsThem) {
    StartSim(sim::TagPreset::Fresh);  // 0.5 C a step, offset 40 C
    {
        std::ofstream preset(Path("halves.txt"));
        preset << "Value_TLIMH=22.45\nValue_TLIML=-7.05\nTEMP=1\nLogMode=1\n";
    }
    // The word the page's start writes for the same texts typed.
    monitor::ConfigPage page = monitor::PageFor(monitor::MonitorConfig{});
    page[monitor::ConfigField::LimitHigh] = "22.45";
    page[monitor::ConfigField::LimitLow] = "-7.05";
    const monitor::MonitorConfig typed = monitor::NormalisedConfig(page, monitor::MonitorState{});
    const monitor::TemperatureScale scale = monitor::TemperatureScaleFromUidWord(0x3228);
    const std::uint32_t pageWord =
        static_cast<std::uint32_t>(*monitor::TemperatureLimitRaw(typed.limitHigh, scale) << 8 |
                                   *monitor::TemperatureLimitRaw(typed.limitLow, scale));
    EXPECT_EQ(pageWord, 125u << 8 | 65u) << "22.5 C and -7.1 C";

    for (const std::vector<std::string>& given :
         {std::vector<std::string>{"--mode", "outband", "--high", "22.45", "--low", "-7.05"},
          std::vector<std::string>{"--preset", Path("halves.txt")}}) {
        SCOPED_TRACE(given.front());
        sim->WriteBlock(0x10, 0);  // a tag that holds no run
        sim->WriteBlock(0x12, 0);
        std::vector<std::string> args{"--no-archive", "start", "--touch", "off"};
        args.insert(args.end(), given.begin(), given.end());
        const Outcome run = Tmx(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(sim->ReadBlock(0x12) >> 16, pageWord);
    }
}

// A limit is refused, with nothing written, when the tag could not hold it as asked (its raw
// byte would wrap), is no number, or is not below the other once rounded to tenths, from the
// options or from a preset file alike. Limits that are not written are not looked at.
TEST_F(Tmxctl, StartRefusesLimitsTheTagCannotHoldAsAsked) {
    StartSim(sim::TagPreset::Fresh);  // 0.5 C a step, offset 40 C: -40.0 to 87.5 C
    {
        std::ofstream preset(Path("inverted.txt"));
        preset << "Value_TLIMH=10\nValue_TLIML=20\nTEMP=1\nLogMode=1\n";
    }
    const std::string inverted = Path("inverted.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;                  // on standard error
        std::optional<std::uint32_t> limits;  // bits 16-31 of block 0x12 after a start
    };
    const std::vector<Case> cases = {
        {{"--mode", "outband", "--low", "-45"},
         2,
         "tmxctl: --low -45.0 is below what this tag can hold (-40.0 to 87.5 C)\n",
         std::nullopt},
        {{"--mode", "outband", "--low", "-40.5", "--high", "0"},
         2,
         "tmxctl: --low -40.5 is below what this tag can hold (-40.0 to 87.5 C)\n",
         std::nullopt},
        {{"--mode", "outband", "--high", "nan"}, 2, "--high: Value nan not in range", std::nullopt},
        {{"--mode", "outband", "--high", "inf"}, 2, "--high: Value inf not in range", std::nullopt},
        {{"--mode", "outband", "--high", "30.04", "--low", "30"},
         2,
         "tmxctl: --low (30.0) must be below --high (30.0)\n",
         std::nullopt},
        {{"--preset", inverted},
         2,
         "tmxctl: Value_TLIML of " + inverted + " (20.0) must be below Value_TLIMH of " + inverted +
             " (10.0)\n",
         std::nullopt},
        {{"--preset", inverted, "--high", "25"}, 0, "", 0x8278u},  // 25 C and 20 C
        // The ends of what the tag holds reach it as raw 0 and 255.
        {{"--mode", "outband", "--low", "-40", "--high", "80"}, 0, "", 0xF000u},
        // Continuous: the limits are not written, whatever the tag could hold.
        {{"--low", "-45", "--high", "-44"}, 0, "note: --high and --low", std::nullopt},
        {{"--low", "30", "--high", "20"}, 0, "note: --high and --low", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        sim->WriteBlock(0x10, 0);  // a tag that holds no run
        sim->WriteBlock(0x12, 0);
        sim->ClearCommandLog();
        std::vector<std::string> args{"--no-archive", "start", "--touch", "off"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            for (const std::string& command : sim->CommandLog())
                EXPECT_TRUE(command.rfind("5C", 0) != 0 && command.rfind("6C", 0) != 0)
                    << "sent to the tag: " << command;
            continue;
        }
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(sim->ReadBlock(0x12) >> 16, c.limits.value_or(0u));
    }
}

}  // namespace
