// kestsim: a simulated reader with a TMX7450 tag on a pseudo-terminal.
// Prints the terminal's path as its first line, then reads control commands
// from standard input, one per line, and prints one answer per command.
// Ends on "quit", SIGINT or SIGTERM. At the end of standard input it says so and serves on
// (a reader does not go away with its control channel), or ends with --exit-on-eof.
#include "sim/NetCommandLine.h"
#include "sim/NetModule.h"
#include "sim/Simulator.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalPipe[1], &c, 1);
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
        "  --seed N                seed of the random faults and of the random tag UIDs\n"
        "                          (default 1)\n"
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

bool ParseNumber(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end || !(v >= 0)) return false;
    *out = v;
    return true;
}

// The range of the "temp" control command.
bool ParseTemperature(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end || !(v >= -100 && v <= 200)) return false;
    *out = v;
    return true;
}

[[noreturn]] void Refuse(const std::string& why) { throw CLI::ValidationError(why); }

struct Settings {
    kest::sim::Options options;
    kest::sim::NetCommandLine net;
    bool exitOnEof = false;
};

// Adds an option with one value, which `take` checks and stores. Every option is taken as the
// parser reaches it, so the first mistake on the line is the one reported, and a repeated
// option's last value counts.
void AddValueOption(CLI::App& app, const char* name,
                    const std::function<void(const std::string&)>& take) {
    app.add_option_function<std::string>(name, take)->trigger_on_parse();
}

// A number option: none above 1e7, as a NaN or a huge value would reach the tag's integer raw
// values.
template <typename Store>
void AddNumberOption(CLI::App& app, const char* name, bool (*parse)(const std::string&, double*),
                     Store store) {
    AddValueOption(app, name, [name, parse, store](const std::string& v) {
        double x = 0;
        if (!parse(v, &x) || x > 1e7)
            Refuse(std::string(name) + " takes a number, got '" + v + "'");
        store(x);
    });
}

// The program's options into *settings. The usage text above lists them: CLI11's own help is
// off, as its layout is not the one the manual page follows.
void AddOptions(CLI::App& app, Settings* settings) {
    kest::sim::Options& o = settings->options;
    app.set_help_flag();
    app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); })->trigger_on_parse();
    app.add_flag_callback("--exit-on-eof", [settings] { settings->exitOnEof = true; })
        ->trigger_on_parse();
    AddValueOption(app, "--model", [&o](const std::string& v) {
        if (!kest::sim::ParseReaderModel(v, &o.model)) Refuse("--model takes QRA, QRB or QRC");
    });
    AddValueOption(app, "--preset", [&o](const std::string& v) {
        if (!kest::sim::ParseTagPreset(v, &o.preset)) Refuse("--preset takes fresh or logged");
    });
    AddValueOption(app, "--faults", [&o](const std::string& v) {
        if (!ParseNumber(v, &o.faultRate) || o.faultRate > 1)
            Refuse("--faults takes a probability from 0 to 1, got '" + v + "'");
    });
    AddValueOption(app, "--seed", [&o](const std::string& v) {
        double seed = 0;
        if (!ParseNumber(v, &seed) || seed > 4294967295.0 || seed != std::floor(seed))
            Refuse("--seed takes a whole number, got '" + v + "'");
        o.faultSeed = static_cast<unsigned>(seed);
        o.uidSeed = o.faultSeed;
    });
    AddNumberOption(app, "--speed", ParseNumber, [&o](double x) { o.speed = x; });
    AddNumberOption(app, "--temp", ParseTemperature, [&o](double x) {
        o.temperature = x;
        o.demo = false;
    });
    AddNumberOption(app, "--baud", ParseNumber,
                    [&o](double x) { o.bitRate = static_cast<unsigned>(x); });
    AddNumberOption(app, "--command-ms", ParseNumber,
                    [&o](double x) { o.commandMs = static_cast<unsigned>(x); });
    AddNumberOption(app, "--block-ms", ParseNumber,
                    [&o](double x) { o.blockMs = static_cast<unsigned>(x); });
    kest::sim::AddNetOptions(app, &settings->net);
    // Words no option knows are collected, to be named in the order they came.
    app.allow_extras();
}

// Parses the command line into *settings; the exit status when the program ends here (help,
// or a mistake, said on standard error with the usage status 2).
std::optional<int> ParseCommandLine(int argc, char** argv, Settings* settings) {
    CLI::App app{"kestsim"};
    AddOptions(app, settings);
    std::optional<std::string> mistake;
    bool help = false;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        help = true;
    } catch (const CLI::ArgumentMismatch&) {
        // Options take their value whatever it looks like: only the last word can lack one.
        mistake = std::string(argv[argc - 1]) + " needs a value";
    } catch (const CLI::ParseError& e) {
        mistake = e.what();
    }
    // The parse stops at help or a mistake, so a word no option knows came before it and is
    // named first, as the options are read in order.
    const std::vector<std::string> unknown = app.remaining();
    if (!unknown.empty()) {
        std::fprintf(stderr, "kestsim: unknown option '%s'\n", unknown.front().c_str());
        Usage(stderr);
        return 2;
    }
    if (mistake) {
        std::fprintf(stderr, "kestsim: %s\n", mistake->c_str());
        return 2;
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.options.speed = 1.0;
    settings.options.demo = true;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, &settings)) return *status;
    const kest::sim::Options& options = settings.options;
    const kest::sim::NetCommandLine& net = settings.net;
    const bool exitOnEof = settings.exitOnEof;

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
    if (const kest::Status started = sim.Start(); !started) {
        std::fprintf(stderr, "kestsim: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("%s\n", sim.DevicePath().c_str());
    // The network module, when asked for, says where it listens on the second line.
    kest::sim::NetModule module(sim, net.options);
    if (net.enabled) {
        if (const kest::Status started = module.Start(); !started) {
            std::fprintf(stderr, "kestsim: %s\n", started.error().c_str());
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
        pending.append(buf, static_cast<size_t>(n));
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
