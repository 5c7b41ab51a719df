// A scripted reader on a pseudo-terminal: it checks the exact bytes it receives and answers with
// scripted bytes and pauses, or vanishes (closes its side) when told to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kest::test {

class ScriptedReader {
public:
    ScriptedReader();
    ~ScriptedReader();
    ScriptedReader(const ScriptedReader&) = delete;
    ScriptedReader& operator=(const ScriptedReader&) = delete;

    // The terminal device the library opens.
    const std::string& path() const { return path_; }
    // A descriptor of the terminal side held by the test: it keeps the terminal alive across the
    // library's reopen and shows the line settings the library applied (tcgetattr).
    int terminalFd() const { return terminalFd_; }

    // Script steps, run in order by start().
    ScriptedReader& expect(const std::string& bytes);  // exactly these bytes must arrive
    ScriptedReader& send(const std::string& bytes);
    ScriptedReader& pause(int milliseconds);
    ScriptedReader& vanish();  // close the reader's side

    void start();
    // Waits for the script to end; returns the mismatches and missed expectations.
    std::vector<std::string> finish();

private:
    struct Step {
        enum Kind { Expect, Send, Pause, Vanish } kind;
        std::string bytes;
        int milliseconds;
    };
    void run();
    bool readExactly(std::size_t count, std::string& out);

    int master_ = -1;
    int terminalFd_ = -1;
    std::string path_;
    std::vector<Step> steps_;
    std::vector<std::string> failures_;
    std::thread thread_;
};

// Points KESTLIB_COM<n> at a path for the lifetime of the object.
class ComMapping {
public:
    ComMapping(int number, const std::string& path);
    ~ComMapping();

private:
    std::string variable_;
};

// Bytes from a list of values, for frames written as hex.
std::string bytes(std::initializer_list<int> values);
// Hex text of bytes, for failure messages.
std::string hex(const std::string& bytes);
// The STX/ETX frame of a command, as the reader receives it.
std::string frame(const std::string& command);

}  // namespace kest::test
