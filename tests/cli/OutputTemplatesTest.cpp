// A station's file names per tag: the placeholders, the values a reading gives them, and the
// templates refused before any reader is touched.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "monitor/model/Conversions.h"
#include "station/OutputTemplates.h"
#include "tests/monitor/ScopedTimeZone.h"

namespace kest::station {
namespace {

// Each placeholder is replaced wherever it stands, and the text around it is kept as written. The
// last case shows that a placeholder used twice expands twice, with nothing put between the
// copies.
TEST(OutputTemplates, ExpandsEachPlaceholderWherever) {
    // The values go in the order uid, start, read, port, as the expansions below show. The port is
    // given in the form SafePortName makes of /dev/ttyUSB0.
    const TemplateValues v{"E03E0000000000A1", "20260701-1030", "20260702-0915", "_dev_ttyUSB0"};
    const struct {
        const char* pattern;
        const char* expanded;
    } cases[] = {
        {"{uid}.csv", "E03E0000000000A1.csv"},
        {"out/{port}/{uid}-{start}-{read}.txt",
         "out/_dev_ttyUSB0/E03E0000000000A1-20260701-1030-20260702-0915.txt"},
        {"{uid}{uid}", "E03E0000000000A1E03E0000000000A1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.pattern, v), c.expanded) << c.pattern;
}

TEST(OutputTemplates, PortIsMadeSafeForAFileName) {
    const struct {
        const char* port;
        const char* safe;
    } cases[] = {
        {"COM3", "COM3"},
        {"/dev/serial/by-id/usb-Reader_1-if00", "_dev_serial_by-id_usb-Reader_1-if00"},
        {"192.168.1.20:2101", "192.168.1.20_2101"},
        {"a b*?\\", "a_b___"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafePortName(c.port), c.safe) << c.port;
}

// Local time as the report shows dates (summer time here); no start date: "nostart".
TEST(OutputTemplates, DatesOfTheRunAndTheReadInLocalTime) {
    test::ScopedTimeZone zone;
    std::tm started{};
    started.tm_year = 2026 - 1900;
    // tm_mon counts from 0, so 6 is July. timegm below reads the fields as UTC, so start is 08:30
    // UTC on 1 July whatever zone is set.
    started.tm_mon = 6;
    started.tm_mday = 1;
    started.tm_hour = 8;
    started.tm_min = 30;
    const std::int64_t start = ::timegm(&started);
    monitor::TagReading reading;
    reading.state.userSize = 4;
    reading.image.user[3] = monitor::StartDateFromEpochSeconds(start);
    // The read is one day, 45 min and 59 s after the start: 09:15:59 UTC on 2 July, shown as 11:15
    // local just as 08:30 UTC shows as 10:30. The seconds are dropped, not rounded, or this would
    // be 1116.
    reading.readTime = start + 86400 + 45 * 60 + 59;
    const TemplateValues v = ValuesFor(reading, "E03E0000000000A1", "COM3");
    EXPECT_EQ(v.start, "20260701-1030");
    EXPECT_EQ(v.read, "20260702-1115");
    EXPECT_EQ(v.port, "COM3");
    // With userSize 0 the start date word set above yields "nostart", though user[3] still holds
    // it.
    reading.state.userSize = 0;
    EXPECT_EQ(ValuesFor(reading, "E03E0000000000A1", "COM3").start, "nostart");
}

// CheckTemplates gives nullopt when every template passes, and otherwise one message that begins
// with the option and the template as given. An unclosed brace is reported as the empty
// placeholder {}.
TEST(OutputTemplates, RefusedTemplatesNameTheOption) {
    const struct {
        const char* name;
        void (*set)(cli::Options&);
        std::optional<std::string> refused;
    } cases[] = {
        {"every placeholder, several options",
         [](cli::Options& o) {
             o.report = "{port}/{uid}-{start}.txt";
             o.csv = "{uid}-{read}.csv";
             o.pictures.plot = "{uid}.png";
         },
         std::nullopt},
        {"no {uid}", [](cli::Options& o) { o.csv = "{port}-{read}.csv"; },
         "--csv {port}-{read}.csv: the file name needs {uid}, or every tag would write the same "
         "file"},
        {"no {uid} in a picture", [](cli::Options& o) { o.pictures.pdf = "run.pdf"; },
         "--pdf run.pdf: the file name needs {uid}, or every tag would write the same file"},
        {"unknown placeholder", [](cli::Options& o) { o.dump = "{uid}-{date}.txt"; },
         "--dump {uid}-{date}.txt: unknown placeholder {date}; use {uid}, {start}, {read} or "
         "{port}"},
        {"unclosed brace", [](cli::Options& o) { o.dump = "{uid}-{read.txt"; },
         "--dump {uid}-{read.txt: unknown placeholder {}; use {uid}, {start}, {read} or {port}"},
        {"standard output", [](cli::Options& o) { o.jsonFile = "-"; },
         "--json -: standard output carries the station's events; name a file"},
        {"two options, one file",
         [](cli::Options& o) {
             o.report = "{uid}.txt";
             o.touchCsv = "{uid}.txt";
         },
         "--report and --touch-csv name the same file: {uid}.txt"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh Options, so a template set in one case cannot make another case
        // collide or pass.
        cli::Options options;
        c.set(options);
        EXPECT_EQ(CheckTemplates(options), c.refused) << c.name;
    }
}

}  // namespace
}  // namespace kest::station
