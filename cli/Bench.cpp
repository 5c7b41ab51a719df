#include "cli/Bench.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <thread>

#include "reader/DeviceWatch.h"
#include "reader/PortCheck.h"

namespace kest::cli {
namespace {

using reader::CReader;

void Sleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One port that gave no reader: how to name it, why, and whether it opened at all.
struct PortProblem {
    std::string label;  // "COM7 (/dev/ttyS6)", "127.0.0.1:2101"
    std::string reason;
    bool opened = false;
};

PortProblem DiagnosePort(const CReader& reader, const PortChoice& port) {
    PortProblem problem;
    const std::string device = !port.device.empty()  ? port.device
                               : port.comNumber != 0 ? reader::ComDevicePath(port.comNumber)
                                                     : "";
    const std::string comName = "COM" + std::to_string(port.comNumber);
    const int tcpPort = port.tcpPort != 0 ? port.tcpPort : reader::kLanDataPort;
    problem.label = !port.device.empty()  ? port.device
                    : port.comNumber != 0 ? comName + " (" + device + ")"
                                          : port.address + ":" + std::to_string(tcpPort);
    problem.opened = reader.GetScanEnd() != CReader::ScanEnd::NotOpened;
    switch (reader.GetScanEnd()) {
        case CReader::ScanEnd::Connected:
            break;
        case CReader::ScanEnd::NoAnswer:
            problem.reason = "no answer within " + reader::SecondsText(reader.GetRequestTimeout());
            break;
        case CReader::ScanEnd::BadAnswer:
            problem.reason = "no readable answer (" + reader.GetScanStatusText() + ")";
            break;
        case CReader::ScanEnd::UnknownAnswer:
            problem.reason = "it answers, but not as a known reader";
            break;
        case CReader::ScanEnd::NotOpened:
            // Why, as the library recorded it at its open.
            if (const std::optional<reader::OpenProblem> cause = reader::LastOpenProblem()) {
                problem.reason = cause->text;
                // The hint names the device itself.
                if (cause->permission) problem.label = port.device.empty() ? comName : port.device;
            } else {
                // Refused for a reason of the library's own (its status text says which).
                problem.reason = "cannot be opened (" + reader.GetScanStatusText() + ")";
            }
            break;
    }
    return problem;
}

// "COM1 to COM9" for the search without --port, else the names as given.
std::string PortsTried(const std::vector<std::string>& given) {
    if (given.empty()) return "COM1 to COM9";
    std::string names;
    for (const std::string& name : given) names += (names.empty() ? "" : ", ") + name;
    return names;
}

}  // namespace

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tmxctl: %s\n", message.c_str());
    return status;
}

Expected<unsigned> ParseComName(const std::string& name) {
    const auto refused = [&] { return Failure("not a COM name: " + name); };
    if (name.size() < 4 || name.size() > 6) return refused();
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return refused();
    unsigned number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return refused();
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (number == 0) return refused();
    return number;
}

Expected<PortChoice> ParsePortName(const std::string& text) {
    const auto refused = [&] { return Failure("not a port name: " + text); };
    PortChoice port;
    if (const Expected<unsigned> com = ParseComName(text)) {
        port.comNumber = *com;
        return port;
    }
    if (text.size() > 1 && text[0] == '/') {
        port.device = text;
        return port;
    }
    // Four groups of 1 to 3 digits, each at most 255, then perhaps ":" and 1 to 5 digits.
    std::size_t i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0 && (i >= text.size() || text[i++] != '.')) return refused();
        unsigned value = 0;
        std::size_t digits = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (digits == 0 || digits > 3 || value > 255) return refused();
    }
    port.address = text.substr(0, i);
    if (i == text.size()) return port;
    if (text[i] != ':' || text.size() - i - 1 == 0 || text.size() - i - 1 > 5) return refused();
    long tcpPort = 0;
    for (++i; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return refused();
        tcpPort = tcpPort * 10 + (text[i] - '0');
    }
    if (tcpPort < 1 || tcpPort > 65535) return refused();
    port.tcpPort = static_cast<int>(tcpPort);
    return port;
}

