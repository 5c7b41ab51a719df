/*
 * Registers the network module's command-line options with a CLI11 app. Each option writes into
 * one NetCommandLine as the parser reaches it, and any of them turns the module on. Value options
 * come from a table that pairs each name with whether it implies ADDP and a parser that stores the
 * value and accepts or rejects it. A rejection becomes a CLI::ValidationError. NetUsage and
 * NetReadyLine render the matching usage text and ready line.
 */
#include "sim/NetCommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace kest::sim {

namespace {

bool ParsePort(const std::string& text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Rejects empty text, trailing characters and values outside 0..65535. For example, "80x"
    // fails because `end` points at 'x'. 0 is accepted and means any free port for the TCP ports.
    if (end == text.c_str() || *end || v < 0 || v > 65535) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseMs(const std::string& text, unsigned* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Milliseconds from 0 up to 600000; the same checks as ParsePort otherwise.
    if (end == text.c_str() || *end || v < 0 || v > 600000) return false;
    *out = static_cast<unsigned>(v);
    return true;
}

// An option with a value: `take` stores the value and says whether it is one the option
// takes. Any ADDP setting turns ADDP on.
struct ValueOption {
    // The option as written on the command line, including its leading dashes.
    const char* name;
    bool addp;
    bool (*take)(const std::string& value, NetOptions& options);
};

const ValueOption kValueOptions[] = {
    {"--lan-address", false,
     [](const std::string& v, NetOptions& o) {
         o.address = v;
         return true;
     }},
    {"--data-port", false,
     [](const std::string& v, NetOptions& o) { return ParsePort(v, &o.dataPort); }},
    {"--command-port", false,
     [](const std::string& v, NetOptions& o) { return ParsePort(v, &o.commandPort); }},
    {"--addp-port", true,
     [](const std::string& v, NetOptions& o) {
         // The ADDP port must be nonzero, while the TCP ports accept 0.
         return ParsePort(v, &o.addpPort) && o.addpPort > 0;
     }},
    {"--mac", true, [](const std::string& v, NetOptions& o) { return ParseMac(v, &o.module.mac); }},
    {"--addp-password", true,
     [](const std::string& v, NetOptions& o) {
         o.module.password = v;
         // The password is stored before its length is checked, so a rejected value still ends up
         // in the options while the parse fails.
         return v.size() <= 255;
     }},
    {"--reboot-ms", true,
     [](const std::string& v, NetOptions& o) { return ParseMs(v, &o.module.rebootMs); }},
};

}  // namespace

void AddNetOptions(CLI::App& app, NetCommandLine* line) {
    // Each option is taken as the parser reaches it, as the program's own are.
    app.add_flag_callback("--lan", [line] { line->enabled = true; })->trigger_on_parse();
    app.add_flag_callback("--addp",
                          [line] {
                              line->enabled = true;
                              line->options.addp = true;
                          })
        ->trigger_on_parse();
    for (const ValueOption& option : kValueOptions) {
        app.add_option_function<std::string>(
               option.name,
               [line, &option](const std::string& value) {
                   line->enabled = true;
                   // An ADDP-bound option turns ADDP on by itself, so "--mac 02:4b:53:00:00:01"
                   // alone enables both the module and ADDP.
                   if (option.addp) line->options.addp = true;
                   // The value is stored or rejected before the parser moves on; a rejection names
                   // the option and the value.
                   if (!option.take(value, line->options))
                       throw CLI::ValidationError(std::string(option.name) + " does not take '" +
                                                  value + "'");
               })
            ->trigger_on_parse();
    }
}

const char* NetUsage() {
    return "Network module (any of these turns it on):\n"
           "  --lan                 serve the TCP data and command ports\n"
           "  --lan-address A       listen there and answer ADDP there (default 127.0.0.1)\n"
           "  --data-port N         TCP data port, bridged to the reader (default 2101; 0 any)\n"
           "  --command-port N      TCP command port (default 23; 0 any free port)\n"
           "  --addp                answer ADDP discovery and configuration\n"
           "  --addp-port N         UDP port of ADDP (default 2362)\n"
           "  --mac XX:XX:XX:XX:XX:XX  the module's MAC address (default 02:4b:53:00:00:01)\n"
           "  --addp-password TEXT  password a configuration must carry, if it carries one\n"
           "                        (default: the ADDP default)\n"
           "  --reboot-ms N         silent for N ms after a reboot (default 1000)\n";
}

std::string NetReadyLine(const NetCommandLine& line, const NetModule& module) {
    const std::string& a = line.options.address;
    // The data and command ports come from the running module, so a requested port of 0 shows the
    // port actually bound.
    std::string s = "lan data " + a + ":" + std::to_string(module.DataPort()) + " command " + a +
                    ":" + std::to_string(module.CommandPort());
    // The ADDP part appears only when ADDP is on and shows the configured port, not one read back
    // from the socket.
    if (line.options.addp) s += " addp " + std::to_string(line.options.addpPort);
    return s;
}

}  // namespace kest::sim
