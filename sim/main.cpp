// kestsim: a simulated reader with a TMX7450 tag on a pseudo-terminal.
// Prints the terminal's path as its first line, then reads control commands
// from standard input, one per line, and prints one answer per command.
// Ends on "quit", SIGINT or SIGTERM. At the end of standard input it says so and serves on
// (a reader does not go away with its control channel), or ends with --exit-on-eof.
#include "sim/NetCommandLine.h"
#include "sim/NetModule.h"
#include "sim/Simulator.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &c, 1);
    (void)ignored;
}

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: kestsim [options]\n"
        "Serves a simulated reader with a TMX7450 tag on a pseudo-terminal: prints the device\n"
        "path first, then answers control commands read from standard input, one per line.\n"
        "\n"
        "options:\n"
        "  --model QRA|QRB|QRC     reader model in the identification (default QRC)\n"
        "  --preset fresh|logged   fresh tag, or one holding an eight-hour run (default fresh)\n"
        "  --speed X               simulated seconds per real second (default 1; 0 freezes the\n"
        "                          clock)\n"
        "  --temp C                constant temperature, -100 to 200, instead of the demo profile\n"
        "  --baud N                pace answers at N bits per second, 10 bits per byte (default\n"
        "                          off)\n"
        "  --command-ms N          reader processing time per command (default 0)\n"
        "  --block-ms N            air time per block read or written (default 0)\n"
        "  --faults P              spoil each answer with probability P (0 to 1), kinds mixed\n"
        "  --seed N                seed of the random faults (default 1)\n"
        "  --exit-on-eof           end when standard input ends (default: say so, serve on)\n"
        "  --help                  this text\n");
    std::fprintf(out, "%s\ncontrol commands:\n", kest::sim::NetUsage());
    // The lists the "help" commands answer with, one command a line.
    std::string list = kest::sim::Simulator().Control("help");
    const std::string lead = "ok commands: ";
    if (list.compare(0, lead.size(), lead) == 0) list.erase(0, lead.size());
    list = list + " | " + kest::sim::kNetCommands;
    for (size_t at = 0; at != std::string::npos;) {
        size_t bar = list.find(" | ", at);
        std::fprintf(out, "  %s\n", list.substr(at, bar - at).c_str());
        at = bar == std::string::npos ? bar : bar + 3;
    }
    std::fprintf(out, "  quit                    end the program (also exit, SIGINT, SIGTERM)\n");
}

bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= 0)) return false;
    *out = v;
    return true;
}

bool ParseTemperature(const char* text, double* out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= -100 && v <= 200)) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    kest::sim::Options options;
    options.speed = 1.0;
    options.demo = true;
    kest::sim::NetCommandLine net;
    bool exitOnEof = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string netError;
        auto netArgument = kest::sim::ParseNetArgument(argc, argv, &i, &net, &netError);
        if (netArgument == kest::sim::NetArgument::Bad) {
            std::fprintf(stderr, "kestsim: %s\n", netError.c_str());
            return 2;
        }
        if (netArgument == kest::sim::NetArgument::Taken) continue;
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kestsim: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        double v = 0;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--exit-on-eof") {
            exitOnEof = true;
        } else if (a == "--model") {
            if (!kest::sim::ParseReaderModel(value("--model"), &options.model)) {
                std::fprintf(stderr, "kestsim: --model takes QRA, QRB or QRC\n");
                return 2;
            }
        } else if (a == "--preset") {
            if (!kest::sim::ParseTagPreset(value("--preset"), &options.preset)) {
                std::fprintf(stderr, "kestsim: --preset takes fresh or logged\n");
                return 2;
            }
        } else if (a == "--faults" || a == "--seed") {
            const char* text = value(a.c_str());
            const bool ok = ParseNumber(text, &v) &&
                            (a == "--faults" ? v <= 1 : v <= 4294967295.0 && v == std::floor(v));
            if (!ok) {
                std::fprintf(stderr, "kestsim: %s takes %s, got '%s'\n", a.c_str(),
                             a == "--faults" ? "a probability from 0 to 1" : "a whole number",
                             text);
                return 2;
            }
            if (a == "--faults") options.faultRate = v;
            if (a == "--seed") options.faultSeed = unsigned(v);
        } else if (a == "--speed" || a == "--temp" || a == "--baud" || a == "--command-ms" ||
                   a == "--block-ms") {
            const char* text = value(a.c_str());
            // The temperature takes the range of the "temp" control command; a
            // NaN or a huge value would reach the tag's integer raw values.
            bool ok = a == "--temp" ? ParseTemperature(text, &v) : ParseNumber(text, &v);
            if (!ok || v > 1e7) {
                std::fprintf(stderr, "kestsim: %s takes a number, got '%s'\n", a.c_str(), text);
                return 2;
            }
            if (a == "--speed") options.speed = v;
            if (a == "--temp") {
                options.temperature = v;
                options.demo = false;
            }
            if (a == "--baud") options.bitRate = unsigned(v);
            if (a == "--command-ms") options.commandMs = unsigned(v);
            if (a == "--block-ms") options.blockMs = unsigned(v);
        } else {
            std::fprintf(stderr, "kestsim: unknown option '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kestsim: pipe");
        return 1;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    kest::sim::Simulator sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "kestsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", sim.DevicePath().c_str());
    // The network module, when asked for, says where it listens on the second line.
    kest::sim::NetModule module(sim, net.options);
    if (net.enabled) {
        if (!module.Start(&error)) {
            std::fprintf(stderr, "kestsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", kest::sim::NetReadyLine(net, module).c_str());
    }
    std::fflush(stdout);

    bool stdinOpen = true;
    std::string pending;
    for (;;) {
        pollfd p[2] = {{g_signalPipe[0], POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[0].revents) break;
        if (!(p[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[1024];
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            if (exitOnEof) {
                std::fprintf(stderr, "kestsim: standard input closed; ending\n");
                break;
            }
            // Control commands can no longer come: whoever started us should know.
            std::fprintf(stderr, "kestsim: standard input closed; serving until killed\n");
            stdinOpen = false;
            continue;
        }
        pending.append(buf, size_t(n));
        bool quit = false;
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (line == "quit" || line == "exit") {
                quit = true;
                break;
            }
            bool netCommand = line.compare(0, 4, "net ") == 0 || line == "net";
            std::printf("%s\n", netCommand && net.enabled ? module.Control(line).c_str()
                                                          : sim.Control(line).c_str());
            std::fflush(stdout);
        }
        if (quit) break;
        if (pending.size() > 4096) {
            std::printf("error: control line too long\n");
            std::fflush(stdout);
            pending.clear();
        }
    }
    module.Stop();
    sim.Stop();
    return 0;
}
