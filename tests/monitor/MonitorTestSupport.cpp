/*
 * Gives the monitor-operation tests one check against a transcript of record. The test's
 * transcript, under its title and a fixed legend, is compared with a file in docs/transcripts/
 * below the source folder, or is written to that file instead when KEST_UPDATE_TRANSCRIPTS is set.
 */
#include "MonitorTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kest::monitor::test {

namespace {
// This text goes under every heading, so each file of record explains its bracketed lines.
constexpr const char* kLegend =
    "# Lines in brackets are what the page shows: [page] the \"Sensor Monitor\" status line\n"
    "# (\"shown\": repainted at once) and gauge, [graph] the temperature graph, [wait] the\n"
    "# operation's fixed wait. All other lines are the reader console, as the console window\n"
    "# shows them. Recorded by the monitor operation tests against the simulated reader (QRC)\n"
    "# and tag (22 C), with the clock at 2024-01-31 14:25:02 UTC.\n";
}  // namespace

void ExpectTranscriptOfRecord(const std::string& name, const std::string& title,
                              const std::string& transcript) {
    const std::string actual = "# " + title + "\n#\n" + kLegend + "\n" + transcript;
    const std::string path = std::string(KEST_SOURCE_DIR) + "/docs/transcripts/" + name;
    // Any value of the variable, even an empty one, switches the run to rewriting, and nothing is
    // compared in that run.
    if (std::getenv("KEST_UPDATE_TRANSCRIPTS") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    // The assertion returns from this function, so a missing file fails once and no comparison is
    // made.
    ASSERT_TRUE(file) << "missing " << path << " (run once with KEST_UPDATE_TRANSCRIPTS=1)";
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "differs from " << path;
}

}  // namespace kest::monitor::test
