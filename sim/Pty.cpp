#include "sim/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kest::sim {

Status Pty::Open() {
    Close();
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        const std::string why =
            std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (m >= 0) ::close(m);
        return Failure(why);
    }
    char name[128];
    if (ptsname_r(m, name, sizeof name) != 0) {
        const std::string why =
            std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        ::close(m);
        return Failure(why);
    }
    // Raw mode is a property of the terminal, not of one descriptor: set it
    // once through a short-lived slave descriptor and it holds for every
    // later opener until the host changes it.
    int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s >= 0) {
        termios t;
        if (tcgetattr(s, &t) == 0) {
            cfmakeraw(&t);
            cfsetispeed(&t, B230400);
            cfsetospeed(&t, B230400);
            tcsetattr(s, TCSANOW, &t);
        }
        ::close(s);
    }
    int flags = fcntl(m, F_GETFL);
    fcntl(m, F_SETFL, flags | O_NONBLOCK);
    m_master = m;
    m_path = name;
    return {};
}

void Pty::Close() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
    m_path.clear();
}

}  // namespace kest::sim
