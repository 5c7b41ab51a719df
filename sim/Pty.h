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

    int Master() const { return master_; }
    const std::string& SlavePath() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

}  // namespace kest::sim
