// What the archive tests share: readings from the golden dumps, scratch folders, and one
// PostgreSQL server per test program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "archive/Archive.h"
#include "archive/DumpImport.h"
#include "monitor/model/TagReading.h"
#include "tests/support/PostgresServer.h"

namespace kest::test {

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string GoldenPath(const std::string& name) {
    return std::string(KEST_GOLDEN_DIR) + "/" + name;
}

// The reading a golden dump holds, read at `readTime`.
inline monitor::TagReading GoldenReading(const std::string& name, std::int64_t readTime) {
    Expected<monitor::TagReading> reading =
        archive::ParseMemoryDump(FileBytes(GoldenPath(name + ".dump.txt")), readTime);
    EXPECT_TRUE(reading) << name << ": " << reading.error();
    if (!reading) return {};
    reading->readerName = "KESTRON QRC";
    reading->port = "COM3";
    return *reading;
}

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/kest-archive-XXXXXX";
        if (::mkdtemp(pattern)) m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
};

// The n-th read of one continuous run, a minute after the one before: the first at `first`.
inline monitor::TagReading NthRead(int n, std::int64_t first) {
    monitor::TagReading r = GoldenReading("continuous", first);
    r.readTime = first + 60 * n;
    return r;
}

// How many reads `store` lists over all its runs (0, with a failure, when it cannot say).
inline int ReadsListed(archive::Archive& store) {
    const auto rows = store.ListRuns({});
    EXPECT_TRUE(rows) << rows.error().message;
    int reads = 0;
    if (rows)
        for (const auto& row : *rows) reads += row.reads;
    return reads;
}

// Started at its first use, stopped when the test program ends.
inline PostgresServer& SharedPostgres() {
    static PostgresServer server;
    return server;
}

}  // namespace kest::test
