// The station's table, redraw and summary as functions of the events the workers send.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "station/StationScreen.h"

namespace kest::station {
namespace {

using Json = nlohmann::ordered_json;

// Each case starts from the same two readers, applies its events in order and compares the whole
// table. The table has one row per reader, in the order the readers were named, and the tally
// last.
TEST(StationScreen, TableFollowsEachReadersEvents) {
    struct Case {
        const char* name;
        std::vector<Json> events;
        std::vector<std::string> lines;
    };
    // These events are shared by the cases for COM3. done3 carries run, read and files, and none
    // of them shows in the table.
    const Json found3{{"event", "found"}, {"port", "COM3"}, {"reader", "QRC"}};
    const Json placed3{{"event", "placed"}, {"port", "COM3"}, {"uid", "E03E0000000000A1"}};
    const Json done3{{"event", "done"}, {"port", "COM3"}, {"uid", "E03E0000000000A1"},
                     {"run", 1},        {"read", 1},      {"files", Json::array()}};
    // Rows are padded so that the state starts in one column, 14 characters in here. Found gives
    // "waiting for a tag", progress gives "reading N %", done gives the UID, failed gives its
    // cause and gone gives "reader gone".
    const Case cases[] = {
        {"before any event",
         {},
         {"COM3          connecting", "/dev/ttyUSB0  connecting", "tags done 0, failed 0"}},
        {"found, then a tag placed and read",
         {found3,
          placed3,
          {{"event", "progress"}, {"port", "COM3"}, {"uid", "E03E0000000000A1"}, {"percent", 40}}},
         {"COM3          reading 40 %", "/dev/ttyUSB0  connecting", "tags done 0, failed 0"}},
        {"done, and the next tag awaited on another reader",
         {found3,
          placed3,
          done3,
          {{"event", "found"}, {"port", "/dev/ttyUSB0"}, {"reader", "QRC"}}},
         {"COM3          done E03E0000000000A1", "/dev/ttyUSB0  waiting for a tag",
          "tags done 1, failed 0"}},
        {"a failure keeps its cause; a reader gone",
         {found3,
          placed3,
          {{"event", "failed"},
           {"port", "COM3"},
           {"uid", "E03E0000000000A1"},
           {"cause", "the tag left the field during the read: put it back on the reader"}},
          {{"event", "gone"}, {"port", "/dev/ttyUSB0"}, {"cause", "the device is gone"}}},
         {"COM3          failed the tag left the field during the read: put it back on the reader",
          "/dev/ttyUSB0  reader gone", "tags done 0, failed 1"}},
        {"a reader not named at the start gets a row",
         {{{"event", "found"}, {"port", "COM12"}, {"reader", "QRC"}}},
         {"COM3          connecting", "/dev/ttyUSB0  connecting", "COM12         waiting for a tag",
          "tags done 0, failed 0"}},
        {"a summary or a line without an event changes nothing",
         {{{"event", "summary"}, {"done", 3}}, {{"port", "COM3"}}},
         {"COM3          connecting", "/dev/ttyUSB0  connecting", "tags done 0, failed 0"}},
    };
    for (const Case& c : cases) {
        ScreenState state = InitialState({"COM3", "/dev/ttyUSB0"});
        for (const Json& e : c.events) Apply(state, e);
        EXPECT_EQ(TableLines(state), c.lines) << c.name;
    }
}

// Apply returns true only for done and failed, and the other four kinds return false even with a
// uid given. Failed returns true even for A2, a tag never placed.
TEST(StationScreen, OnlyATagsEndRingsTheBell) {
    ScreenState state = InitialState({"COM3"});
    for (const char* kind : {"found", "gone", "placed", "progress"})
        EXPECT_FALSE(Apply(state, {{"event", kind}, {"port", "COM3"}, {"uid", "A1"}})) << kind;
    EXPECT_TRUE(Apply(state, {{"event", "done"}, {"port", "COM3"}, {"uid", "A1"}}));
    EXPECT_TRUE(
        Apply(state, {{"event", "failed"}, {"port", "COM3"}, {"uid", "A2"}, {"cause", "x"}}));
}

// The cursor goes up as many lines as were drawn; only the lines that changed are cleared and
// written; a line too wide for the terminal is cut so it cannot wrap.
TEST(StationScreen, RedrawTouchesOnlyChangedLinesAndNeverWraps) {
    // Redraw(previous, next, width) starts each line it writes with a carriage return and ESC[2K,
    // which clears the line. With an empty previous table nothing moves up and every line is
    // written.
    const std::vector<std::string> first{"COM3  waiting for a tag", "COM4  waiting for a tag",
                                         "tags done 0, failed 0"};
    EXPECT_EQ(Redraw({}, first, 80),
              "\r\x1b[2KCOM3  waiting for a tag\n\r\x1b[2KCOM4  waiting for a tag\n"
              "\r\x1b[2Ktags done 0, failed 0\n");
    const std::vector<std::string> second{"COM3  waiting for a tag", "COM4  reading 5 %",
                                          "tags done 0, failed 0"};
    // With a previous table the cursor first goes up three lines with ESC[3A. An unchanged line is
    // passed with a bare newline, and only COM4's changed row is cleared and rewritten.
    EXPECT_EQ(Redraw(first, second, 80), "\x1b[3A\n\r\x1b[2KCOM4  reading 5 %\n\n");
    EXPECT_EQ(Redraw(second, second, 80), "\x1b[3A\n\n\n");
    // A new reader's row: the table grows by a line.
    const std::vector<std::string> third{"COM3  waiting for a tag", "COM4  reading 5 %",
                                         "COM5  connecting", "tags done 0, failed 0"};
    // The move up counts the three previous lines, not the four next ones. The old tally's line is
    // rewritten as COM5's row, and the new tally is written on a fresh line.
    EXPECT_EQ(Redraw(second, third, 80),
              "\x1b[3A\n\n\r\x1b[2KCOM5  connecting\n\r\x1b[2Ktags done 0, failed 0\n");
    // 12 columns: 11 characters, the degree sign one of them though it is two bytes.
    EXPECT_EQ(Redraw({},
                     {"COM3  35.0\xC2\xB0"
                      "C too warm"},
                     12),
              "\r\x1b[2KCOM3  35.0\xC2\xB0\n");
    // A change past the cut is no change on the screen.
    EXPECT_EQ(Redraw({"COM3  failed abc"}, {"COM3  failed abd"}, 12), "\x1b[1A\n");
    // Width 0 cuts nothing: the line is written whole.
    EXPECT_EQ(Redraw({}, {"COM3  failed abc"}, 0), "\r\x1b[2KCOM3  failed abc\n");
}

// Per reader the summary shows done and failed, then each failure indented. A failure shows as
// "UID: cause", or as the cause alone when it named no tag, as COM3's archive failure did.
TEST(StationScreen, SummaryByReaderWithEachFailure) {
    ScreenState state = InitialState({"COM3", "COM4"});
    const std::vector<Json> events{
        {{"event", "done"}, {"port", "COM3"}, {"uid", "A1"}},
        {{"event", "failed"}, {"port", "COM4"}, {"uid", "B1"}, {"cause", "no answer"}},
        {{"event", "done"}, {"port", "COM4"}, {"uid", "B2"}},
        {{"event", "failed"}, {"port", "COM3"}, {"cause", "the archive cannot be opened"}},
    };
    for (const Json& e : events) Apply(state, e);
    EXPECT_EQ(
        SummaryLines(state),
        (std::vector<std::string>{"  COM3: done 1, failed 1", "    the archive cannot be opened",
                                  "  COM4: done 1, failed 1", "    B1: no answer"}));
    // The object lists failures in the order they came, COM4's first, with "" for a missing uid,
    // while the lines go reader by reader. The dump is compared as text, so member order is
    // checked too.
    EXPECT_EQ(SummaryObject(state).dump(),
              R"({"event":"summary","done":2,"failed":2,"failures":[)"
              R"({"port":"COM4","uid":"B1","cause":"no answer"},)"
              R"({"port":"COM3","uid":"","cause":"the archive cannot be opened"}],)"
              R"("by_reader":{"COM3":{"done":1,"failed":1},"COM4":{"done":1,"failed":1}}})");
}

}  // namespace
}  // namespace kest::station
