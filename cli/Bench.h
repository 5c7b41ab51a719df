// What every tmxctl subcommand shares: the options, the exit statuses, the one
// failure message, and the bench (reader, tag image, state and text view) that the
// monitor operations run on.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/Expected.h"
#include "cli/Pictures.h"
#include "cli/TextView.h"
#include "monitor/MonitorView.h"
#include "reader/CReader.h"

namespace kest::cli {

// Exit statuses; the README lists them.
enum Exit {
    kExitOk = 0,
    kExitBadArguments = 2,
    kExitNoReader = 3,
    kExitTagError = 4,
    kExitOutputError = 5,
    kExitArchiveError = 6,  // the results archive could not be opened, read or written
};

// `start`: what is not given keeps the preset's (or a missing preset's) value.
struct StartOptions {
    std::string preset;
    std::optional<int> startup, interval, average, alarmCount;
    std::optional<double> high, low;
    std::optional<bool> temperature, touch, outband;
    bool force = false;  // erase the tag's run: logging, or not in the archive
};

struct Options {
    std::vector<std::string> ports;
    unsigned timeoutMs = reader::CReader::kDefaultTimeoutMs;
    bool json = false;
    bool trace = false;
    bool quiet = false;
    // read
    std::string report, dump, csv, touchCsv, jsonFile;
    std::string note;  // kept with the read in the archive and in its JSON
    PictureOptions pictures;
    bool force = false;  // replace read-only output files
    StartOptions start;
    bool calibrateForce = false;  // calibrate a tag whose run is not in the archive
};

// Prints "tmxctl: <message>" on standard error and returns `status`. Bench::Fail explains
// the message first with what the bench learned.
int Fail(int status, const std::string& message);

// "COM" (any case) and 1 to 3 digits, as the library takes them: the number.
Expected<unsigned> ParseComName(const std::string& name);

// A port as --port names it: "COM<n>", a serial device's path ("/dev/ttyUSB0", a link under
// /dev/serial/by-id/), or a reader behind a network module as a dotted IPv4 address with an
// optional ":<TCP port>" (else the library's 2101).
struct PortChoice {
    unsigned comNumber = 0;  // 0 for a network address or a device path
    std::string device;      // the path as given, for a device path
    std::string address;
    int tcpPort = 0;  // 0 = the library's default
};
// Fails with "not a port name: <text>".
Expected<PortChoice> ParsePortName(const std::string& text);

class Bench {
public:
    explicit Bench(const Options& options);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // The connect dialog's search: each port in turn until a known reader answers.
    bool Connect();
    // The failure message for `status` with what this bench learned: which port, which
    // device and why for no reader (3), what the reader did for a tag operation (4).
    std::string Explain(int status, const std::string& message) const;
    // Fail with the message explained; once the reader's device went away, with status 3 and
    // "<port>: the device is gone" whatever the operation said.
    int Fail(int status, const std::string& message) const;

    monitor::MonitorSession& Session() { return m_monitor; }
    reader::CReader& Reader() { return m_reader; }
    TextView& View() { return m_view; }
    monitor::TagMemoryImage& Image() { return m_image; }
    monitor::MonitorState& State() { return m_state; }
    // The port as the command line named it ("COM3" for any spelling of a COM name).
    const std::string& PortName() const { return m_reader.GetPortLabel(); }

private:
    const Options& m_options;
    StreamSink m_sink;
    reader::CReader m_reader;
    TextView m_view;
    monitor::TagMemoryImage m_image;
    monitor::MonitorState m_state;
    monitor::MonitorSession m_monitor;
    // After a failed Connect: why each port tried failed, as one message (a line per port when
    // there were several).
    std::string m_connectFailure;
    // Set when the reader's device went away during a tag operation.
    std::string m_deviceGone;
};

}  // namespace kest::cli
