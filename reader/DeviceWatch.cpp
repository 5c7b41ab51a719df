#include "reader/DeviceWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace kest::reader {
namespace {

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DeviceWatch::~DeviceWatch() { Stop(); }

bool DeviceWatch::DevicePresent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

void DeviceWatch::WatchFolders() {
    // Every folder on the way: udev removes /dev/serial/by-id itself with its last device, and
    // the watch on a removed folder ends with it.
    for (std::string folder = FolderOf(m_path);; folder = FolderOf(folder)) {
        ::inotify_add_watch(m_inotify, folder.c_str(), kFolderEvents);
        if (folder == "/" || folder == ".") break;
    }
    char real[PATH_MAX];
    if (::realpath(m_path.c_str(), real) != nullptr)
        ::inotify_add_watch(m_inotify, FolderOf(real).c_str(), kFolderEvents);
}

bool DeviceWatch::Start(const std::string& path, ChangeFunction onChange) {
    Stop();
    m_path = path;
    m_onChange = std::move(onChange);
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_inotify < 0 || m_wake < 0) {
        Stop();
        return false;
    }
    WatchFolders();
    // Taken after the watches are in place and before the thread runs: a change in between
    // still wakes it.
    const bool present = DevicePresent(m_path);
    m_thread = std::thread([this, present] { Run(present); });
    return true;
}

void DeviceWatch::Stop() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_inotify >= 0) ::close(m_inotify);
    if (m_wake >= 0) ::close(m_wake);
    m_inotify = m_wake = -1;
}

void DeviceWatch::Run(bool present) {
    for (;;) {
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        // What changed matters less than where the device stands now.
        alignas(inotify_event) char events[4096];
        while (::read(m_inotify, events, sizeof events) > 0) {
        }
        WatchFolders();
        const bool now = DevicePresent(m_path);
        if (now == present) continue;
        present = now;
        m_onChange(present);
    }
}

}  // namespace kest::reader
