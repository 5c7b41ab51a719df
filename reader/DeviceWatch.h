// Tells when a serial device goes away and when it is back, without touching the device or
// asking the reader: inotify on the folders on the way to the device (the by-id link's folder,
// the device's own folder), which udev and the kernel change when a USB adapter is unplugged
// or plugged in.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kest::reader {

class DeviceWatch {
public:
    // Called on the watch's own thread with the device's new presence.
    using ChangeFunction = std::function<void(bool present)>;

    DeviceWatch() = default;
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Watches `path` (a device or a link to one) from now on; a watch already running stops
    // first. False when the system refuses the watch.
    bool Start(const std::string& path, ChangeFunction onChange);
    // Returns once no more calls of the change function come.
    void Stop();
    bool IsWatching() const { return m_thread.joinable(); }
    const std::string& Path() const { return m_path; }

    // Whether `path` is there as a character device (through its links).
    static bool DevicePresent(const std::string& path);

private:
    void Run(bool present);
    void WatchFolders();

    std::string m_path;
    ChangeFunction m_onChange;
    int m_inotify = -1;
    int m_wake = -1;  // written by Stop to end the thread's wait
    std::thread m_thread;
};

}  // namespace kest::reader
