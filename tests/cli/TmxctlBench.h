// The bench of the tmxctl tests: tmxctl run as its own process (standard error to a file or a
// pseudo-terminal) against the in-process simulator on COM3, a scratch folder, a fixed time
// zone, and the window's own read for comparison.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <kestlib/KestLib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/TextView.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/model/Report.h"
#include "monitor/ResultsOperations.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/monitor/ScopedTimeZone.h"
#include "tests/support/ComMapping.h"
#include "tests/support/Wait.h"

namespace kest::test {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Tmxctl : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-tmxctl-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        com.MapAllAway();
        // Every read keeps its reading: beside the scratch folder (whose files the tests
        // count), never in the home folder.
        ::setenv("XDG_DATA_HOME", (folder + ".data").c_str(), 1);
        ::unsetenv("TMX_ARCHIVE");
    }
    void TearDown() override {
        if (sim) sim->Stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(folder + ".data", ignored);
    }

    void StartSim(sim::TagPreset preset) {
        sim::Options options;
        options.preset = preset;
        sim = std::make_unique<sim::Simulator>(options);
        std::string error;
        const kest::Status started = sim->Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(3, sim->DevicePath());
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // Where reads go by default.
    std::string ArchivePath() const { return folder + ".data/tmxmonitor/archive.sqlite"; }

    Outcome Tmx(const std::vector<std::string>& args) { return Run(TMXCTL_PATH, args); }

    // Runs `program` with `args` and waits for its end (at most 60 s). Standard error goes to
    // a file, or with `errOnTerminal` to a pseudo-terminal whose output is collected.
    Outcome Run(const std::string& program, const std::vector<std::string>& args,
                bool errOnTerminal = false) {
        const std::string outPath = Path("stdout"), errPath = Path("stderr");
        std::string terminal;
        int master = -1;
        if (errOnTerminal) {
            master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
            terminal = ::ptsname(master);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = errOnTerminal
                                ? ::open(terminal.c_str(), O_WRONLY | O_NOCTTY)
                                : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        Outcome run;
        const auto drain = [&] {
            char b[4096];
            ssize_t n;
            while (master >= 0 && (n = ::read(master, b, sizeof b)) > 0) run.err.append(b, n);
        };
        test::WaitUntil(
            [&] {
                int st = 0;
                if (waitpid(pid, &st, WNOHANG) != pid) return false;
                run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return true;
            },
            60000, drain);
        if (run.status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        run.out = ReadFile(outPath);
        if (master >= 0) {
            drain();
            ::close(master);
        } else {
            run.err = ReadFile(errPath);
        }
        return run;
    }

    // Starts tmxctl with standard output and error to `<name>.out` and `<name>.err` in the
    // scratch folder and returns at once; WaitForEnd collects it.
    pid_t LaunchTmx(const std::vector<std::string>& args, const std::string& name) {
        const std::string outPath = Path(name + ".out"), errPath = Path(name + ".err");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv{const_cast<char*>(TMXCTL_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TMXCTL_PATH, argv.data());
            _exit(127);
        }
        return pid;
    }

    // The exit status of `pid` once it ended, `meanwhile` called while it runs; after
    // `limitMs` it is killed and -1 returned.
    int WaitForEnd(pid_t pid, const std::function<void()>& meanwhile, int limitMs = 60000) {
        int status = -1;
        const bool ended = test::WaitUntil(
            [&] {
                int st = 0;
                if (waitpid(pid, &st, WNOHANG) == pid) {
                    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                    return true;
                }
                meanwhile();
                return false;
            },
            limitMs);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return status;
    }

    // The saved report of the window's "Read Monitor Data" of the tag as it is now: the
    // same read, in this process, through the reader object.
    std::string WindowSavedReport() {
        reader::CReader reader(nullptr);
        reader.SetDelayFunction([](unsigned) {});
        if (!reader.Scan(3)) return "<no reader>";
        monitor::TagMemoryImage image;
        monitor::MonitorState state;
        cli::TextView view(nullptr);
        monitor::MonitorSession session{
            reader, image, state, view, true, [](unsigned) {}, [] { return std::time(nullptr); }};
        monitor::ReadTagToPage(session, true, Path("window-dump.txt"));
        const std::string report = monitor::BuildReport(
            {image, state, std::time(nullptr), monitor::kProgramName, monitor::kProgramVersion},
            monitor::kSavedReport);
        reader.Disconnect();
        return report;
    }

    std::string folder;
    test::ComMapping com;
    test::ScopedTimeZone zone;
    std::unique_ptr<sim::Simulator> sim;
};

}  // namespace kest::test
