// POSIX termios implementation of the serial device interface.
#include "SerialDevice.h"

#include <kestlib/KestLibPorts.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kest::lib::serial {

namespace {

// termios needs a speed_t constant, which need not equal the rate itself, so each rate is paired
// with its constant.
struct Rate {
    unsigned int bitsPerSecond;
    speed_t code;
};

// The higher rates are listed only where the platform defines their constants, so the accepted
// rates differ by platform.
const Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

// Exact match only: 9600 yields B9600, while 9601 returns false and leaves `*code` untouched.
bool speedCode(unsigned int bitsPerSecond, speed_t* code) {
    for (const Rate& r : kRates) {
        if (r.bitsPerSecond == bitsPerSecond) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

}  // namespace

int openDevice(const char* path, OpenFault* fault) {
    // Fills `*fault` with the explicit cause when there is one, otherwise with faultOfErrno of the
    // error, otherwise with a generic system error.
    const auto failed = [fault](int cause, int error) {
        if (fault != nullptr)
            *fault = cause != 0   ? OpenFault{cause, error}
                     : error != 0 ? faultOfErrno(error)
                                  : OpenFault{KESTLIB_OPEN_SYSTEM_ERROR, 0};
        return -1;
    };
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Something that is there but no device is named as such, whoever may open it.
        struct stat st {};
        if (::stat(path, &st) == 0 && !S_ISCHR(st.st_mode))
            return failed(KESTLIB_OPEN_NOT_SERIAL, 0);
        // When stat fails as well, or finds a character device, the open's own errno is what gets
        // reported.
        return failed(0, error);
    }
    struct stat st {};
    termios t{};
    int cause = 0;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISCHR(st.st_mode) || ::tcgetattr(fd, &t) != 0) {
        cause = KESTLIB_OPEN_NOT_SERIAL;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
    } else {
        // Success clears `*fault`, so a caller never reads a cause left over from an earlier call.
        if (fault != nullptr) *fault = OpenFault{};
        return fd;
    }
    ::close(fd);
    return failed(cause, error);
}

void configure(int fd, unsigned int bitsPerSecond) {
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        // Binary: no input or output translation, no echo, no signals. Software flow control is
        // switched off too, or XON/XOFF bytes (which a check byte can be) would be swallowed.
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF | IXANY);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
        t.c_cflag |= CS8 | CREAD | CLOCAL;
        // The descriptor stays non-blocking, so readSome still returns at once when nothing has
        // arrived.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        speed_t code;
        // An unlisted rate leaves the current speed in place, while the rest of the raw setup is
        // still applied.
        if (speedCode(bitsPerSecond, &code)) {
            ::cfsetispeed(&t, code);
            ::cfsetospeed(&t, code);
        }
        ::tcsetattr(fd, TCSANOW, &t);
    }
    // The modem lines are set even when tcgetattr failed, and the results of these ioctls are
    // ignored.
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &dtr);  // not every terminal has modem lines (a pty has none)
    ::ioctl(fd, TIOCMBIC, &rts);
}

int closeDevice(int fd) {
    ::ioctl(fd, TIOCNXCL);  // so that our own reopen is not refused
    return ::close(fd) == 0 ? 0 : -1;
}

WaitResult waitReadable(int fd, int milliseconds) {
    return waitForEvents(fd, POLLIN, milliseconds);
}
WaitResult waitWritable(int fd, int milliseconds) {
    return waitForEvents(fd, POLLOUT, milliseconds);
}

// Retries on EINTR; EAGAIN maps to 0 so the caller waits and tries again.
long readSome(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;  // end of file or an error: the device is gone
    }
}

// Unlike readSome, a write that returns 0 is passed on as 0 rather than as failure; on a short
// count the caller must write the rest.
long writeSome(int fd, const unsigned char* bytes, std::size_t size) {
    for (;;) {
        ssize_t n = ::write(fd, bytes, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

// TCIOFLUSH drops unread input and unsent output in one call.
int purge(int fd) { return ::tcflush(fd, TCIOFLUSH) == 0 ? 0 : -1; }

// If the first ioctl fails, `*unsent` is not written.
int queueStatus(int fd, int* received, int* unsent) {
    if (::ioctl(fd, FIONREAD, received) != 0) return -1;
    if (::ioctl(fd, TIOCOUTQ, unsent) != 0) return -1;
    return 0;
}

}  // namespace kest::lib::serial
