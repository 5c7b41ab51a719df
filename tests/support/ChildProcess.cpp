/*
 * Runs a program with its standard input and output on two pipes and trades text lines with it.
 * The parent keeps the write end of one pipe and the read end of the other. Line() hands out
 * buffered output one line at a time, so Ask() is a write followed by Line(). Wait() reaps the
 * child once and records it, so the destructor kills only a child not yet reaped.
 */
#include "tests/support/ChildProcess.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "tests/support/Wait.h"

namespace kest::test {

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args) {
    int in[2], out[2];
    // When a pipe fails, m_pid stays -1 and both descriptors stay -1, so Line and Ask return ""
    // and Wait returns -1.
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    m_pid = ::fork();
    // The child must close its copy of the write end of its stdin pipe, or it would never see end
    // of file after CloseStdin().
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_toChild = in[1];
    m_fromChild = out[0];
}

ChildProcess::~ChildProcess() {
    if (m_toChild >= 0) ::close(m_toChild);
    if (m_fromChild >= 0) ::close(m_fromChild);
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string ChildProcess::Line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // A line already buffered is returned without reading, so several lines arriving in one
        // read come out one per call.
        const std::size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fromChild, POLLIN, 0};
        // The 10 s deadline covers the whole call, not each read; a timeout or poll error gives
        // "".
        if (m_fromChild < 0 || left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return "";
        char b[4096];
        const ssize_t n = ::read(m_fromChild, b, sizeof b);
        // 0 is end of file: the child closed its output.
        if (n <= 0) return "";
        m_pending.append(b, std::size_t(n));
    }
}

std::string ChildProcess::Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (m_toChild < 0 || ::write(m_toChild, line.data(), line.size()) != ssize_t(line.size()))
        return "";
    return Line();
}

void ChildProcess::CloseStdin() {
    if (m_toChild >= 0) ::close(m_toChild);
    m_toChild = -1;
}

int ChildProcess::Wait() {
    if (m_pid <= 0 || m_reaped) return -1;
    int status = -1;
    WaitUntil(
        [&] {
            int st = 0;
            if (::waitpid(m_pid, &st, WNOHANG) != m_pid) return false;
            m_reaped = true;
            // A normal exit gives its code; a child killed by SIGKILL (9) gives 137.
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return true;
        },
        10000);
    return status;
}

int ChildProcess::Terminate() {
    if (m_pid > 0 && !m_reaped) ::kill(m_pid, SIGTERM);
    return Wait();
}

}  // namespace kest::test
