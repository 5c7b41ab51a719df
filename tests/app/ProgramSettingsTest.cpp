// The window program's saved settings: what is kept, what is refused, and which archive the
// window uses from them and the environment.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ProgramSettings.h"
#include "archive/Secrets.h"

namespace {

using namespace kest::ui;
using kest::archive::ArchiveKind;

class ProgramSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/config/tmxmonitor/settings";
        ::unsetenv("TMX_ARCHIVE");
    }
    void TearDown() override {
        ::unsetenv("TMX_ARCHIVE");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string FileText() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder;
    std::string path;
};

TEST_F(ProgramSettingsTest, SavedSettingsComeBackAndAMissingFileLeavesThemUnset) {
    const ProgramSettings none = LoadProgramSettings(path);
    EXPECT_FALSE(none.archiveOn);
    EXPECT_FALSE(none.archiveLocation);

    ProgramSettings chosen;
    chosen.archiveOn = false;
    chosen.archiveLocation = "postgresql://bench@lab-db/tags";
    const kest::Status saved = SaveProgramSettings(path, chosen);
    ASSERT_TRUE(saved) << saved.error();  // the folder is made
    const ProgramSettings back = LoadProgramSettings(path);
    EXPECT_EQ(back.archiveOn, std::optional<bool>(false));
    EXPECT_EQ(back.archiveLocation, chosen.archiveLocation);

    // Lines it does not know, and CR LF ends, are no trouble.
    std::ofstream(path) << "colour=blue\r\narchive.on=1\r\nnonsense\r\n";
    EXPECT_EQ(LoadProgramSettings(path).archiveOn, std::optional<bool>(true));
}

TEST_F(ProgramSettingsTest, APasswordIsNeverWritten) {
    ProgramSettings first;
    first.archiveLocation = "host=lab-db dbname=tags";
    const kest::Status saved = SaveProgramSettings(path, first);
    ASSERT_TRUE(saved) << saved.error();
    for (const char* text :
         {"postgresql://bench:secret@lab-db/tags", "host=lab-db dbname=tags password=secret",
          "postgresql://lab-db/tags?password=secret"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(kest::archive::HoldsPassword(text));
        ProgramSettings chosen;
        chosen.archiveLocation = text;
        const kest::Status refused = SaveProgramSettings(path, chosen);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find("password"), std::string::npos) << refused.error();
        EXPECT_EQ(FileText(), "archive.location=host=lab-db dbname=tags\n");  // untouched
    }
    for (const char* text :
         {"", "/srv/archive.sqlite", "postgresql://bench@lab-db/tags", "host=lab-db dbname=tags"})
        EXPECT_FALSE(kest::archive::HoldsPassword(text)) << text;
}

TEST_F(ProgramSettingsTest, TheSavedChoiceComesBeforeTheEnvironment) {
    struct Case {
        const char* context;
        std::optional<bool> on;
        std::optional<std::string> location;
        const char* environment;  // TMX_ARCHIVE, null: unset
        ArchiveKind kind;
        std::string where;
    };
    const Case cases[] = {
        {"nothing saved, nothing set: the default file", {}, {}, nullptr, ArchiveKind::Sqlite, ""},
        {"nothing saved: the environment", {}, {}, "host=db", ArchiveKind::Postgres, "host=db"},
        {"nothing saved, off in the environment", {}, {}, "off", ArchiveKind::Off, ""},
        {"switched off in the window", false, "host=db", "/x.sqlite", ArchiveKind::Off, ""},
        {"a saved place wins", true, "/bench.sqlite", "host=db", ArchiveKind::Sqlite,
         "/bench.sqlite"},
        {"switched on, place not chosen: the environment",
         true,
         {},
         "host=db",
         ArchiveKind::Postgres,
         "host=db"},
        {"switched on in the window, off in the environment",
         true,
         {},
         "off",
         ArchiveKind::Sqlite,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        if (c.environment)
            ::setenv("TMX_ARCHIVE", c.environment, 1);
        else
            ::unsetenv("TMX_ARCHIVE");
        ProgramSettings settings;
        settings.archiveOn = c.on;
        settings.archiveLocation = c.location;
        const kest::archive::ArchiveSettings used = WindowArchiveSettings(settings);
        EXPECT_EQ(used.kind, c.kind);
        if (c.kind != ArchiveKind::Off) {
            EXPECT_EQ(used.location, c.where);
        }
    }
}

}  // namespace
