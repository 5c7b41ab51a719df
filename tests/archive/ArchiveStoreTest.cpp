// The archive through its interface, on a SQLite file and on a real PostgreSQL server: what
// goes in comes back byte for byte, runs group the reads of one logging run, a read is never
// stored twice, and several processes writing at once lose nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include "ArchiveTestSupport.h"
#include "archive/RunCurves.h"
#include "monitor/MonitorState.h"
#include "monitor/Report.h"
#include "reader/LinkState.h"
#include "tests/monitor/ScopedTimeZone.h"

namespace {

using namespace kest;
using archive::AppendStatus;

constexpr std::int64_t kReadTime = 1262300399;  // 31.12.2009 23:59:59 in the test zone

enum class Engine { Sqlite, Postgres };

class ArchiveStore : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        settings = Settings();
        if (HasFatalFailure()) return;
        archive = Open();
        ASSERT_TRUE(archive);
    }

    archive::ArchiveSettings Settings() {
        archive::ArchiveSettings s;
        s.localPath = folder.Path("local/archive.sqlite");
        if (GetParam() == Engine::Sqlite) {
            s.location = folder.Path("bench/archive.sqlite");
            return s;
        }
        test::PostgresServer& server = test::SharedPostgres();
        EXPECT_TRUE(server.Ready()) << server.Error();
        if (!server.Ready()) return s;
        s.kind = archive::ArchiveKind::Postgres;
        s.location = server.NewDatabase();
        EXPECT_FALSE(s.location.empty()) << server.Error();
        return s;
    }
    std::unique_ptr<archive::Archive> Open() {
        std::string error;
        auto opened = archive::OpenArchive(settings, error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }
    std::vector<archive::RunRow> Runs(const archive::RunFilter& filter = {}) {
        std::vector<archive::RunRow> rows;
        std::string error;
        EXPECT_TRUE(archive->ListRuns(filter, rows, error)) << error;
        return rows;
    }

    test::ScopedTimeZone zone;
    test::ScratchFolder folder;
    archive::ArchiveSettings settings;
    std::unique_ptr<archive::Archive> archive;
};

// Every builder gives the same bytes from the stored read as from the one stored, for runs
// in both log modes, with touches, and with nothing logged.
TEST_P(ArchiveStore, AStoredReadGivesBackTheSameReading) {
    for (const char* name :
         {"continuous", "outband", "y_off", "nothing_logged", "count_above_mondat"}) {
        SCOPED_TRACE(name);
        const monitor::TagReading live = test::GoldenReading(name, kReadTime);
        const archive::AppendResult kept = archive->Append(live, "bench-a", "1.0");
        ASSERT_EQ(kept.status, AppendStatus::Stored) << kept.message;
        std::string error;
        const auto stored = archive->LoadReading(kept.run, 0, error);
        ASSERT_TRUE(stored) << error;
        EXPECT_EQ(monitor::BuildReport(stored->reading, monitor::kSavedReport, kReadTime),
                  test::FileBytes(test::GoldenPath(std::string(name) + ".saved.txt")));
        EXPECT_EQ(monitor::BuildMemoryDump(stored->reading), monitor::BuildMemoryDump(live));
        EXPECT_EQ(monitor::BuildReport(stored->reading, monitor::kScreenReport, kReadTime),
                  test::FileBytes(test::GoldenPath(std::string(name) + ".screen.txt")));
        EXPECT_EQ(stored->reading.readTime, kReadTime);
        EXPECT_EQ(stored->reading.port, "COM3");
        EXPECT_EQ(stored->reading.readerName, "KESTRON QRC");
        EXPECT_EQ(stored->bench, "bench-a");
        EXPECT_EQ(stored->programVersion, "1.0");
        EXPECT_EQ(stored->sha256.size(), 64u);
    }
    // The golden runs share the tag and the start date: one run.
    const auto rows = Runs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reads, 5);
}

