// Files replaced as one: nothing is final until every file is written, and a failure while
// putting them in place gives the targets already replaced their old files back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "monitor/TextFile.h"

namespace {

namespace fs = std::filesystem;
using kest::Status;
using kest::monitor::FileReplacement;

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-textfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every name in the folder, to see that no temporary or old file is left.
    std::string Names() const {
        std::string names;
        for (const auto& entry : fs::directory_iterator(dir))
            names += entry.path().filename().string() + " ";
        return names;
    }

    fs::path dir;
};

TEST_F(TextFileTest, FilesAppearTogetherOnlyAtTheCommit) {
    { std::ofstream(Path("a.txt")) << "old a"; }
    ::chmod(Path("a.txt").c_str(), 0640);
    {
        FileReplacement files;
        ASSERT_TRUE(files.Stage(Path("a.txt"), "new a"));
        ASSERT_TRUE(files.Stage(Path("b.txt"), "new b"));
        EXPECT_EQ(Read(Path("a.txt")), "old a");
        EXPECT_FALSE(fs::exists(Path("b.txt")));
        ASSERT_TRUE(files.Commit());
    }
    EXPECT_EQ(Read(Path("a.txt")), "new a");
    EXPECT_EQ(Read(Path("b.txt")), "new b");
    EXPECT_EQ(fs::status(Path("a.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names().size(), std::string("a.txt b.txt ").size()) << Names();

    // Dropped without a commit: nothing changes, nothing is left.
    {
        FileReplacement files;
        ASSERT_TRUE(files.Stage(Path("a.txt"), "newer a"));
        ASSERT_TRUE(files.Stage(Path("c.txt"), "c"));
    }
    EXPECT_EQ(Read(Path("a.txt")), "new a");
    EXPECT_FALSE(fs::exists(Path("c.txt")));
    EXPECT_EQ(Names().size(), std::string("a.txt b.txt ").size()) << Names();
}

TEST_F(TextFileTest, AFailedCommitPutsTheOldFilesBack) {
    { std::ofstream(Path("a.txt")) << "old a"; }
    fs::create_directory(Path("taken"));
    { std::ofstream(Path("taken/x")) << "x"; }
    FileReplacement files;
    ASSERT_TRUE(files.Stage(Path("a.txt"), "new a"));
    ASSERT_TRUE(files.Stage(Path("new.txt"), "new"));
    // A folder in the way: it cannot be replaced by a file, so the commit fails there.
    ASSERT_TRUE(files.Stage(Path("taken"), "file"));
    const Status committed = files.Commit();
    ASSERT_FALSE(committed);
    const std::string& error = committed.error();
    EXPECT_NE(error.find(Path("taken")), std::string::npos) << error;
    EXPECT_EQ(error.find(".tmp-"), std::string::npos) << error;
    EXPECT_EQ(Read(Path("a.txt")), "old a");
    EXPECT_FALSE(fs::exists(Path("new.txt")));
    EXPECT_TRUE(fs::is_directory(Path("taken")));
}

TEST_F(TextFileTest, AFileThatCannotBeStagedNamesThePathGiven) {
    FileReplacement files;
    const Status staged = files.Stage(Path("missing/a.txt"), "a");
    ASSERT_FALSE(staged);
    const std::string& error = staged.error();
    EXPECT_EQ(error.rfind("could not create " + Path("missing/a.txt") + ": ", 0), 0u) << error;
}

}  // namespace
