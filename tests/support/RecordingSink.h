// A console sink that keeps every line CReader writes. Header-only, so that only targets that
// already link the reader need its interface.
#pragma once

#include <string>
#include <vector>

#include "reader/ConsoleSink.h"

namespace kest::test {

class RecordingSink : public reader::ConsoleSink {
public:
    void Log(const char* line) override { lines.emplace_back(line); }
    // All lines as one text, each with its own line end.
    std::string Transcript() const {
        std::string all;
        for (const std::string& line : lines) all += line;
        return all;
    }
    std::vector<std::string> lines;
};

}  // namespace kest::test
