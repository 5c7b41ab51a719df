#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "reader/ConsoleSink.h"

// Collects the console lines a CReader writes.
class RecordingSink : public kest::reader::ConsoleSink {
public:
    void Log(const char* line) override { lines.emplace_back(line); }
    std::string Transcript() const {
        std::string all;
        for (const std::string& line : lines) all += line;
        return all;
    }
    std::vector<std::string> lines;
};

// Points every COM name a test could reach at a path that does not exist, so no test ever
// opens a real serial device; tests then map the one port they use to their own terminal.
inline void MapComPortsAway() {
    for (int n = 1; n <= 20; ++n) {
        const std::string name = "KESTLIB_COM" + std::to_string(n);
        const std::string path = "/nonexistent/tty" + std::to_string(n);
        ::setenv(name.c_str(), path.c_str(), 1);
    }
}

inline void MapComPort(int n, const std::string& path) {
    ::setenv(("KESTLIB_COM" + std::to_string(n)).c_str(), path.c_str(), 1);
}