// Reading a run again adds a read to it; the same read again (hash, time, bench) adds
// nothing; another bench's read of the same image is a read of its own.
TEST_P(ArchiveStore, ReadsOfOneRunGroupAndNoneIsStoredTwice) {
    const monitor::TagReading first = test::GoldenReading("continuous", kReadTime);
    monitor::TagReading later = first;
    later.readTime = kReadTime + 600;

    const auto a = archive->Append(first, "bench-a", "1.0");
    const auto again = archive->Append(first, "bench-a", "1.0");
    const auto b = archive->Append(later, "bench-a", "1.0");
    const auto c = archive->Append(later, "bench-b", "1.0");
    ASSERT_EQ(a.status, AppendStatus::Stored) << a.message;
    EXPECT_EQ(again.status, AppendStatus::AlreadyStored);
    EXPECT_EQ(again.run, a.run);
    EXPECT_EQ(again.readIndex, 1);
    EXPECT_EQ(b.status, AppendStatus::Stored);
    EXPECT_EQ(b.run, a.run);
    EXPECT_EQ(b.readIndex, 2);
    EXPECT_EQ(c.readIndex, 3);

    const auto rows = Runs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reads, 3);
    EXPECT_EQ(rows[0].lastRead, kReadTime + 600);
    EXPECT_EQ(rows[0].uid, "E03E0A5C7B3D9F21");
    std::string error;
    const auto second = archive->LoadReading(a.run, 2, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->reading.readTime, kReadTime + 600);
    EXPECT_EQ(second->readCount, 3);
    EXPECT_FALSE(archive->LoadReading(a.run, 4, error));
    EXPECT_EQ(error, "run " + std::to_string(a.run) + " has no read 4");
    EXPECT_FALSE(archive->LoadReading(a.run + 100, 0, error));
}

// The list: one row per run with its latest read's figures, newest first, filtered by UID
// (any case) and by the time of the latest read.
TEST_P(ArchiveStore, ListShowsRunsWithTheirLatestReadAndFilters) {
    monitor::TagReading continuous = test::GoldenReading("continuous", kReadTime);
    // A later run of the same tag: the start date an hour on.
    monitor::TagReading outband = test::GoldenReading("outband", kReadTime + 3600);
    outband.image.user[outband.state.userSize - 1] += 60;
    // Another tag: the UID's low word changed.
    monitor::TagReading other = continuous;
    other.image.uid[3] ^= 0x1;
    other.readTime = kReadTime + 7200;
    for (const monitor::TagReading* r : {&continuous, &outband, &other})
        ASSERT_TRUE(archive->Append(*r, "bench-a", "1.0").Kept());

    const auto all = Runs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].lastRead, kReadTime + 7200);
    EXPECT_EQ(all[2].lastRead, kReadTime);
    const archive::RunRow& c = all[2];
    // 16 samples, the last three maybe unwritten zeros (-40 C) that the extremes leave out.
    EXPECT_EQ(c.samples, 16);
    ASSERT_TRUE(c.minCelsius && c.maxCelsius);
    EXPECT_DOUBLE_EQ(*c.minCelsius, 18.5);
    EXPECT_DOUBLE_EQ(*c.maxCelsius, 30.5);
    ASSERT_TRUE(c.startDateWord);
    EXPECT_EQ(*c.startDateWord, 1247558400u / 60);
    EXPECT_EQ(c.bench, "bench-a");

    const std::string otherUid = monitor::DecodeTagIdentity(other.image).uidText;
    std::string lower = otherUid;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto byUid = Runs({lower, std::nullopt});
    ASSERT_EQ(byUid.size(), 1u);
    EXPECT_EQ(byUid[0].uid, otherUid);
    EXPECT_EQ(Runs({"", kReadTime + 3600}).size(), 2u);
    EXPECT_EQ(Runs({"", kReadTime + 7201}).size(), 0u);
    EXPECT_EQ(Runs({"'; DROP TABLE reads; --", std::nullopt}).size(), 0u);
    EXPECT_EQ(Runs().size(), 3u);
}

