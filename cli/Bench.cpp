#include "cli/Bench.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <thread>

namespace kest::cli {
namespace {

void Sleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tmxctl: %s\n", message.c_str());
    return status;
}

bool ParseComName(const std::string& name, unsigned& number) {
    if (name.size() < 4 || name.size() > 6) return false;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return number > 0;
}

bool ParsePortName(const std::string& text, PortChoice& port) {
    port = PortChoice{};
    if (ParseComName(text, port.comNumber)) return true;
    // Four groups of 1 to 3 digits, each at most 255, then perhaps ":" and 1 to 5 digits.
    std::size_t i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0 && (i >= text.size() || text[i++] != '.')) return false;
        unsigned value = 0;
        std::size_t digits = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (digits == 0 || digits > 3 || value > 255) return false;
    }
    port.address = text.substr(0, i);
    if (i == text.size()) return true;
    if (text[i] != ':' || text.size() - i - 1 == 0 || text.size() - i - 1 > 5) return false;
    long tcpPort = 0;
    for (++i; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        tcpPort = tcpPort * 10 + (text[i] - '0');
    }
    if (tcpPort < 1 || tcpPort > 65535) return false;
    port.tcpPort = static_cast<int>(tcpPort);
    return true;
}

Bench::Bench(const Options& options)
    : m_options(options),
      m_sink(stderr),
      m_reader(options.trace ? &m_sink : nullptr),
      m_view(options.quiet ? nullptr : stderr),
      m_monitor{
          m_reader, m_image, m_state, m_view, false, Sleep, [] { return std::time(nullptr); }} {
    m_view.EnableProgress(!options.quiet && isatty(STDERR_FILENO) == 1);
    m_reader.SetRequestTimeout(options.timeoutMs);
}

Bench::~Bench() {
    if (m_monitor.connected) m_reader.Disconnect();
}

bool Bench::Connect() {
    std::vector<std::string> names = m_options.ports;
    if (names.empty())
        for (unsigned n = 1; n <= 9; ++n) names.push_back("COM" + std::to_string(n));
    for (const std::string& name : names) {
        PortChoice port;
        if (!ParsePortName(name, port)) continue;
        if (port.comNumber != 0 ? m_reader.Scan(port.comNumber) : m_reader.Scan(name)) {
            m_monitor.connected = true;
            return true;
        }
    }
    return false;
}

}  // namespace kest::cli
