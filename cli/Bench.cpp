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

Bench::Bench(const Options& options)
    : m_options(options),
      m_sink(stderr),
      m_reader(options.trace ? &m_sink : nullptr),
      m_view(options.quiet ? nullptr : stderr),
      m_monitor{
          m_reader, m_image, m_state, m_view, false, Sleep, [] { return std::time(nullptr); }} {
    m_view.EnableProgress(!options.quiet && isatty(STDERR_FILENO) == 1);
}

Bench::~Bench() {
    if (m_monitor.connected) m_reader.Disconnect();
}

bool Bench::Connect() {
    std::vector<unsigned> numbers;
    if (m_options.ports.empty()) {
        for (unsigned n = 1; n <= 9; ++n) numbers.push_back(n);
    } else {
        for (const std::string& name : m_options.ports) {
            unsigned n = 0;
            if (ParseComName(name, n)) numbers.push_back(n);
        }
    }
    for (unsigned n : numbers) {
        if (m_reader.Scan(n)) {
            m_monitor.connected = true;
            return true;
        }
    }
    return false;
}

}  // namespace kest::cli
