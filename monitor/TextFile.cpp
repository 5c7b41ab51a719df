#include "monitor/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kest::monitor {

bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool CanOpenForWriting(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader fails at once instead of blocking the window.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Failed(std::string* error, const char* what, const std::string& path, int code) {
    if (error != nullptr)
        *error = std::string("could not ") + what + " " + path + ": " + std::strerror(code);
    return false;
}

bool WriteInPlace(const std::string& path, const std::string& bytes, std::string* error) {
    // Non-blocking open: a FIFO that nobody reads fails at once instead of hanging.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed(error, "open", path, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && WriteAll(fd, bytes);
    const int code = errno;
    ok = ::close(fd) == 0 && ok;
    return ok || Failed(error, "write", path, code);
}

}  // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string FileBehind(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    // A link to a file not there yet: the file is made where the link points.
    std::error_code failed;
    std::filesystem::path target = std::filesystem::read_symlink(path, failed);
    if (failed) return path;
    if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
    return target.string();
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
    if (IsSpecialFile(path)) return WriteInPlace(path, bytes, error);
    const std::string file = FileBehind(path);
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::string temporary = folder + "." + name + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Failed(error, "create", temporary, errno);

    bool ok;
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd, 0666 & ~mask) == 0;
    }
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (ok) return true;
    ::unlink(temporary.c_str());
    return Failed(error, "write", path, code);
}

}  // namespace kest::monitor
