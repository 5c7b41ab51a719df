// A pseudo-terminal nobody answers on: its device opens as a serial port and stays silent, and
// it is a distinct character device for as long as the object lives.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kest::test {

class SilentTerminal {
public:
    SilentTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = ::ptsname(m_master);
    }
    ~SilentTerminal() {
        if (m_master >= 0) ::close(m_master);
    }
    SilentTerminal(const SilentTerminal&) = delete;
    SilentTerminal& operator=(const SilentTerminal&) = delete;
    const std::string& Path() const { return m_path; }

private:
    int m_master = -1;
    std::string m_path;
};

}  // namespace kest::test
