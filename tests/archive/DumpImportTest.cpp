// Memory dumps written earlier become readings again; a file that is not such a dump is
// refused at its first wrong line.
#include "ArchiveTestSupport.h"
#include "monitor/model/Report.h"
#include "tests/monitor/ScopedTimeZone.h"

namespace {

using namespace kest;

// Each golden dump, parsed at one fixed read time, must rebuild both the saved and the screen
// report byte for byte, so parsing loses nothing the reports draw on.
TEST(DumpImport, GoldenDumpsGiveTheGoldenReports) {
    // Held for the whole test so the times in the built reports are formatted in the zone the
    // golden files were written in.
    test::ScopedTimeZone zone;
    for (const char* name :
         {"continuous", "outband", "y_off", "nothing_logged", "count_above_mondat"}) {
        SCOPED_TRACE(name);
        const std::string golden = test::GoldenPath(name);
        const auto reading =
            archive::ParseMemoryDump(test::FileBytes(golden + ".dump.txt"), 1262300399);
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(monitor::BuildReport(*reading, monitor::kSavedReport, 1262300399),
                  test::FileBytes(golden + ".saved.txt"));
        EXPECT_EQ(monitor::BuildReport(*reading, monitor::kScreenReport, 1262300399),
                  test::FileBytes(golden + ".screen.txt"));
    }
}

TEST(DumpImport, AFileThatIsNoDumpIsRefusedAtItsFirstWrongLine) {
    const std::string dump = test::FileBytes(test::GoldenPath("continuous.dump.txt"));
    // Swaps only the first occurrence of `from`; every `from` below must occur in the dump, or
    // `find` gives npos and `replace` throws std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = dump;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Each case breaks the dump in one way; `error` is only a fragment of the message, matched as
    // a substring.
    const std::vector<Case> cases = {
        {"empty", "", "line 1: the file ends where UID Bank: should follow"},
        {"a saved report", test::FileBytes(test::GoldenPath("continuous.saved.txt")),
         "line 1: expected \"UID Bank:\""},
        {"line feeds only", replaced("UID Bank:\r\n", "UID Bank:\n"),
         "line 1: the line does not end in CR LF"},
        {"lower-case hex", replaced("01 - 00210100", "01 - 0021010a"),
         "line 3: not a bank line: \"01 - 0021010a\""},
        {"an index out of step", replaced("11 01 - ", "11 02 - "), "line 21: expected index 1"},
        {"an address out of step", replaced("11 01 - ", "12 01 - "),
         "line 21: the block address does not follow the one before"},
        {"a MONDAT line garbled", replaced("\r\n1D 01 - ", "\r\nXX"),
         "line 35: not a bank line: \"XX05000A86\""},
        {"text after the dump", dump + "extra\r\n", "text after the USER bank"},
        {"the USER bank cut short", dump.substr(0, dump.rfind("FF 03 - ")) + "\r\n",
         "line 263: the bank lengths do not fit the area register"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read time 0 is enough here, since every case must be refused before a reading exists.
        const auto refused = archive::ParseMemoryDump(c.text, 0);
        ASSERT_FALSE(refused);
        const std::string& error = refused.error();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Every refusal starts with "line ", even the case whose expected fragment names no line.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

TEST(DumpImport, AFileIsReadAtItsModificationTimeAndNamedInErrors) {
    test::ScratchFolder folder;
    const std::string path = folder.Path("MemoryDump.txt");
    // The unnamed stream is flushed and closed at the end of this statement, so the stat below
    // sees the file's final modification time.
    std::ofstream(path, std::ios::binary) << test::FileBytes(test::GoldenPath("outband.dump.txt"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const auto reading = archive::ReadMemoryDumpFile(path);
    ASSERT_TRUE(reading) << reading.error();
    // The read time comes from the file's modification time, not from anything in the dump.
    EXPECT_EQ(reading->readTime, info.st_mtime);
    const auto missing = archive::ReadMemoryDumpFile(folder.Path("missing.txt"));
    ASSERT_FALSE(missing);
    // A file that cannot be opened is reported under its full path.
    EXPECT_EQ(missing.error(), folder.Path("missing.txt") + ": cannot be read");
}

}  // namespace
