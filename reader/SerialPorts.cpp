#include "reader/SerialPorts.h"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "kestlib/src/ComPorts.h"

namespace kest::reader {
namespace {

struct UdevInfo {
    std::string vendor, product, serial;
};

// The first of `keys` that udev has for `device`: the hardware database's names before the
// ones the device reports.
std::string Property(udev_device* device, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (const char* value = udev_device_get_property_value(device, key);
            value != nullptr && value[0] != '\0')
            return value;
    return {};
}

UdevInfo UsbInfo(const std::string& path) {
    UdevInfo info;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return info;
    const std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context) return info;
    const std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_device_new_from_devnum(context.get(), 'c', st.st_rdev), udev_device_unref);
    if (!device || Property(device.get(), {"ID_BUS"}) != "usb") return info;
    info.vendor = Property(device.get(), {"ID_VENDOR_FROM_DATABASE", "ID_VENDOR"});
    info.product = Property(device.get(), {"ID_MODEL_FROM_DATABASE", "ID_MODEL"});
    info.serial = Property(device.get(), {"ID_SERIAL_SHORT"});
    return info;
}

}  // namespace

std::string UsbDescription(const ComPortRow& row) {
    std::string text = row.vendor;
    if (!row.product.empty()) text += (text.empty() ? "" : " ") + row.product;
    if (!row.serial.empty()) text += (text.empty() ? "" : " ") + ("(" + row.serial + ")");
    return text;
}

std::vector<ComPortRow> ListComPorts(unsigned first, unsigned last) {
    std::vector<ComPortRow> rows;
    lib::ComPorts ports;
    for (unsigned n = first; n <= last; ++n) {
        const lib::ComResolution resolved = ports.resolve(static_cast<int>(n));
        ComPortRow row;
        row.number = n;
        row.name = "COM" + std::to_string(n);
        row.device = resolved.device;
        row.source = lib::comSourceName(resolved.source);
        const UdevInfo info = UsbInfo(resolved.device);
        row.vendor = info.vendor;
        row.product = info.product;
        row.serial = info.serial;
        rows.push_back(row);
    }
    return rows;
}

bool AssignComPort(unsigned number, const std::string& device, std::string& error) {
    // One line of the ports file: a path with no line break in it.
    const bool oneLine = device.find_first_of("\r\n") == std::string::npos;
    if (number < 1 || number > static_cast<unsigned>(lib::ComPorts::kMaxNumber) || device.empty() ||
        device[0] != '/' || !oneLine) {
        error = "not a COM number and a device path";
        return false;
    }
    return lib::ComPorts().assign(static_cast<int>(number), device, &error);
}

std::vector<std::string> UsbSerialDevices() {
    std::vector<std::string> devices;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(lib::ComPorts().usbFolder(), ignored))
        devices.push_back(entry.path().string());
    std::sort(devices.begin(), devices.end());
    return devices;
}

}  // namespace kest::reader
