// Preset files: the key=value format shared with the toolkit's configuration
// object, the values and their defaults, and "Save Preset" / "Load Preset"
// with their dialogs, questions and errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "MonitorTestSupport.h"
#include "monitor/ConfigPage.h"
#include "monitor/PresetFile.h"
#include "monitor/Presets.h"

namespace kest::monitor::test {
namespace {

namespace fs = std::filesystem;

// The 17 keys in their order, as a new file holds them after saving the page
// of the program's first start (touch sensors only).
constexpr const char* kExampleFile =
    "Value_STARTUP=0\n"
    "Value_LOGINTERVALL=255\n"
    "Value_TLIMH=5\n"
    "Value_TLIML=-5\n"
    "Value_AAV=0\n"
    "Value_ALCNT=20\n"
    "TEMP=0\n"
    "TOUCH=1\n"
    "LogMode=0\n"
    "ENCPX=0\n"
    "CPX=0\n"
    "CNX=0\n"
    "ENCPY=0\n"
    "CPY=0\n"
    "CNY=0\n"
    "CalibConstX=0\n"
    "CalibConstY=0\n";

// Reads the whole file as bytes; when the file cannot be opened, the copy yields nothing and the
// result is an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes the bytes without newline translation; a failed open or write goes unnoticed.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each case feeds one text to PresetFile and asks for one key; std::nullopt means that the key is
// absent at the top level.
TEST(PresetFileTest, ReadsEntriesAsTheConfigurationObjectDoes) {
    struct Case {
        const char* context;
        const char* text;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"plain", "Value_ALCNT=20\n", "Value_ALCNT", "20"},
        {"names ignore case", "value_alcnt=21\n", "Value_ALCNT", "21"},
        {"blanks around the name and before the value", "  CPX \t=  7\n", "CPX", "7"},
        {"blanks after the value stay", "CPX=7  \n", "CPX", "7  "},
        {"Windows line ends", "TEMP=1\r\nTOUCH=0\r\n", "TOUCH", "0"},
        {"old Mac line ends", "TEMP=1\rTOUCH=0\r", "TOUCH", "0"},
        {"no line end at the end", "TOUCH=0", "TOUCH", "0"},
        {"the later of two entries counts", "CNX=1\nCNX=2\n", "CNX", "2"},
        {"quoted value with escapes", "K=\" a\\tb\\\\\"\n", "K", " a\tb\\"},
        {"escaped name", "A\\=B=3\n", "A=B", "3"},
        {"comment lines", "; CPX=1\n# CPX=2\n", "CPX", std::nullopt},
        {"a line without '='", "CPX 5\n", "CPX", std::nullopt},
        {"entries of a section are not top-level", "[Other]\nCPX=5\n", "CPX", std::nullopt},
        {"an unclosed section header is ignored", "[Other\nCPX=5\n", "CPX", "5"},
        {"[] names the top level again", "[Other]\nCPX=5\n[]\nCPY=6\n", "CPY", "6"},
        {"empty value", "CPX=\n", "CPX", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(PresetFile(c.text).Get(c.key), c.value);
    }
    // A zero byte ends the line, as it ends a C string.
    EXPECT_EQ(PresetFile(std::string("CPX=5\0junk\n", 11)).Get("CPX"), "5");
    // After the zero byte, the rest of that line up to its line feed is skipped, and reading
    // resumes with the next line.
    EXPECT_EQ(PresetFile(std::string("CPX=5\0junk\nCPY=6\n", 17)).Get("CPY"), "6");
}

TEST(PresetFileTest, WritingKeepsForeignLinesAndPutsNewKeysAtTheTopLevel) {
    struct Case {
        const char* context;
        const char* before;
        const char* after;
    };
    // Every case sets CPX and then CNX. A replaced key stays where it stood and its line is
    // rebuilt with the file's spelling of the name. A new key goes after the last top-level entry,
    // or at the very start when there is none, and before any section that follows.
    const Case cases[] = {
        {"new file", "", "CPX=1\nCNX=2\n"},
        {"replaced in place, the line rebuilt, foreign keys kept, new key after the last entry",
         "# mine\nOwner=Anna\n  cpx = 9\nColour=blue\n\n[Other]\nCNX=5\n",
         "# mine\nOwner=Anna\ncpx=1\nColour=blue\nCNX=2\n\n[Other]\nCNX=5\n"},
        {"no top-level entry: new keys at the very start, before any section",
         "; comment\n[Other]\nCPX=5\n", "CPX=1\nCNX=2\n; comment\n[Other]\nCPX=5\n"},
        {"the later duplicate is replaced, the earlier stays", "CPX=7\nCPX=8\nEnd=1\n",
         "CPX=7\nCPX=1\nEnd=1\nCNX=2\n"},
        {"Windows line ends come back as LF", "CPX=3\r\nKeep=me\r\n", "CPX=1\nKeep=me\nCNX=2\n"},
        {"after a [] section the top level continues there", "[S]\nA=1\n[]\nB=2\n[T]\n",
         "[S]\nA=1\n[]\nB=2\nCPX=1\nCNX=2\n[T]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        PresetFile file(c.before);
        file.Set("CPX", "1");
        file.Set("CNX", "2");
        EXPECT_EQ(file.Text(), c.after);
        // Parsing the written text again shows that the same parser reads its own output.
        const PresetFile again(file.Text());
        EXPECT_EQ(again.Get("CPX"), "1");
        EXPECT_EQ(again.Get("CNX"), "2");
    }
}

TEST(PresetFileTest, ValuesThatNeedItAreEscapedAndComeBackWhole) {
    // Each value carries a leading blank, a tab, a backslash, quotes, an '=' or a '#', and the
    // text that Set writes must read back as exactly that value.
    for (const std::string value :
         {" lead", "tab\there", "back\\slash", "\"quoted\"", "a=b", "#x"}) {
        SCOPED_TRACE(value);
        PresetFile file;
        file.Set("K", value);
        EXPECT_EQ(PresetFile(file.Text()).Get("K"), value) << file.Text();
    }
}

TEST(PresetFileTest, KeysTakeTheirDefaultWhenMissingOrNotANumber) {
    // These defaults differ from the first-start page: startup is 1 instead of 0, the interval is
    // 1 instead of 255, and both sensors are on.
    const PresetValues defaults;
    EXPECT_EQ(defaults.config.startupTime, 1);
    EXPECT_EQ(defaults.config.logInterval, 1);
    EXPECT_EQ(defaults.config.limitHigh, 5.0);
    EXPECT_EQ(defaults.config.limitLow, -5.0);
    EXPECT_EQ(defaults.config.average, 0);
    EXPECT_EQ(defaults.config.alarmCount, 20);
    EXPECT_TRUE(defaults.config.temperature && defaults.config.touchSensors);
    EXPECT_FALSE(defaults.config.Outband());

    struct Case {
        const char* context;
        std::string text;
        std::function<void(const PresetValues&)> check;
    };
    // Each case's check looks only at the fields its text tries to set; every other field is left
    // at its default.
    const Case cases[] = {
        {"empty file", "", [](const PresetValues& v) { EXPECT_EQ(v.config.alarmCount, 20); }},
        {"binary",
         std::string("\x7f"
                     "ELF\0\x01\xff=\xfe\n\0\0",
                     12),
         [](const PresetValues& v) { EXPECT_EQ(v.config.startupTime, 1); }},
        {"text", "Value_ALCNT=abc\nValue_TLIMH=hot\nTEMP=yes\n",
         [](const PresetValues& v) {
             EXPECT_EQ(v.config.alarmCount, 20);
             EXPECT_EQ(v.config.limitHigh, 5.0);
             EXPECT_TRUE(v.config.temperature);
         }},
        {"beyond an int", "Value_STARTUP=99999999999\nCPX=-2147483649\n",
         [](const PresetValues& v) {
             // 99999999999 does not fit an int, and −2147483649 is one below the smallest 32-bit
             // int, so both keys keep their defaults of 1 and 0.
             EXPECT_EQ(v.config.startupTime, 1);
             EXPECT_EQ(v.positiveXStep, 0);
         }},
        {"not finite", "Value_TLIMH=inf\nValue_TLIML=1e999\n",
         [](const PresetValues& v) {
             // Neither inf nor 1e999, which exceeds a double's range, is accepted, so both limits
             // keep their defaults.
             EXPECT_EQ(v.config.limitHigh, 5.0);
             EXPECT_EQ(v.config.limitLow, -5.0);
         }},
        {"numbers", "Value_TLIMH=22.5\nValue_TLIML=-1e1\nTEMP=2\nTOUCH=0\nLogMode=1\nCNY=-3\n",
         [](const PresetValues& v) {
             EXPECT_EQ(v.config.limitHigh, 22.5);
             EXPECT_EQ(v.config.limitLow, -10.0);
             EXPECT_TRUE(v.config.temperature);  // any non-zero flag is set
             EXPECT_FALSE(v.config.touchSensors);
             // LogMode=1 selects outband logging.
             EXPECT_TRUE(v.config.Outband());
             EXPECT_EQ(v.negativeYStep, -3);
         }},
        {"a value in a section does not count", "[Old]\nValue_ALCNT=99\n",
         [](const PresetValues& v) { EXPECT_EQ(v.config.alarmCount, 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        c.check(ReadPresetValues(PresetFile(c.text)));
    }
}

// The page takes a preset into its ranges, by the fields' rules, and names each line it changed
// or ignored; a file the page could have saved loads without a note.
TEST(PresetFileTest, APresetIsBroughtIntoThePagesRangesWithANoteALine) {
    struct Case {
        const char* context;
        std::string text;
        std::vector<std::string> notes;
        std::function<void(const PresetValues&)> check;
    };
    // Notes follow the order of the seventeen keys, not of the text. For example, the note for
    // CPX=64 comes before the note for ENCPY=-1, although the file has ENCPY first. Each note
    // names the key in its canonical spelling, even when the file wrote value_alcnt.
    const Case cases[] = {
        {"a saved page",
         kExampleFile,
         {},
         [](const PresetValues& v) {
             EXPECT_EQ(v.config.logInterval, 255);
             EXPECT_FALSE(v.config.temperature);
         }},
        {"numbers beyond the fields' ends",
         "Value_STARTUP=60001\nValue_LOGINTERVALL=-3\nValue_TLIMH=1e9\nValue_TLIML=-50.04\n"
         "Value_AAV=16\nvalue_alcnt=430\n",
         {"Value_STARTUP=60001 is out of range: set to 60000",
          "Value_LOGINTERVALL=-3 is out of range: set to 1",
          "Value_TLIMH=1e9 is out of range: set to 80.0",
          "Value_TLIML=-50.04 is out of range: set to -50.0",
          "Value_AAV=16 is out of range: set to 15", "Value_ALCNT=430 is out of range: set to 224"},
         [](const PresetValues& v) {
             // The page's ranges end at startup 60000, interval 1, high limit 80.0, low limit
             // −50.0, average 15 and alarm count 224; −50.04 is reported as out of range rather
             // than as having too many decimals.
             const MonitorConfig& c = v.config;
             EXPECT_EQ(std::tuple(c.startupTime, c.logInterval, c.limitHigh, c.limitLow, c.average,
                                  c.alarmCount),
                       std::tuple(60000, 1, 80.0, -50.0, 15, 224));
         }},
        {"values the preset cannot take",
         "Value_STARTUP=99999999999\nValue_AAV=2.5\nValue_TLIMH=hot\nValue_TLIML=-1e999\n"
         "TOUCH=yes\n",
         {"Value_STARTUP=99999999999 is too large to read: ignored, set to 1",
          "Value_TLIMH=hot cannot be read as a number: ignored, set to 5.0",
          "Value_TLIML=-1e999 is too large to read: ignored, set to -5.0",
          "Value_AAV=2.5 is not a whole number: ignored, set to 0",
          "TOUCH=yes cannot be read as a number: ignored, set to 1"},
         [](const PresetValues& v) { EXPECT_EQ(v.config.limitLow, -5.0); }},
        {"more decimals than the field",
         "Value_TLIMH=22.45\n",
         {"Value_TLIMH=22.45 has more decimals than the field: set to 22.5"},
         [](const PresetValues& v) { EXPECT_EQ(v.config.limitHigh, 22.5); }},
        {"flags and steps",
         "LogMode=7\nENCPY=-1\nCPX=64\nCNY=-3\nCNX=63\n",
         {"LogMode=7 is neither 0 nor 1: set to 1", "CPX=64 is out of range: set to 63",
          "ENCPY=-1 is neither 0 nor 1: set to 1", "CNY=-3 is out of range: set to 0"},
         [](const PresetValues& v) {
             EXPECT_TRUE(v.config.Outband());
             EXPECT_EQ(std::tuple(v.positiveXStep, v.negativeXStep, v.negativeYStep),
                       std::tuple(63, 63, 0));
         }},
        {"the page's choice rules",
         "TEMP=0\nTOUCH=0\n",
         {"TEMP=0 with TOUCH=0: set to 1, one sensor stays on"},
         [](const PresetValues& v) { EXPECT_TRUE(v.config.temperature); }},
        {"an interval without temperature",
         "TEMP=0\nValue_LOGINTERVALL=5\n",
         {"Value_LOGINTERVALL=5 is not used without temperature: set to 255"},
         [](const PresetValues& v) { EXPECT_EQ(v.config.logInterval, 255); }},
        {"only the value that counts",
         "Value_ALCNT=999\nValue_ALCNT=10\n[Old]\nValue_AAV=99\n",
         {},
         [](const PresetValues& v) { EXPECT_EQ(v.config.alarmCount, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // ReadPresetInRange returns the clamped values together with one note for each key it
        // changed or ignored.
        const PresetInRange preset = ReadPresetInRange(PresetFile(c.text));
        EXPECT_EQ(preset.notes, c.notes);
        c.check(preset.values);
    }
}

// Each test works in a fresh folder created by mkdtemp, with a disconnected session whose clock
// returns the fixture's `now`.
class PresetOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-preset-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are restored first, so that remove_all can delete the read-only file
        // and folder that the failure cases leave behind.
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    // The clock lambda reads `now` when it is called, so a test that sets `now` before saving
    // changes the proposed file name.
    MonitorSession Session() {
        return MonitorSession{
            reader, image, state, view, false, [](unsigned) {}, [this] {
                                  return now; }};
    }

    // The page of the program's first start, once shown: touch sensors only.
    void FirstStartPage() {
        // Fields are in page order: startup, interval, high limit, low limit, average and alarm
        // count, matching the first six preset keys.
        view.fields = {"0", "255", "5.0", "-5.0", "0", "20"};
        view.touchSensors = true;
        view.temperature = false;
        view.logMode = LogMode::Continuous;
    }

    // "Save Preset" with the page as the person left it.
    static Outcome SavePreset(MonitorSession& session) {
        return monitor::SavePreset(session, ReadTypedConfig(session.view));
    }

    fs::path dir;
    std::vector<std::string> transcript;
    RecordingView view{&transcript};
    CReader reader{nullptr};
    TagMemoryImage image;
    MonitorState state;
    std::time_t now = kFixedNow;
};

TEST_F(PresetOperationTest, SaveProposesADatedNameAndWritesTheSeventeenKeys) {
    // `now` is built from local calendar fields, with mktime choosing daylight saving, so the
    // proposed name, which follows local time, matches in any time zone.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 31;
    local.tm_hour = 14;
    local.tm_min = 25;
    local.tm_sec = 2;
    local.tm_isdst = -1;
    now = std::mktime(&local);
    FirstStartPage();
    const fs::path path = dir / "new.txt";
    view.chosenFile = path.string();

    MonitorSession session = Session();
    EXPECT_EQ(SavePreset(session), Outcome::Completed);
    ASSERT_EQ(view.saveRequests.size(), 1u);
    EXPECT_EQ(view.saveRequests[0].title, "Save Configuration Data");
    EXPECT_EQ(view.saveRequests[0].directory, ".");
    EXPECT_EQ(view.saveRequests[0].proposedName, "ConfigurationData_20240131_142502.txt");
    EXPECT_EQ(view.saveRequests[0].filter, "*.txt");
    EXPECT_TRUE(view.questions.empty()) << "a new file needs no question";
    // The file holds numbers rather than the field text: '5.0' is saved as 5 and '-5.0' as -5.
    EXPECT_EQ(ReadFile(path), kExampleFile);

    // The compensation and calibration constants come from the state, the
    // fields as they stand (leading number), without normalising them.
    state.cpn.positiveX = {0.0, 20, true};
    state.cpn.negativeY = {0.0, 14, true};
    state.calX = 2148;
    state.calY = 1968;
    // Each field is read by its leading number: '12.9' is saved as 12, 'abc' as 0 and '22.5 C' as
    // 22.5, while 500 stays 500 although the page's range ends at 224.
    view.fields = {"12.9", "abc", "22.5 C", "-7.25", "3", "500"};
    view.temperature = true;
    view.logMode = LogMode::Outband;
    EXPECT_EQ(SavePreset(session), Outcome::Completed);
    EXPECT_EQ(ReadFile(path),
              "Value_STARTUP=12\nValue_LOGINTERVALL=0\nValue_TLIMH=22.5\nValue_TLIML=-7.25\n"
              "Value_AAV=3\nValue_ALCNT=500\nTEMP=1\nTOUCH=1\nLogMode=1\nENCPX=1\nCPX=20\nCNX=0\n"
              "ENCPY=0\nCPY=0\nCNY=14\nCalibConstX=2148\nCalibConstY=1968\n");
}

TEST_F(PresetOperationTest, SavingOverAFileAsksFirstAndKeepsItsOtherEntries) {
    const fs::path path = dir / "mine.txt";
    // The file holds a comment, a foreign key, one preset key and a section whose TEMP must
    // survive the save.
    const std::string foreign = "; bench 3\nOwner=Anna\nValue_ALCNT=7\n[Notes]\nTEMP=9\n";
    WriteFile(path, foreign);
    FirstStartPage();
    view.chosenFile = path.string();

    // Answering no to the overwrite question cancels the save and leaves the file byte for byte as
    // it was.
    view.answerYes = false;
    MonitorSession session = Session();
    EXPECT_EQ(SavePreset(session), Outcome::Cancelled);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].caption, "Save Configuration Data");
    EXPECT_EQ(view.questions[0].text, "File already exists. Overwrite file:\n" + path.string());
    EXPECT_EQ(ReadFile(path), foreign);

    view.answerYes = true;
    EXPECT_EQ(SavePreset(session), Outcome::Completed);
    // Value_ALCNT is replaced where it stood, and the other sixteen keys follow it, ahead of
    // [Notes], whose TEMP=9 stays untouched.
    EXPECT_EQ(
        ReadFile(path),
        "; bench 3\nOwner=Anna\nValue_ALCNT=20\nValue_STARTUP=0\nValue_LOGINTERVALL=255\n"
        "Value_TLIMH=5\nValue_TLIML=-5\nValue_AAV=0\nTEMP=0\nTOUCH=1\nLogMode=0\nENCPX=0\n"
        "CPX=0\nCNX=0\nENCPY=0\nCPY=0\nCNY=0\nCalibConstX=0\nCalibConstY=0\n[Notes]\nTEMP=9\n");
    EXPECT_TRUE(view.errors.empty());

    // A cancelled dialog writes nothing and asks nothing.
    view.chosenFile.reset();
    view.questions.clear();
    EXPECT_EQ(SavePreset(session), Outcome::Cancelled);
    EXPECT_TRUE(view.questions.empty());
}

TEST_F(PresetOperationTest, AFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    struct Case {
        const char* context;
        std::function<fs::path()> prepare;
        bool asked;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"an existing read-only file",
         [&] {
             const fs::path p = dir / "locked.txt";
             WriteFile(p, "Owner=Anna\n");
             ::chmod(p.c_str(), 0444);
             return p;
         },
         true, true},
        {"a new file in a folder that does not exist", [&] { return dir / "gone" / "new.txt"; },
         false, false},
        {"a new file in a read-only folder",
         [&] {
             fs::create_directory(dir / "ro");
             ::chmod((dir / "ro").c_str(), 0555);
             return dir / "ro" / "new.txt";
         },
         false, true},
        {"a folder chosen as the file", [&] { return dir; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // Permission bits do not stop root, so the cases that rely on them are skipped and
        // reported on standard output.
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::cout << "[ skipped  ] " << c.context << ": root may write anything\n";
            continue;
        }
        const fs::path path = c.prepare();
        // Only a file that existed as a regular file has contents to compare afterwards; the
        // folder case and the new-file cases skip that check.
        const bool existed = fs::is_regular_file(path);
        const std::string before = existed ? ReadFile(path) : "";
        view.chosenFile = path.string();
        view.questions.clear();
        view.errors.clear();
        MonitorSession session = Session();
        EXPECT_EQ(SavePreset(session), Outcome::Failed);
        // Only the existing read-only file prompts the overwrite question; a folder chosen as the
        // file and the new files do not.
        EXPECT_EQ(view.questions.size(), c.asked ? 1u : 0u);
        ASSERT_EQ(view.errors.size(), 1u);
        EXPECT_EQ(view.errors[0].caption, "Save Configuration Data");
        EXPECT_EQ(view.errors[0].text, "Could not write file:\n" + path.string());
        if (existed) {
            EXPECT_EQ(ReadFile(path), before);
        }
    }
    // No temporary file is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
}

TEST_F(PresetOperationTest, LoadFillsThePageAndResetsTheTouchSettings) {
    const fs::path path = dir / "bench.txt";
    WriteFile(
        path,
        "Value_STARTUP=3\r\nValue_LOGINTERVALL=15\r\nValue_TLIMH=22.5\r\nValue_TLIML=-7.25\r\n"
        "Value_AAV=4\r\nValue_ALCNT=500\r\nTEMP=0\r\nTOUCH=0\r\nLogMode=1\r\nENCPX=1\r\n"
        "CPX=20\r\nCNX=3\r\nENCPY=1\r\nCPY=4\r\nCNY=14\r\nCalibConstX=999\r\nCalibConstY=999\r\n");
    // This calibration word holds CalX 0x864 in its low half and CalY 0x7B0 in its high half, and
    // the load must keep these rather than take the file's 999.
    image.monreg[TagBlock::kCalibrationConstant - TagBlock::kMonregFirst] = 0x07B00864;
    // The state starts from default ExtSense and CPN fields and A 200, so the checks below show
    // what the load sets.
    state.extSense = ExtSenseFields{};
    state.cpn = CpnFields{};
    state.area.a = 200;
    std::string remembered = "/old/path.txt";
    view.chosenFile = path.string();

    MonitorSession session = Session();
    EXPECT_EQ(LoadPreset(session, remembered), Outcome::Completed);
    ASSERT_EQ(view.openRequests.size(), 1u);
    EXPECT_EQ(view.openRequests[0].title, "Load Preset Data");
    EXPECT_EQ(view.openRequests[0].directory, ".");
    EXPECT_EQ(view.openRequests[0].proposedName, "/old/path.txt");
    EXPECT_EQ(view.openRequests[0].filter, "*.txt");
    EXPECT_EQ(remembered, path.string());

    // Brought into the page's ranges, each change on a line of the status.
    EXPECT_EQ(view.fields,
              (std::array<std::string, kConfigFieldCount>{"3", "15", "22.5", "-7.3", "4", "224"}));
    EXPECT_EQ(view.status,
              "Value_TLIML=-7.25 has more decimals than the field: set to -7.3\n"
              "Value_ALCNT=500 is out of range: set to 224\n"
              "TEMP=0 with TOUCH=0: set to 1, one sensor stays on");
    EXPECT_FALSE(view.touchSensors);
    EXPECT_TRUE(view.temperature) << "with touch off, temperature comes back on";
    EXPECT_EQ(view.logMode, LogMode::Outband);
    EXPECT_EQ(view.editable,
              (std::array<bool, kConfigFieldCount>{true, true, true, true, true, true}));

    const CpnFields& cpn = state.cpn;
    // ENCPX=1 and ENCPY=1 each enable both directions of their axis, and each CP or CN value
    // becomes the step of its direction.
    EXPECT_TRUE(cpn.positiveX.enable && cpn.negativeX.enable && cpn.positiveY.enable &&
                cpn.negativeY.enable);
    EXPECT_EQ(cpn.positiveX.step, 20);
    EXPECT_EQ(cpn.negativeX.step, 3);
    EXPECT_EQ(cpn.positiveY.step, 4);
    EXPECT_EQ(cpn.negativeY.step, 14);
    // The load also sets the touch sensing: both channels on and differential, interrupt average
    // 0, timer 10 and A 10, with the default pF limits.
    EXPECT_TRUE(state.extSense.xOn && state.extSense.yOn && state.extSense.xDifferential &&
                state.extSense.yDifferential);
    EXPECT_EQ(state.extSense.interruptAverage, 0);
    EXPECT_EQ(state.extSense.interruptTimer, 10);
    EXPECT_EQ(state.area.a, 10);
    EXPECT_EQ(state.xLimits.high.pf, 1.5);
    EXPECT_EQ(state.xLimits.low.pf, -3.0);
    EXPECT_EQ(state.yLimits.high.pf, 3.0);
    EXPECT_EQ(state.yLimits.low.pf, -1.5);
    // The calibration constants are the tag's, not the file's.
    EXPECT_EQ(state.calX, 0x864);
    EXPECT_EQ(state.calY, 0x7B0);

    // Cancelled: the page stays, and the next dialog proposes nothing.
    view.chosenFile.reset();
    view.fields.fill("x");
    EXPECT_EQ(LoadPreset(session, remembered), Outcome::Cancelled);
    // A cancelled dialog also clears the remembered path, so the next open request proposes an
    // empty name.
    EXPECT_EQ(remembered, "");
    EXPECT_EQ(view.fields[0], "x");
}

// A preset broken by hand loads into the page's ranges, and the person reads what changed.
TEST_F(PresetOperationTest, AHandBrokenPresetLoadsIntoRangeAndSaysWhatChanged) {
    const fs::path path = dir / "broken.txt";
    WriteFile(path, "Value_LOGINTERVALL=-3\nValue_TLIMH=1e9\nLogMode=7\nTEMP=1\n");
    view.chosenFile = path.string();
    std::string remembered;
    MonitorSession session = Session();
    // Found carries the loaded config and the outcome, and it compares equal to an Outcome.
    const Found<MonitorConfig> loaded = LoadPreset(session, remembered);
    ASSERT_EQ(loaded, Outcome::Completed);
    // Keys the file lacks take the PresetValues defaults, so startup becomes 1 and the low limit
    // −5.0, next to the clamped interval of 1 and high limit of 80.0.
    EXPECT_EQ(view.fields,
              (std::array<std::string, kConfigFieldCount>{"1", "1", "80.0", "-5.0", "0", "20"}));
    EXPECT_EQ(view.logMode, LogMode::Outband);
    const std::string notes =
        "Value_LOGINTERVALL=-3 is out of range: set to 1\n"
        "Value_TLIMH=1e9 is out of range: set to 80.0\n"
        "LogMode=7 is neither 0 nor 1: set to 1";
    EXPECT_EQ(view.status, notes);
    // The same notes come back as the outcome's text, not only on the status line.
    EXPECT_EQ(loaded.outcome.text, notes);
    EXPECT_EQ(loaded.value.limitHigh, 80.0);

    // A good preset next: no note, and the last one's notes go.
    WriteFile(path, kExampleFile);
    ASSERT_EQ(LoadPreset(session, remembered), Outcome::Completed);
    EXPECT_EQ(view.status, "");
}

// A second view, state and session load the saved file, so only the file carries the page across;
// 60000, −50.0, 15 and 224 are the ends of their ranges.
TEST_F(PresetOperationTest, SavedPagesComeBackAsTheyWere) {
    const fs::path path = dir / "round.txt";
    view.chosenFile = path.string();
    view.fields = {"60000", "1", "22.5", "-50.0", "15", "224"};
    view.touchSensors = true;
    view.temperature = true;
    view.logMode = LogMode::Outband;
    state.cpn.positiveY = {0.0, 63, true};
    MonitorSession session = Session();
    ASSERT_EQ(SavePreset(session), Outcome::Completed);

    std::vector<std::string> otherTranscript;
    RecordingView other{&otherTranscript};
    other.chosenFile = path.string();
    MonitorState otherState;
    MonitorSession load{reader, image, otherState, other, false, nullptr, nullptr};
    std::string remembered;
    ASSERT_EQ(LoadPreset(load, remembered), Outcome::Completed);
    EXPECT_EQ(other.fields, (std::array<std::string, kConfigFieldCount>{"60000", "1", "22.5",
                                                                        "-50.0", "15", "224"}));
    EXPECT_TRUE(other.touchSensors && other.temperature);
    EXPECT_EQ(other.logMode, LogMode::Outband);
    EXPECT_EQ(otherState.cpn.positiveY.step, 63);
    EXPECT_TRUE(otherState.cpn.positiveY.enable);
}

// A missing file, an oversized file and a folder each put a message on the status line, while an
// empty or binary file loads the defaults with no note.
TEST_F(PresetOperationTest, WhatIsNoPresetLoadsEveryDefault) {
    struct Case {
        const char* context;
        std::function<fs::path()> prepare;
        bool unreadable = true;  // said on the status line
    };
    const Case cases[] = {
        {"missing file", [&] { return dir / "missing.txt"; }},
        {"empty file",
         [&] {
             WriteFile(dir / "empty.txt", "");
             return dir / "empty.txt";
         },
         false},
        {"binary file",
         [&] {
             std::string bytes;
             // Since 37 is odd, i × 37 modulo 256 runs through every byte value, so the file holds
             // zero bytes, line ends and '=' characters, yet it loads as defaults without a note.
             for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
             WriteFile(dir / "binary.txt", bytes);
             return dir / "binary.txt";
         },
         false},
        {"a file larger than a preset can be",
         [&] {
             std::ofstream file(dir / "huge.txt", std::ios::binary);
             file << "Value_ALCNT=99\n";
             // Each line is 1023 '#' characters plus a line feed, 1024 bytes in all, and one line
             // more than kPresetFileMaxBytes / 1024 is written. The file is therefore larger than
             // the limit, and the Value_ALCNT=99 at its start must not be taken.
             const std::string line(1023, '#');
             for (std::size_t n = 0; n <= kPresetFileMaxBytes / 1024; ++n) file << line << '\n';
             return dir / "huge.txt";
         }},
        {"a folder", [&] { return dir; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // The page starts far from the defaults, so each case shows that the load overwrote every
        // field and option.
        view.fields.fill("x");
        view.touchSensors = false;
        view.temperature = false;
        view.logMode = LogMode::Outband;
        view.chosenFile = c.prepare().string();
        std::string remembered;
        MonitorSession session = Session();
        EXPECT_EQ(LoadPreset(session, remembered), Outcome::Completed);
        EXPECT_EQ(view.fields,
                  (std::array<std::string, kConfigFieldCount>{"1", "1", "5.0", "-5.0", "0", "20"}));
        EXPECT_TRUE(view.touchSensors && view.temperature);
        EXPECT_EQ(view.logMode, LogMode::Continuous);
        // The message names the chosen path exactly as the dialog returned it.
        EXPECT_EQ(view.status, c.unreadable ? view.chosenFile.value() +
                                                  " cannot be read as a preset: every value is "
                                                  "its default"
                                            : "");
    }
}

}  // namespace
}  // namespace kest::monitor::test
