// tmxctl's messages: a failure names the port, the device and the cause, and a device this
// user may not open the remedy; retries of a silent reader show on a terminal; an unknown
// subcommand, --version, the one JSON form of a tag's identity, the port recorded as given,
// and read-only output files.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <kestlib/KestLib.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TmxctlBench.h"
#include "monitor/model/ProgramInfo.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentTerminal.h"

namespace {

using namespace kest;
using namespace kest::test;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// No reader: every kind of port that gives none, each named with its device and why.
TEST_F(Tmxctl, NoReaderMessagesNameThePortTheDeviceAndTheCause) {
    const std::string missing = Path("no/such/tty7");
    const std::string notSerial = Path("plain-file");
    { std::ofstream(notSerial) << "not a terminal\n"; }
    SilentTerminal silent, locked, held;
    ASSERT_FALSE(silent.Path().empty());
    ASSERT_FALSE(locked.Path().empty());
    ASSERT_FALSE(held.Path().empty());
    // Another program's lock on the device, as the library's own lock would be.
    const int holder = ::open(held.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const bool root = ::geteuid() == 0;
    // As Debian hands out a USB serial device: root:dialout 0660.
    const struct group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    if (root) {
        ASSERT_EQ(::chown(locked.Path().c_str(), 0, dialout->gr_gid), 0);
    }
    ASSERT_EQ(::chmod(locked.Path().c_str(), 0660), 0);
    const std::string hint = "permission denied on " + locked.Path() +
                             ": add your user to the group 'dialout' and log in again\n";
    com.Map(7, missing);
    com.Map(6, silent.Path());
    com.Map(5, locked.Path());
    com.Map(4, notSerial);
    com.Map(8, held.Path());
    const std::string refused = "127.0.0.1:" + std::to_string(FreeLoopbackPort());

    struct Case {
        const char* context;
        std::vector<std::string> args;
        std::string message;  // the whole of standard error
        bool asNonRoot = false;
    };
    const std::vector<Case> cases = {
        {"a COM name whose device does not exist",
         {"read", "--port", "COM7", "--csv", Path("out.csv")},
         "tmxctl: COM7 (" + missing + "): no such device\n"},
        {"a terminal that opens but never answers; the wait is the one in use",
         {"--timeout", "100", "status", "--port", "COM6"},
         "tmxctl: No reader on COM6 (" + silent.Path() + "): no answer within 0.1 s\n"},
        {"a device this user may not open: why, and how to mend it",
         {"inventory", "--port", "COM5"},
         "tmxctl: COM5: " + hint,
         true},
        {"the same device named by its path",
         {"inventory", "--port", locked.Path()},
         "tmxctl: " + locked.Path() + ": " + hint,
         true},
        {"a file that is no serial device",
         {"scan", "--port", "COM4"},
         "tmxctl: COM4 (" + notSerial + "): not a serial device\n"},
        {"a device another program holds",
         {"scan", "--port", "COM8"},
         "tmxctl: COM8 (" + held.Path() + "): in use by another program\n"},
        {"a network port that refuses",
         {"status", "--port", refused},
         "tmxctl: " + refused + ": connection refused\n"},
        {"several ports: a line for each, below the one naming them",
         {"--timeout", "100", "scan", "--port", "COM7", "--port", "COM6", "--port", refused},
         "tmxctl: No reader on COM7, COM6, " + refused + ":\n  COM7 (" + missing +
             "): no such device\n  COM6 (" + silent.Path() + "): no answer within 0.1 s\n  " +
             refused + ": connection refused\n"},
    };
    // Root opens any device: it runs that case as nobody, or skips it when nobody cannot run
    // this build's tmxctl.
    const char* kSetpriv = "/usr/bin/setpriv";
    const std::vector<std::string> nobody{"--reuid=65534", "--regid=65534", "--clear-groups",
                                          TMXCTL_PATH};
    const auto asNobody = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = nobody;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    const bool canDrop =
        root && ::access(kSetpriv, X_OK) == 0 && Run(kSetpriv, asNobody({"--version"})).status == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        if (c.asNonRoot && root && !canDrop) continue;
        const Outcome run = c.asNonRoot && root ? Run(kSetpriv, asNobody(c.args)) : Tmx(c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }

    // Without --port the search names the whole range and every port's device.
    const Outcome run = Tmx({"--timeout", "100", "scan"});
    EXPECT_EQ(run.status, 3);
    const std::vector<std::string> lines = SplitLines(run.err);
    ASSERT_EQ(lines.size(), 1u + 9u) << run.err;
    EXPECT_EQ(lines[0], "tmxctl: No reader on COM1 to COM9:");
    EXPECT_EQ(lines[4], "  COM4 (" + notSerial + "): not a serial device");
    EXPECT_EQ(lines[6], "  COM6 (" + silent.Path() + "): no answer within 0.1 s");
    EXPECT_EQ(lines[9].rfind("  COM9 (", 0), 0u) << lines[9];
    EXPECT_TRUE(EndsWith(lines[9], "): no such device")) << lines[9];
    ::close(holder);
}

// A tag operation that fails: the failing step's status line, then what the reader did.
TEST_F(Tmxctl, TagFailuresTellASilentReaderFromAnEmptyField) {
    StartSim(sim::TagPreset::Logged);
    constexpr const char* kScanAnswers = "fault none 5";  // the probe and the configuration
    struct Case {
        const char* context;
        std::vector<const char*> simCommands;
        std::vector<std::string> args;
        const char* message;  // the last line of standard error
    };
    const std::vector<Case> cases = {
        {"the tag out of the field",
         {"field off"},
         {"status"},
         "tmxctl: Reading MONREG Bank - Error: the reader answers, but no tag is in its field"},
        {"the tag command failing as with no tag, in the middle of a read",
         {kScanAnswers, "fault notag 1000"},
         {"read", "--csv", Path("out.csv")},
         "tmxctl: Reading UID Bank - Error: the reader answers, but no tag is in its field"},
        {"the inventory of an empty field",
         {"field off"},
         {"inventory"},
         "tmxctl: Not Found: the reader answers, but no tag is in its field"},
        {"the reader falling silent after the scan",
         {kScanAnswers, "fault silence 1000"},
         {"--timeout", "50", "status"},
         "tmxctl: Reading MONREG Bank - Error: the reader stopped answering"},
        {"the reader refusing every command after the scan",
         {kScanAnswers, "fault nak 1000"},
         {"status"},
         "tmxctl: Reading MONREG Bank - Error: the reader refused the command"},
        {"answers with a bad check byte: the library's text says which damage",
         {kScanAnswers, "fault badbcc 1000"},
         {"status"},
         "tmxctl: Reading MONREG Bank - Error: the reader's answers came damaged (checksum "
         "error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        ASSERT_EQ(sim->Control("fault clear").rfind("ok", 0), 0u);
        ASSERT_EQ(sim->Control("field on").rfind("ok", 0), 0u);
        for (const char* command : c.simCommands)
            ASSERT_EQ(sim->Control(command).rfind("ok", 0), 0u) << command;
        const Outcome run = Tmx(c.args);
        EXPECT_EQ(run.status, 4) << run.err;
        const std::vector<std::string> lines = SplitLines(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.message) << run.err;
        // Standard error is a file: no retry lines.
        EXPECT_EQ(run.err.find("no answer from"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Path("out.csv")));
    }
}

// On a terminal, each try a silent reader lets pass gets a line; -q keeps them away.
TEST_F(Tmxctl, RetriesOfASilentReaderShowOnATerminal) {
    StartSim(sim::TagPreset::Fresh);
    ASSERT_EQ(sim->Control("fault none 5").rfind("ok", 0), 0u);
    ASSERT_EQ(sim->Control("fault silence 1000").rfind("ok", 0), 0u);
    Outcome run = Run(TMXCTL_PATH, {"--timeout", "50", "status"}, true);
    EXPECT_EQ(run.status, 4) << run.err;
    const std::regex retry("no answer from COM3, try ([0-9]+) of 10\r?\n");
    std::vector<int> tries;
    for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), retry);
         it != std::sregex_iterator(); ++it)
        tries.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(tries, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << run.err;
    EXPECT_NE(run.err.find("tmxctl: Reading MONREG Bank - Error: the reader stopped answering"),
              std::string::npos)
        << run.err;

    ASSERT_EQ(sim->Control("fault clear").rfind("ok", 0), 0u);
    ASSERT_EQ(sim->Control("fault none 5").rfind("ok", 0), 0u);
    ASSERT_EQ(sim->Control("fault silence 1000").rfind("ok", 0), 0u);
    run = Run(TMXCTL_PATH, {"-q", "--timeout", "50", "status"}, true);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.err.find("no answer from"), std::string::npos) << run.err;
}

