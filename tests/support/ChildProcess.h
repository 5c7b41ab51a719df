// A program run as a child process with its standard input and output on pipes: the simulator
// program as the tests drive it (first lines tell where it serves, control commands in,
// answers out).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kest::test {

class ChildProcess {
public:
    // Starts `path` with `args`; standard error stays the test's.
    ChildProcess(const std::string& path, const std::vector<std::string>& args);
    // Kills the program unless it has ended and was waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // One line of output without its line feed; "" after 10 s without one, or at its end.
    std::string Line();
    // Writes `command` as a line and returns the next line of output.
    std::string Ask(const std::string& command);
    void CloseStdin();
    // The exit status (128 + signal when killed) once it ended within 10 s, else -1.
    int Wait();
    // SIGTERM, then Wait().
    int Terminate();

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_pending;
};

}  // namespace kest::test
