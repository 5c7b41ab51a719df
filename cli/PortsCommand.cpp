/*
 * Lists the serial ports the reader search tries and prints them to standard output, either as
 * aligned text columns or as versioned JSON.
 */
#include "cli/PortsCommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "cli/Export.h"

namespace kest::cli {
namespace {

// An empty udev field becomes JSON null rather than an empty string.
nlohmann::ordered_json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// Pads with spaces up to width; text that is already that long or longer comes back unchanged and
// is never cut.
std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::string PortsText(const std::vector<reader::ComPortRow>& rows) {
    // Each column's width is its longest value over all rows, found before any line is built.
    std::size_t nameWidth = 0, deviceWidth = 0, sourceWidth = 0;
    for (const reader::ComPortRow& row : rows) {
        nameWidth = std::max(nameWidth, row.name.size());
        deviceWidth = std::max(deviceWidth, row.device.size());
        sourceWidth = std::max(sourceWidth, row.source.size());
    }
    std::string text;
    for (const reader::ComPortRow& row : rows) {
        const std::string usb = reader::UsbDescription(row);
        // The source column is padded only when a USB description follows it, so lines without one
        // carry no trailing spaces.
        std::string line = Padded(row.name, nameWidth) + "  " + Padded(row.device, deviceWidth) +
                           "  " + (usb.empty() ? row.source : Padded(row.source, sourceWidth)) +
                           (usb.empty() ? "" : "  " + usb);
        text += line + "\n";
    }
    return text;
}

std::string PortsJson(const std::vector<reader::ComPortRow>& rows) {
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const reader::ComPortRow& row : rows)
        ports.push_back({{"name", row.name},
                         {"device", row.device},
                         {"source", row.source},
                         {"vendor", OrNull(row.vendor)},
                         {"product", OrNull(row.product)},
                         {"serial", OrNull(row.serial)}});
    const nlohmann::ordered_json j{{"version", kJsonFormatVersion}, {"ports", ports}};
    return j.dump(2) + "\n";
}

int Ports(const Options& options) {
    // Lists COM1 to COM9, as the ports help line says. With no ports the command still exits with
    // kExitOk, printing nothing in text mode or an empty ports array in JSON.
    const std::vector<reader::ComPortRow> rows = reader::ListComPorts(1, 9);
    const std::string text = options.json ? PortsJson(rows) : PortsText(rows);
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

}  // namespace kest::cli
