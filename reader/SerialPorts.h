// The COM numbers as a person sees them: which device each opens, how that was decided, and
// what udev knows of a USB device. Shared by tmxctl's "ports" and the window's port list.
#pragma once

#include <string>
#include <vector>

#include "base/Expected.h"

namespace kest::reader {

struct ComPortRow {
    unsigned number = 0;
    std::string name;    // "COM3"
    std::string device;  // the path the library opens
    std::string source;  // "variable", "file", "automatic" or "default"
    // From udev for a USB device; empty where udev has nothing.
    std::string vendor, product, serial;
};

// "vendor product (serial)" with what udev has; empty when it has nothing.
std::string UsbDescription(const ComPortRow& row);

// COM`first` to COM`last`, resolved as the library resolves them (which gives USB serial
// devices their numbers first).
std::vector<ComPortRow> ListComPorts(unsigned first = 1, unsigned last = 9);

// Remembers `device` as COM`number` in the ports file; the reason when it could not.
Status AssignComPort(unsigned number, const std::string& device);

// The device paths of the USB serial devices present (the stable links), sorted.
std::vector<std::string> UsbSerialDevices();

}  // namespace kest::reader
