#include "reader/PortCheck.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kestlib/src/ComPorts.h"

namespace kest::reader {
namespace {

// A closed descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string ErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case EIO:  // a serial device node without hardware behind it
            return "no such device";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EBUSY:
        case EWOULDBLOCK:
            return "in use by another program";
        case ECONNREFUSED:
            return "connection refused";
        case EHOSTUNREACH:
            return "host unreachable";
        case ENETUNREACH:
            return "network unreachable";
        default:
            break;
    }
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

std::string ComDevicePath(unsigned comNumber) {
    return lib::ComPorts().resolve(static_cast<int>(comNumber)).device;
}

unsigned ComNumberForDevice(const std::string& device) {
    lib::ComPorts ports;
    if (const int number = ports.numberOf(device); number != 0)
        return static_cast<unsigned>(number);
    for (int n = 1; n <= lib::ComPorts::kMaxNumber; ++n) {
        const std::string variable = "KESTLIB_COM" + std::to_string(n);
        if (std::getenv(variable.c_str()) != nullptr) continue;
        if (ports.resolve(n).source != lib::ComSource::Default || ports.uartPresent(n)) continue;
        ::setenv(variable.c_str(), device.c_str(), 1);
        return static_cast<unsigned>(n);
    }
    return 0;
}

std::string PermissionHint(const std::string& path) {
    const std::string denied = "permission denied on " + path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return denied + ": add your user to the group 'dialout' and log in again";
    const struct group* groupEntry = ::getgrgid(st.st_gid);
    const struct passwd* ownerEntry = ::getpwuid(st.st_uid);
    const std::string group =
        groupEntry && groupEntry->gr_name ? groupEntry->gr_name : std::to_string(st.st_gid);
    const std::string owner =
        ownerEntry && ownerEntry->pw_name ? ownerEntry->pw_name : std::to_string(st.st_uid);
    // Joining the group helps only where the group may read and write; joining root's group
    // is no remedy to suggest.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0)
        return denied + ": add your user to the group '" + group + "' and log in again";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const std::string how = " (mode " + std::string(mode) + " " + owner + ":" + group + ")";
    // Everybody may read and write: something other than the mode refuses.
    if ((st.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH)) return denied + how;
    const bool ownerMay = (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    return denied + ": only " + (ownerMay && st.st_uid != 0 ? owner + " and root" : "root") +
           " may open it" + how;
}

bool IsPermissionProblem(const std::string& problem) {
    return problem.rfind("permission denied", 0) == 0;
}

std::string SerialOpenProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return ErrorText(errno);
    if (!S_ISCHR(st.st_mode)) return "not a serial device";
    const Descriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 && (errno == EACCES || errno == EPERM)) return PermissionHint(path);
    if (fd.Get() < 0) return ErrorText(errno);
    termios t{};
    if (::tcgetattr(fd.Get(), &t) != 0) return "not a serial device";
    // The library holds its ports with an exclusive lock; so may another program.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return ErrorText(errno);
    return {};
}

std::string ConnectProblem(const std::string& address, int port, unsigned limitMs) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return "not an IPv4 address";
    const Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return ErrorText(errno);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return {};
    if (errno != EINPROGRESS) return ErrorText(errno);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return "no connection within " + SecondsText(limitMs);
        pollfd p{fd.Get(), POLLOUT, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrorText(errno);
        if (n > 0) break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return ErrorText(errno);
    return error == 0 ? std::string() : ErrorText(error);
}

std::string SecondsText(unsigned milliseconds) {
    // Tenths as the default's "6.0 s"; a shorter wait keeps its own digits.
    char text[32];
    std::snprintf(text, sizeof text, milliseconds % 100 == 0 ? "%.1f s" : "%g s",
                  milliseconds / 1000.0);
    return text;
}

}  // namespace kest::reader