TEST_F(Tmxctl, AnUnknownSubcommandIsNamedWithTheListOfSubcommands) {
    const std::string list =
        "  subcommands: scan, read, inventory, reader-default, status, stop, calibrate, start, "
        "archive, ports, serve, station\n";
    struct Case {
        const char* context;
        std::vector<std::string> args;
        std::string message;
    };
    const std::string archiveList = "  subcommands: list, show, import, export, sync, compare\n";
    const std::vector<Case> cases = {
        {"a word that is no subcommand", {"foo"}, "tmxctl: unknown subcommand 'foo'\n" + list},
        {"no subcommand at all", {}, "tmxctl: a subcommand is required\n" + list},
        {"only global options",
         {"-q", "--port", "COM3"},
         "tmxctl: a subcommand is required\n" + list},
        {"a word that is none of archive's subcommands",
         {"archive", "foo"},
         "tmxctl: unknown subcommand 'foo'\n" + archiveList},
        {"archive's typo behind an option of the program",
         {"archive", "--no-archive", "lsit"},
         "tmxctl: unknown subcommand 'lsit'\n" + archiveList},
        {"archive alone", {"archive"}, "tmxctl: archive: a subcommand is required\n" + archiveList},
        {"behind global options",
         {"--port", "COM3", "-q", "raed"},
         "tmxctl: unknown subcommand 'raed'\n" + list},
        {"an extra word behind a real subcommand is no unknown subcommand",
         {"read", "foo"},
         "tmxctl: The following argument was not expected: foo\n"},
        {"nor one behind a subcommand of archive",
         {"archive", "list", "foo"},
         "tmxctl: The following argument was not expected: foo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        const Outcome run = Tmx(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Tmxctl, VersionNamesTheProgramAndTheLibrary) {
    char library[64] = {};
    ASSERT_EQ(kestlib_version(library, sizeof library), KESTLIB_OK);
    const std::string expected = std::string("tmxctl ") + monitor::kProgramVersion + " (" +
                                 monitor::kProgramName + ")\n" + library + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--version", "scan"}}) {
        SCOPED_TRACE(args.size());
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
}

// The tag's identity has one form in every JSON: inventory's is read's.
TEST_F(Tmxctl, InventoryJsonGivesTheIdentityAsReadJsonDoes) {
    StartSim(sim::TagPreset::Fresh);
    ASSERT_EQ(sim->Control("poke 1 0x00210142").rfind("ok", 0), 0u);  // DSFID 0x01, AFI 0x42
    Outcome run = Tmx({"--json", "inventory"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json inventory = nlohmann::json::parse(run.out);
    EXPECT_EQ(inventory.at("uid"), "E03E0A5C7B3D9F21");
    EXPECT_EQ(inventory.at("afi"), 0x42);
    EXPECT_EQ(inventory.at("dsfid"), 1);

    run = Tmx({"-q", "read", "--json", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json identity = nlohmann::json::parse(run.out).at("identity");
    EXPECT_EQ(inventory.at("uid"), identity.at("uid"));
    EXPECT_EQ(inventory.at("afi"), identity.at("afi"));
}

// A tag swapped on the simulated reader is the one the next inventory finds, by the UID the
// simulator named.
TEST_F(Tmxctl, InventoryFindsTheTagPutOnTheReaderInstead) {
    StartSim(sim::TagPreset::Fresh);
    ASSERT_EQ(sim->Control("tag new E03E0123456789AB"), "ok tag E03E0123456789AB fresh");
    Outcome run = Tmx({"inventory"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "UID E0 3E 01 23 45 67 89 AB \nAFI 00\nDSFID 01\n");

    const std::string answer = sim->Control("tag new random logged");
    ASSERT_EQ(answer.rfind("ok tag ", 0), 0u) << answer;
    run = Tmx({"--json", "inventory"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("uid"), answer.substr(7, 16));
}

// The permission hint suggests joining the device's group only where that group may read and
// write it and is not root's; otherwise it says who may open the device. A user other than
// root is needed to be refused: root runs tmxctl as nobody.
TEST_F(Tmxctl, APermissionHintNamesTheRemedyThatHelps) {
    const char* kSetpriv = "/usr/bin/setpriv";
    const std::vector<std::string> nobody{"--reuid=65534", "--regid=65534", "--clear-groups",
                                          TMXCTL_PATH};
    if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0)
        GTEST_SKIP() << "needs root to give the device away and setpriv to drop to nobody";
    std::vector<std::string> version = nobody;
    version.push_back("--version");
    if (Run(kSetpriv, version).status != 0) GTEST_SKIP() << "nobody cannot run this build";
    const struct group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    const struct passwd* daemon = ::getpwnam("daemon");
    ASSERT_NE(daemon, nullptr);

    struct Case {
        const char* context;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string hint;  // after "permission denied on <device>"
    };
    const std::vector<Case> cases = {
        {"a group that may read and write: join it", 0, dialout->gr_gid, 0660,
         ": add your user to the group 'dialout' and log in again"},
        {"root's alone", 0, 0, 0600, ": only root may open it (mode 0600 root:root)"},
        {"root's group may read and write: joining it is no remedy", 0, 0, 0660,
         ": only root may open it (mode 0660 root:root)"},
        {"a group that may only read", 0, dialout->gr_gid, 0640,
         ": only root may open it (mode 0640 root:dialout)"},
        {"another owner's alone", daemon->pw_uid, dialout->gr_gid, 0600,
         ": only daemon and root may open it (mode 0600 daemon:dialout)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        SilentTerminal terminal;
        ASSERT_FALSE(terminal.Path().empty());
        ASSERT_EQ(::chown(terminal.Path().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(terminal.Path().c_str(), c.mode), 0);
        com.Map(5, terminal.Path());
        for (const std::string& port : {std::string("COM5"), terminal.Path()}) {
            std::vector<std::string> args = nobody;
            args.insert(args.end(), {"scan", "--port", port});
            const Outcome run = Run(kSetpriv, args);
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.err, "tmxctl: " + port + ": permission denied on " + terminal.Path() +
                                   c.hint + "\n");
        }
    }
}

// A port is recorded as it was given: a device path stays a path in the result line, the
// JSON and the archive; any spelling of a COM name is "COM3".
TEST_F(Tmxctl, APortIsRecordedAsItWasGiven) {
    StartSim(sim::TagPreset::Logged);
    const std::string device = sim->DevicePath();
    struct Case {
        const char* context;
        std::vector<std::string> ports;
        std::string recorded;
    };
    const std::vector<Case> cases = {
        {"a device path", {"--port", device}, device},
        {"a COM name in small letters", {"--port", "com3"}, "COM3"},
        {"the search of COM1 to COM9", {}, "COM3"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        std::vector<std::string> args = c.ports;
        args.push_back("scan");
        Outcome result = Tmx(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "KESTRON QRC on " + c.recorded + "\n");

        args = c.ports;
        args.insert(args.end(), {"-q", "read", "--json", Path("run.json")});
        result = Tmx(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const nlohmann::json json = nlohmann::json::parse(ReadFile(Path("run.json")));
        EXPECT_EQ(json.at("reader").at("port"), c.recorded);

        // Each read is a new read of the sim's one run.
        ++run;
        const Outcome shown = Tmx({"archive", "show", "1", "--read", std::to_string(run)});
        ASSERT_EQ(shown.status, 0) << shown.err;
        const std::string line = SplitLines(shown.out).at(0);
        EXPECT_NE(line.find(", " + c.recorded + " on "), std::string::npos) << line;
        // Reads within one second are one read: the next one waits for the next second.
        const std::time_t now = std::time(nullptr);
        test::WaitUntil([&] { return std::time(nullptr) != now; }, 2000);
    }
}

// A regular file whose mode does not let this user write it is refused before the tag is
// read, and left as it was; --force replaces it. Root is held to the mode as anyone else.
TEST_F(Tmxctl, AReadOnlyOutputIsRefusedUnlessForced) {
    StartSim(sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"-q", "read"}).status, 0);  // run 1 in the archive
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* context;
        std::vector<std::string> command;  // the output file follows
        const char* name;
        mode_t mode;
        uid_t owner;  // root only: the file is given away
        bool refused;
    };
    const std::vector<Case> cases = {
        {"read", {"read", "--csv"}, "run.csv", 0444, 0, true},
        {"archive show", {"archive", "show", "1", "--report"}, "run.txt", 0400, 0, true},
        {"archive compare", {"archive", "compare", "1", "--plot"}, "graph.svg", 0444, 0, true},
        {"archive export", {"archive", "export", "--csv"}, "all.csv", 0444, 0, true},
        {"writable by its owner only, who is somebody else",
         {"read", "--csv"},
         "theirs.csv",
         0644,
         65534,
         true},
        {"writable by everybody, whose file it is",
         {"read", "--csv"},
         "shared.csv",
         0666,
         65534,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        if (c.owner != 0 && !root) continue;
        const std::string path = Path(c.name);
        { std::ofstream(path) << "kept"; }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
        }
        std::vector<std::string> args = c.command;
        args.push_back(path);
        sim->ClearCommandLog();
        Outcome run = Tmx(args);
        if (c.refused) {
            EXPECT_EQ(run.status, 5) << run.err;
            EXPECT_EQ(run.err, "tmxctl: will not replace a read-only file: " + path +
                                   " (--force replaces it)\n");
            EXPECT_EQ(ReadFile(path), "kept");
            EXPECT_TRUE(sim->CommandLog().empty()) << "the tag was read";
            args.push_back("--force");
            run = Tmx(args);
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadFile(path), "kept");
    }
}

}  // namespace
