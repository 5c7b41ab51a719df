/*
 * Lists COM numbers as the library resolves them and adds what udev knows of each USB device. It
 * also passes new assignments and the USB serial folder listing through the library. ListComPorts
 * asks kestlib_comDevice for each number's path and source and names the source with SourceName.
 * It fills vendor, product and serial from UsbInfo, which looks up the path's device number in
 * udev and keeps only devices on the usb bus.
 */
#include "reader/SerialPorts.h"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <kestlib/KestLibPorts.h>

namespace kest::reader {
namespace {

// The three udev texts that ListComPorts copies into a ComPortRow; all are empty when the device
// is not USB or udev has nothing.
struct UdevInfo {
    std::string vendor, product, serial;
};

// The first of `keys` that udev has for `device`: the hardware database's names before the
// ones the device reports.
std::string Property(udev_device* device, std::initializer_list<const char*> keys) {
    // An empty value counts as absent, so the next key is tried.
    for (const char* key : keys)
        if (const char* value = udev_device_get_property_value(device, key);
            value != nullptr && value[0] != '\0')
            return value;
    return {};
}

const char* SourceName(int source) {
    switch (source) {
        case KESTLIB_COM_VARIABLE:
            return "variable";
        case KESTLIB_COM_FILE:
            return "file";
        case KESTLIB_COM_AUTOMATIC:
            return "automatic";
        // KESTLIB_COM_DEFAULT and any code not listed read as "default".
        default:
            break;
    }
    return "default";
}

UdevInfo UsbInfo(const std::string& path) {
    UdevInfo info;
    struct stat st {};
    // A missing path, or one that is not a character device, gives empty info without creating a
    // udev context.
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return info;
    // The unref deleters release the context and the device on every return below.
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
    std::vector<char> device(KESTLIB_OPEN_TARGET_SIZE);
    for (unsigned n = first; n <= last; ++n) {
        int source = KESTLIB_COM_DEFAULT;
        // The buffer is cleared on each pass, and the source is reset above, so a number the
        // library cannot resolve shows an empty path instead of the previous row's.
        device[0] = '\0';
        kestlib_comDevice(static_cast<int>(n), device.data(), static_cast<int>(device.size()),
                          &source);
        ComPortRow row;
        row.number = n;
        row.name = "COM" + std::to_string(n);
        row.device = device.data();
        row.source = SourceName(source);
        const UdevInfo info = UsbInfo(row.device);
        row.vendor = info.vendor;
        row.product = info.product;
        row.serial = info.serial;
        rows.push_back(row);
    }
    return rows;
}

Status AssignComPort(unsigned number, const std::string& device) {
    // One line of the ports file: a path with no line break in it.
    const bool oneLine = device.find_first_of("\r\n") == std::string::npos;
    // Accepts only COM 1 to KESTLIB_MAX_COM_NUMBER and a path starting with '/'.
    if (number < 1 || number > KESTLIB_MAX_COM_NUMBER || device.empty() || device[0] != '/' ||
        !oneLine)
        return Failure("not a COM number and a device path");
    // The reason names the ports file, whose path may be as long as a device's.
    std::vector<char> error(KESTLIB_OPEN_TARGET_SIZE + 256, '\0');
    if (kestlib_assignComNumber(static_cast<int>(number), device.c_str(), error.data(),
                                static_cast<int>(error.size())) != 0)
        return Failure(error.data());
    return {};
}

std::vector<std::string> UsbSerialDevices() {
    std::vector<std::string> devices;
    std::vector<char> folder(KESTLIB_OPEN_TARGET_SIZE);
    if (kestlib_usbSerialFolder(folder.data(), static_cast<int>(folder.size())) != 0)
        return devices;
    // With the error_code form, a missing or unreadable folder yields no entries instead of
    // throwing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder.data(), ignored))
        devices.push_back(entry.path().string());
    // Sorted, since directory order is unspecified.
    std::sort(devices.begin(), devices.end());
    return devices;
}

}  // namespace kest::reader
