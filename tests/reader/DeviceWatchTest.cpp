// The device watch: told when a device's link goes and comes back, also when udev takes the
// whole by-id folder away with its last device, and silent about changes beside it.
#include "reader/DeviceWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/SilentTerminal.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;
using kest::reader::DeviceWatch;
using kest::test::SilentTerminal;
using kest::test::WaitUntil;

// Builds a private by-id folder under a temporary root holding one symlink to the SilentTerminal's
// path, so links can vanish and return without udev.
class DeviceWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-watch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        byId = root + "/serial/by-id";
        fs::create_directories(byId);
        link = byId + "/usb-Kest_Reader-if00-port0";
        ASSERT_FALSE(terminal.Path().empty());
        fs::create_symlink(terminal.Path(), link);
    }
    void TearDown() override {
        // Stopped before the root is removed so that removal is not reported into changes.
        watch.Stop();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void StartWatch() {
        // The callback's calls are kept under the mutex because the test reads them while the
        // watch runs; true means the link is there.
        ASSERT_TRUE(watch.Start(link, [this](bool present) {
            const std::lock_guard<std::mutex> lock(mutex);
            changes.push_back(present);
        }));
    }
    std::vector<bool> Changes() {
        const std::lock_guard<std::mutex> lock(mutex);
        return changes;
    }
    bool WaitForChanges(std::size_t count) {
        return WaitUntil([&] { return Changes().size() >= count; }, 2000);
    }

    SilentTerminal terminal;
    std::string root, byId, link;
    DeviceWatch watch;
    std::mutex mutex;
    std::vector<bool> changes;
};

TEST_F(DeviceWatchTest, TellsWhenTheLinkGoesAndComesBack) {
    StartWatch();
    // Beside it: nothing to tell.
    std::ofstream(byId + "/unrelated") << "x";
    fs::remove(byId + "/unrelated");
    fs::remove(link);
    ASSERT_TRUE(WaitForChanges(1));
    fs::create_symlink(terminal.Path(), link);
    ASSERT_TRUE(WaitForChanges(2));
    EXPECT_EQ(Changes(), (std::vector<bool>{false, true}));
}

TEST_F(DeviceWatchTest, FollowsTheFolderWhenUdevRemovesAndMakesItAgain) {
    StartWatch();
    // Removing serial takes by-id and the link with it; the watch must still report false and then
    // find the remade folder.
    fs::remove_all(root + "/serial");
    ASSERT_TRUE(WaitForChanges(1));
    fs::create_directories(byId);
    fs::create_symlink(terminal.Path(), link);
    ASSERT_TRUE(WaitForChanges(2));
    EXPECT_EQ(Changes(), (std::vector<bool>{false, true}));
    watch.Stop();
    fs::remove(link);
    // Expected to wait out the whole time, as no third call may come.
    EXPECT_FALSE(WaitForChanges(3)) << "no calls after Stop";
}

}  // namespace
