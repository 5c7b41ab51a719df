// A pseudo-terminal pair: we keep the master, the host opens the slave path.
#pragma once

#include <string>

namespace kest::sim {

class Pty {
public:
    Pty() = default;
    ~Pty() { Close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Creates the pair with the slave in raw mode (no echo, no line editing,
    // no signal characters: ETX is 0x03 = ^C). False with a reason on failure.
    bool Open(std::string* error);
    void Close();

    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_path; }

private:
    int m_master = -1;
    std::string m_path;
};

}  // namespace kest::sim
