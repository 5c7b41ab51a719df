// tmxctl ports: the COM numbers the search tries, the device each opens, how that was decided,
// and what udev knows of a USB device.
#pragma once

#include <string>
#include <vector>

#include "cli/Bench.h"
#include "reader/SerialPorts.h"

namespace kest::cli {

// One line per port: name, device, source, and "vendor product (serial)" where known, in columns.
std::string PortsText(const std::vector<reader::ComPortRow>& rows);
// {"version": 2, "ports": [{"name", "device", "source", "vendor", "product", "serial"}]}, with
// null where udev has nothing.
std::string PortsJson(const std::vector<reader::ComPortRow>& rows);

int Ports(const Options& options);

}  // namespace kest::cli