Bench::Bench(const Options& options)
    : m_options(options),
      m_sink(stderr),
      m_reader(options.trace ? &m_sink : nullptr),
      m_view(options.quiet ? nullptr : stderr),
      m_monitor{
          m_reader, m_image, m_state, m_view, false, Sleep, [] { return std::time(nullptr); }} {
    const bool terminal = !options.quiet && isatty(STDERR_FILENO) == 1;
    m_view.EnableProgress(terminal);
    m_reader.SetRequestTimeout(options.timeoutMs);
    m_reader.SetFailedTryFunction([this, terminal](int attempt, CReader::TagFailure cause) {
        // A device that went away ends the operation now, not after the tries' time-outs.
        if (const unsigned port = m_reader.GetPortNumber(); port != 0) {
            const std::string device = reader::ComDevicePath(port);
            if (!reader::DeviceWatch::DevicePresent(device)) {
                // The reader drops the link; the operation ends with its outcome, and Fail
                // gives the one message. The failing step's status line would only precede it.
                m_monitor.connected = false;
                m_deviceGone = (PortName() == device ? device : PortName() + " (" + device + ")") +
                               ": the device is gone";
                m_view.Mute();
                return CReader::AfterFailedTry::DeviceGone;
            }
        }
        // A silent reader costs a time-out per try: someone watching is told it is still trying.
        if (terminal && cause == CReader::TagFailure::NoAnswer)
            m_view.ShowNote("no answer from " + PortName() + ", try " + std::to_string(attempt) +
                            " of " + std::to_string(CReader::kMaxTries));
        return CReader::AfterFailedTry::TryAgain;
    });
}

Bench::~Bench() {
    if (m_monitor.connected) m_reader.Disconnect();
}

int Bench::Fail(int status, const std::string& message) const {
    if (!m_deviceGone.empty()) return cli::Fail(kExitNoReader, m_deviceGone);
    return cli::Fail(status, Explain(status, message));
}

std::string Bench::Explain(int status, const std::string& message) const {
    if (status == kExitNoReader && !m_connectFailure.empty()) return m_connectFailure;
    if (status != kExitTagError) return message;
    const reader::TagResult& last = m_reader.LastTagResult();
    // A device that went away is told by Fail, in a message of its own.
    if (last.cause == CReader::TagFailure::DeviceGone) return message;
    const std::string cause = reader::DescribeTagFailure(last);
    return cause.empty() ? message : message + ": " + cause;
}

bool Bench::Connect() {
    std::vector<std::string> names = m_options.ports;
    if (names.empty())
        for (unsigned n = 1; n <= 9; ++n) names.push_back("COM" + std::to_string(n));
    std::vector<PortProblem> problems;
    for (const std::string& name : names) {
        Expected<PortChoice> parsed = ParsePortName(name);
        if (!parsed) continue;
        PortChoice& port = *parsed;
        // A device path opens through the COM number that names it, as in the window.
        if (!port.device.empty() && (port.comNumber = reader::ComNumberForDevice(port.device)) == 0)
            continue;
        // The port is recorded as given: a device path stays a path, a COM name is "COM<n>".
        const bool found = !port.device.empty()  ? m_reader.Scan(port.comNumber, port.device)
                           : port.comNumber != 0 ? m_reader.Scan(port.comNumber)
                                                 : m_reader.Scan(name);
        if (found) {
            m_monitor.connected = true;
            m_connectFailure.clear();
            return true;
        }
        problems.push_back(DiagnosePort(m_reader, port));
    }
    // One port: one line naming it. Several: a line for each below the one that names them all.
    if (problems.empty()) return false;
    if (problems.size() == 1) {
        const PortProblem& p = problems.front();
        m_connectFailure = (p.opened ? "No reader on " : "") + p.label + ": " + p.reason;
    } else {
        m_connectFailure = "No reader on " + PortsTried(m_options.ports) + ":";
        for (const PortProblem& p : problems)
            m_connectFailure += "\n  " + p.label + ": " + p.reason;
    }
    return false;
}

}  // namespace kest::cli
