#include "sim/NetCommandLine.h"

#include <cstdlib>
#include <cstring>

namespace kest::sim {

namespace {

bool ParsePort(const char* text, int* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 65535) return false;
    *out = int(v);
    return true;
}

bool ParseMs(const char* text, unsigned* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 600000) return false;
    *out = unsigned(v);
    return true;
}

}  // namespace

NetArgument ParseNetArgument(int argc, char** argv, int* i, NetCommandLine* line,
                             std::string* error) {
    std::string a = argv[*i];
    NetOptions& o = line->options;
    if (a == "--lan" || a == "--addp") {
        line->enabled = true;
        if (a == "--addp") o.addp = true;
        return NetArgument::Taken;
    }
    const char* names[] = {"--lan-address", "--data-port",     "--command-port", "--addp-port",
                           "--mac",         "--addp-password", "--reboot-ms"};
    bool known = false;
    for (const char* n : names) known = known || a == n;
    if (!known) return NetArgument::NotMine;
    if (*i + 1 >= argc) {
        *error = a + " needs a value";
        return NetArgument::Bad;
    }
    const char* v = argv[++*i];
    line->enabled = true;
    bool ok = true;
    if (a == "--lan-address") {
        o.address = v;
    } else if (a == "--data-port") {
        ok = ParsePort(v, &o.dataPort);
    } else if (a == "--command-port") {
        ok = ParsePort(v, &o.commandPort);
    } else if (a == "--addp-port") {
        ok = ParsePort(v, &o.addpPort) && o.addpPort > 0;
        o.addp = true;
    } else if (a == "--mac") {
        ok = ParseMac(v, &o.module.mac);
        o.addp = true;
    } else if (a == "--addp-password") {
        ok = std::strlen(v) <= 255;
        o.module.password = v;
        o.addp = true;
    } else if (a == "--reboot-ms") {
        ok = ParseMs(v, &o.module.rebootMs);
        o.addp = true;
    }
    if (!ok) {
        *error = a + " does not take '" + v + "'";
        return NetArgument::Bad;
    }
    return NetArgument::Taken;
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
    std::string s = "lan data " + a + ":" + std::to_string(module.DataPort()) + " command " + a +
                    ":" + std::to_string(module.CommandPort());
    if (line.options.addp) s += " addp " + std::to_string(line.options.addpPort);
    return s;
}

}  // namespace kest::sim
