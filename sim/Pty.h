// A pseudo-terminal pair: we keep the master, the host opens the slave path.
#pragma once

#include "base/Expected.h"

#include <string>

namespace kest::sim {

class Pty {
public:
    Pty() = default;
    ~Pty() { Close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Creates the pair with the slave in raw mode (no echo, no line editing,
    // no signal characters: ETX is 0x03 = ^C), or why it could not be made.
    Status Open();
    void Close();

    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_path; }

private:
    int m_master = -1;
    std::string m_path;
};

}  // namespace kest::sim