// Four processes append 50 reads each at once, each read twice: 200 reads, none twice.
TEST_P(ArchiveStore, FourWritersAtOnceLoseNothingAndDoubleNothing) {
    const monitor::TagReading base = test::GoldenReading("continuous", kReadTime);
    archive.reset();
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string error;
            auto mine = archive::OpenArchive(settings, error);
            int failures = mine ? 0 : 1;
            for (int i = 0; mine && i < 50; ++i) {
                monitor::TagReading r = base;
                r.readTime = kReadTime + 100 * w + i;
                // Every other read starts a run the other writers start at the same moment.
                if (i % 2) r.image.user[r.state.userSize - 1] += static_cast<std::uint32_t>(i);
                // Sent twice, as after a lost answer: the second must store nothing.
                const auto kept = mine->Append(r, "bench-a", "1.0");
                const auto again = mine->Append(r, "bench-a", "1.0");
                if (kept.status != AppendStatus::Stored ||
                    again.status != AppendStatus::AlreadyStored)
                    ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    archive = Open();
    ASSERT_TRUE(archive);
    int reads = 0;
    std::set<std::pair<std::int64_t, std::string>> seen;
    for (const archive::RunRow& row : Runs()) {
        reads += row.reads;
        std::string error;
        for (int i = 1; i <= row.reads; ++i) {
            const auto stored = archive->LoadReading(row.run, i, error);
            ASSERT_TRUE(stored) << error;
            EXPECT_TRUE(
                seen.insert({stored->reading.readTime, stored->sha256 + stored->bench}).second);
        }
    }
    EXPECT_EQ(reads, 200);
    EXPECT_EQ(seen.size(), 200u);
}

// Several reads on one graph: one curve each, distinct colours, legend with UID and start.
// A run is safe to erase only when a stored read of it (same UID, same start date word) holds
// every word the tag logged, as the tag holds it now.
TEST_P(ArchiveStore, HoldsARunOnlyWithEveryWordTheTagLogged) {
    const monitor::TagReading stored = test::GoldenReading("continuous", kReadTime);
    const auto changed = [&](const std::function<void(monitor::TagMemoryImage&)>& change) {
        monitor::TagReading tag = stored;
        change(tag.image);
        monitor::DecodeMonitorState(tag.image, reader::kLinkConnected, tag.state);
        return tag;
    };
    const int a = stored.state.area.a;
    const int count = stored.state.status.tempAdrCount;
    ASSERT_GT(count, 0);
    struct Case {
        const char* what;
        monitor::TagReading tag;
        bool held;
    };
    const Case cases[] = {
        {"the read as stored", stored, true},
        {"a word logged since", changed([&](monitor::TagMemoryImage& image) {
             image.monreg[0] += 1;  // TempAdrCount
             image.mondat[a + count] = 0x01020304;
         }),
         false},
        {"a logged word that differs", changed([&](monitor::TagMemoryImage& image) {
             image.mondat[a + count - 1] ^= 0x00000100;
         }),
         false},
        {"a touch word that differs",
         changed([&](monitor::TagMemoryImage& image) { image.mondat[0] ^= 1; }), false},
        {"another tag", changed([](monitor::TagMemoryImage& image) { image.uid[3] ^= 1; }), false},
        {"another run of the tag", changed([&](monitor::TagMemoryImage& image) {
             image.user[stored.state.userSize - 1] += 60;
         }),
         false},
    };
    std::string error;
    EXPECT_EQ(archive->HoldsRun(stored, error), std::optional<bool>(false)) << "an empty archive";
    ASSERT_TRUE(archive->Append(stored, "bench-a", "1.0").Kept());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(archive->HoldsRun(c.tag, error), std::optional<bool>(c.held)) << error;
    }
}

TEST(CompareCurves, OneLabelledCurvePerReading) {
    test::ScopedTimeZone zone;
    const auto curves = archive::CompareCurves(
        {test::GoldenReading("continuous", kReadTime), test::GoldenReading("outband", kReadTime)});
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].legend, "E03E0A5C7B3D9F21  14.07.2009 10:00");
    EXPECT_EQ(curves[0].points.size(), 16u);
    EXPECT_FALSE(curves[1].points.empty());
    EXPECT_FALSE(curves[0].colour.red == curves[1].colour.red &&
                 curves[0].colour.green == curves[1].colour.green &&
                 curves[0].colour.blue == curves[1].colour.blue);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveStore, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
