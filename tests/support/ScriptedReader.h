// A reader on the far side of a pseudo-terminal, for tests that need byte-exact control of what
// the host receives. It works in one of two modes:
//   - script: the Expect/Send/Pause/Vanish steps run in order once Start() is called; every byte
//     the host sends must match an Expect step, and Finish() lists what did not;
//   - handler: without script steps, Start() serves until Stop(): it takes the STX/ETX frames the
//     host sends, records each command text, and writes whatever the handler returns for it
//     (raw bytes, framing included; nothing when it returns no answer).
#pragma once

#include "base/Expected.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kest::test {

class ScriptedReader {
public:
    using Handler = std::function<std::optional<std::string>(const std::string& command)>;

    // Opens the terminal at once, so that its path can be mapped before Start(); a failure shows
    // in Start() and in Finish().
    ScriptedReader();
    ~ScriptedReader();
    ScriptedReader(const ScriptedReader&) = delete;
    ScriptedReader& operator=(const ScriptedReader&) = delete;

    // The terminal device the host opens.
    const std::string& DevicePath() const { return m_path; }
    // A descriptor of the terminal side held by the test: it keeps the terminal (and its number)
    // alive while the host closes and reopens it, and shows the line settings the host applied.
    int TerminalFd() const { return m_terminal; }

    // Script steps.
    ScriptedReader& Expect(const std::string& bytes);  // exactly these bytes must arrive
    ScriptedReader& Send(const std::string& bytes);
    ScriptedReader& Pause(int milliseconds);
    ScriptedReader& Vanish();  // close both sides of the terminal, as an unplugged adapter

    // Handler mode.
    void SetHandler(Handler handler);
    std::vector<std::string> Commands() const;  // command texts received, oldest first
    void ClearCommands();

    // Runs the script, or serves the handler when there is no script, on a thread of its own.
    kest::Status Start();
    // Waits for the script to end (ends serving in handler mode); returns the mismatches and
    // missed expectations, one text each.
    std::vector<std::string> Finish();
    // Ends either mode now; a script left unfinished is not reported.
    void Stop();

    // Frames as they travel on the line: a plain frame (what the host sends, and an answer
    // without acknowledge), an acknowledged answer ("A" + data at the host), and the negative
    // acknowledge ("N" at the host).
    static std::string Frame(const std::string& data);
    static std::string Ack(const std::string& data);
    static std::string Nak();

private:
    struct Step {
        enum Kind { Expect, Send, Pause, Vanish } kind;
        std::string bytes;
        int milliseconds;
    };
    void RunScript();
    void Serve();
    void HandleFrame(const std::string& command);
    bool ReadExactly(std::size_t count, std::string& out);
    bool WriteAll(const std::string& bytes);

    int m_master = -1;
    int m_terminal = -1;
    std::string m_path;
    std::string m_openError;
    std::vector<Step> m_steps;
    std::vector<std::string> m_failures;  // written by the thread, read after it ended
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex;  // guards the handler and the command list
    Handler m_handler;
    std::vector<std::string> m_commands;
};

}  // namespace kest::test
