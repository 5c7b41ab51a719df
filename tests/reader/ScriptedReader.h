#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A scripted reader on a pseudo-terminal, for tests that need byte-exact answers (odd model
// strings, bytes above 0x7F, short or broken answers). It takes the STX/ETX frames that the
// host sends, records each command text, and writes whatever the handler returns for it
// (raw bytes, framing included; no answer when the handler returns nothing).
class ScriptedReader {
public:
    using Handler = std::function<std::optional<std::string>(const std::string& command)>;

    ScriptedReader();
    ~ScriptedReader();
    ScriptedReader(const ScriptedReader&) = delete;
    ScriptedReader& operator=(const ScriptedReader&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    std::string DevicePath() const { return m_path; }

    void SetHandler(Handler handler);
    std::vector<std::string> Commands() const;
    void ClearCommands();

    // Answer builders: a plain frame, an acknowledged frame (text "A" + data at the host),
    // and the negative acknowledge (text "N").
    static std::string Frame(const std::string& data);
    static std::string Ack(const std::string& data);
    static std::string Nak() { return std::string(1, '\x15'); }

private:
    void Serve();
    void HandleFrame(const std::string& command);

    int m_master = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<std::string> m_commands;
};
