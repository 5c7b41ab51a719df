// The archive through its interface, on a SQLite file and on a real PostgreSQL server: what
// goes in comes back byte for byte, runs group the reads of one logging run, a read is never
// stored twice, and several processes writing at once lose nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "ArchiveTestSupport.h"
#include "archive/Database.h"
#include "archive/ReadRecord.h"
#include "render/RunCurves.h"
#include "archive/Schema.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/Report.h"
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
        auto opened = archive::OpenArchive(settings);
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(*opened) : nullptr;
    }
    std::vector<archive::RunRow> Runs(const archive::RunFilter& filter = {}) {
        auto rows = archive->ListRuns(filter);
        EXPECT_TRUE(rows) << rows.error().message;
        return rows ? *rows : std::vector<archive::RunRow>{};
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
        const auto kept = archive->Append(live, "bench-a", "1.0");
        ASSERT_TRUE(kept) << kept.error().message;
        ASSERT_EQ(kept->status, AppendStatus::Stored) << kept->message;
        const auto stored = archive->LoadReading(kept->run, 0);
        ASSERT_TRUE(stored) << stored.error().message;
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
    // The golden runs share the tag and the start date, but each logged something the others
    // did not (another mode or interval, or other words): five runs of one read each.
    const auto rows = Runs();
    ASSERT_EQ(rows.size(), 5u);
    for (const archive::RunRow& row : rows) EXPECT_EQ(row.reads, 1);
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
    ASSERT_TRUE(a && again && b && c);
    ASSERT_EQ(a->status, AppendStatus::Stored) << a->message;
    EXPECT_EQ(again->status, AppendStatus::AlreadyStored);
    EXPECT_EQ(again->run, a->run);
    EXPECT_EQ(again->readIndex, 1);
    EXPECT_EQ(b->status, AppendStatus::Stored);
    EXPECT_EQ(b->run, a->run);
    EXPECT_EQ(b->readIndex, 2);
    EXPECT_EQ(c->readIndex, 3);

    const auto rows = Runs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reads, 3);
    EXPECT_EQ(rows[0].lastRead, kReadTime + 600);
    EXPECT_EQ(rows[0].uid, "E03E0A5C7B3D9F21");
    const auto second = archive->LoadReading(a->run, 2);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->reading.readTime, kReadTime + 600);
    EXPECT_EQ(second->readCount, 3);
    const auto fourth = archive->LoadReading(a->run, 4);
    ASSERT_FALSE(fourth);
    EXPECT_EQ(fourth.error().message, "run " + std::to_string(a->run) + " has no read 4");
    EXPECT_FALSE(archive->LoadReading(a->run + 100, 0));
}

// The reading with its image changed by `change` and decoded again, as a read of that image
// would decode it.
monitor::TagReading Changed(monitor::TagReading reading, std::int64_t readTime,
                            const std::function<void(monitor::TagMemoryImage&, int a)>& change) {
    change(reading.image, reading.state.area.a);
    monitor::DecodeMonitorState(reading.image, monitor::BankSizes::FromU, reading.state);
    reading.readTime = readTime;
    return reading;
}

// A run is a start of the tag's logging: reads that only add to what the run's latest read
// logged stay in it; a restart (fewer words, other words, another interval or mode) is a run
// of its own even with the same start date word.
TEST_P(ArchiveStore, EveryRestartOfTheTagIsARunOfItsOwn) {
    const monitor::TagReading base = test::GoldenReading("continuous", kReadTime);
    const int count = base.state.status.tempAdrCount;
    ASSERT_GE(count, 2);
    const auto setCount = [](monitor::TagMemoryImage& image, int n) {
        image.monreg[0] = (image.monreg[0] & ~0xFFu) | static_cast<std::uint32_t>(n);
    };
    const monitor::TagReading grown =
        Changed(base, kReadTime + 60, [&](monitor::TagMemoryImage& image, int a) {
            // The last word's unwritten bytes written since, and one word more.
            std::uint32_t& last = image.mondat[a + count - 1];
            for (int shift = 0; shift < 32; shift += 8)
                if (((last >> shift) & 0xFF) == 0) last |= 0x50u << shift;
            image.mondat[a + count] = 0x50505050;
            setCount(image, count + 1);
        });
    monitor::TagReading earlier = base;
    earlier.readTime = kReadTime + 30;
    const monitor::TagReading fewer =
        Changed(base, kReadTime + 120,
                [&](monitor::TagMemoryImage& image, int) { setCount(image, count - 1); });
    monitor::TagReading fewerAgain = fewer;
    fewerAgain.readTime = kReadTime + 180;
    const monitor::TagReading otherWords =
        Changed(base, kReadTime + 240,
                [&](monitor::TagMemoryImage& image, int a) { image.mondat[a] ^= 0x01010101; });
    const monitor::TagReading otherInterval =
        Changed(base, kReadTime + 300, [](monitor::TagMemoryImage& image, int) {
            image.monreg[5] = (image.monreg[5] & ~0xFFu) | 7u;
        });
    const monitor::TagReading outband =
        Changed(base, kReadTime + 360,
                [](monitor::TagMemoryImage& image, int) { image.monreg[0] |= 1u << 9; });

    struct Step {
        const char* what;
        const monitor::TagReading& reading;
        char run;  // the runs by letter, in the order they start
        int readIndex;
    };
    const std::vector<Step> steps = {
        {"the first read", base, 'A', 1},
        {"more logged since", grown, 'A', 2},
        {"an older read, sent late", earlier, 'A', 2},
        {"fewer words: restarted in the same minute", fewer, 'B', 1},
        {"that run read again", fewerAgain, 'B', 2},
        {"other words where both logged", otherWords, 'C', 1},
        {"another interval", otherInterval, 'D', 1},
        {"another mode", outband, 'E', 1},
    };
    std::map<char, std::int64_t> runs;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto appended = archive->Append(step.reading, "bench-a", "1.0");
        ASSERT_TRUE(appended) << appended.error().message;
        const archive::Appended& kept = *appended;
        ASSERT_EQ(kept.status, AppendStatus::Stored) << kept.message;
        const auto known = runs.find(step.run);
        if (known == runs.end()) {
            for (const auto& [letter, run] : runs) EXPECT_NE(kept.run, run) << letter;
            runs[step.run] = kept.run;
        } else {
            EXPECT_EQ(kept.run, known->second);
        }
        EXPECT_EQ(kept.readIndex, step.readIndex);
    }
    const auto rows = Runs();
    ASSERT_EQ(rows.size(), 5u);
    std::map<std::int64_t, int> reads;
    for (const archive::RunRow& row : rows) {
        reads[row.run] = row.reads;
        EXPECT_EQ(*row.startDateWord, *monitor::LoggedStartDate(base.image, base.state));
    }
    EXPECT_EQ(reads[runs['A']], 3);
    EXPECT_EQ(reads[runs['B']], 2);
    EXPECT_EQ(reads[runs['E']], 1);
}

// A dump imported again, from the same file or from a copy with another file time, is the read
// stored the first time; its note comes back with it.
TEST_P(ArchiveStore, AnImportedCopyOfAStoredDumpIsThatRead) {
    monitor::TagReading imported = test::GoldenReading("outband", kReadTime);
    imported.port.clear();
    imported.readerName.clear();
    imported.note = "oven 3'); DROP TABLE reads; --";
    const auto first = archive->Append(imported, "bench-a", "1.0");
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(first->status, AppendStatus::Stored) << first->message;
    for (const std::int64_t copyTime : {kReadTime, kReadTime + 86400}) {
        monitor::TagReading copy = imported;
        copy.readTime = copyTime;
        const auto again = archive->Append(copy, "bench-a", "1.0");
        EXPECT_EQ(again->status, AppendStatus::AlreadyStored);
        EXPECT_EQ(again->run, first->run);
        EXPECT_EQ(again->readIndex, 1);
    }
    const auto rows = Runs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reads, 1);
    EXPECT_EQ(rows[0].note, imported.note);
    const auto stored = archive->LoadReading(first->run, 0);
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(stored->reading.note, imported.note);
    const auto missing = archive->LoadReading(first->run + 100, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().fault, archive::Fault::Missing);
}

// Writes a store as the first schema version did: its tables, and the readings as reads of
// the runs its key (UID, start date word) gave them.
void WriteVersion1Store(archive::Database& db, const std::vector<monitor::TagReading>& readings) {
    archive::WriteTransaction tx(db);
    db.Execute(archive::SchemaSql(db.Kind(), 1).c_str());
    if (db.Kind() == archive::Dialect::Sqlite) db.Execute("PRAGMA application_id = 1414354753");
    db.Execute("INSERT INTO schema_version (version, applied_at) VALUES (1, 0)");
    for (const monitor::TagReading& r : readings) {
        const monitor::MonitorState& st = r.state;
        const std::int64_t word = *monitor::LoggedStartDate(r.image, st);
        const std::string uid = monitor::DecodeTagIdentity(r.image).uidText;
        auto run = db.Prepare(
            "INSERT INTO runs (uid, start_date_word) VALUES ($1, $2) ON CONFLICT DO NOTHING");
        run->BindText(1, uid);
        run->BindInt(2, word);
        run->Step();
        auto find = db.Prepare("SELECT id FROM runs WHERE uid = $1 AND start_date_word = $2");
        find->BindText(1, uid);
        find->BindInt(2, word);
        ASSERT_TRUE(find->Step());
        const archive::ImageBanks banks = archive::BanksOf(r);
        auto read = db.Prepare(
            "INSERT INTO reads (run_id, read_time, bench, program_version, reader_name, port, "
            "whole_mondat, image_sha256, uid_bank, monreg_bank, mondat_bank, user_bank, log_mode, "
            "temperature_on, x_on, y_on, interrupt_mode, startup_minutes, interval_minutes, "
            "high_limit_celsius, low_limit_celsius, temp_adr_count, touch_count, sample_count) "
            "VALUES ($1, $2, 'bench-a', '0.9', $3, $4, 1, $5, $6, $7, $8, $9, $10, 1, 0, 0, 0, "
            "$11, $12, 30.0, 10.0, $13, $14, 0)");
        read->BindInt(1, find->Int(0));
        read->BindInt(2, r.readTime);
        read->BindText(3, r.readerName);
        read->BindText(4, r.port);
        read->BindText(5, archive::ImageSha256(banks));
        read->BindBlob(6, banks.uid);
        read->BindBlob(7, banks.monreg);
        read->BindBlob(8, banks.mondat);
        read->BindBlob(9, banks.user);
        read->BindText(10, st.status.outband ? "outband" : "continuous");
        read->BindInt(11, st.timer.startupTime);
        read->BindInt(12, st.timer.interval);
        read->BindInt(13, st.status.tempAdrCount);
        read->BindInt(14, st.status.touchCount);
        read->Step();
    }
    tx.Commit();
}

// A store of the first schema version is brought up to date: its runs keep their numbers and
// reads, a read of one of them still joins it, and a restart is a run of its own.
TEST_P(ArchiveStore, AVersion1StoreKeepsItsRunsAfterTheMigration) {
    archive.reset();
    if (GetParam() == Engine::Sqlite)
        settings.location = folder.Path("version1.sqlite");
    else
        settings.location = test::SharedPostgres().NewDatabase();
    const monitor::TagReading first = test::GoldenReading("continuous", kReadTime);
    monitor::TagReading second = first;
    second.readTime = kReadTime + 600;
    monitor::TagReading otherRun = test::GoldenReading("outband", kReadTime + 900);
    otherRun.image.user[otherRun.state.userSize - 1] += 60;
    {
        std::unique_ptr<archive::Database> db = GetParam() == Engine::Sqlite
                                                    ? archive::OpenSqlite(settings.location)
                                                    : archive::ConnectPostgres(settings.location);
        WriteVersion1Store(*db, {first, second, otherRun});
    }
    archive = Open();
    ASSERT_TRUE(archive);
    auto rows = Runs();
    ASSERT_EQ(rows.size(), 2u);
    const std::int64_t kept = rows[1].run;
    EXPECT_EQ(rows[1].reads, 2);
    EXPECT_EQ(rows[0].reads, 1);

    monitor::TagReading third = first;
    third.readTime = kReadTime + 1200;
    const auto joined = archive->Append(third, "bench-a", "1.0");
    ASSERT_TRUE(joined) << joined.error().message;
    EXPECT_EQ(joined->status, AppendStatus::Stored) << joined->message;
    EXPECT_EQ(joined->run, kept);
    EXPECT_EQ(joined->readIndex, 3);
    const auto restarted =
        archive->Append(test::GoldenReading("outband", kReadTime + 1500), "bench-a", "1.0");
    EXPECT_NE(restarted->run, kept);
    EXPECT_EQ(Runs().size(), 3u);
    const auto loaded = archive->LoadReading(kept, 1);
    EXPECT_TRUE(loaded) << loaded.error().message;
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
        ASSERT_TRUE(archive->Append(*r, "bench-a", "1.0"));

    const auto all = Runs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].lastRead, kReadTime + 7200);
    EXPECT_EQ(all[2].lastRead, kReadTime);
    const archive::RunRow& c = all[2];
    // 16 samples listed, the last three maybe unwritten zeros (-40 C): counted and measured are
    // the 13 surely written.
    EXPECT_EQ(c.samples, 13);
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
            auto opened = archive::OpenArchive(settings);
            std::unique_ptr<archive::Archive> mine = opened ? std::move(*opened) : nullptr;
            int failures = mine ? 0 : 1;
            for (int i = 0; mine && i < 50; ++i) {
                monitor::TagReading r = base;
                r.readTime = kReadTime + 100 * w + i;
                // Every other read starts a run the other writers start at the same moment.
                if (i % 2) r.image.user[r.state.userSize - 1] += static_cast<std::uint32_t>(i);
                // Sent twice, as after a lost answer: the second must store nothing.
                const auto kept = mine->Append(r, "bench-a", "1.0");
                const auto again = mine->Append(r, "bench-a", "1.0");
                if (!kept || !again || kept->status != AppendStatus::Stored ||
                    again->status != AppendStatus::AlreadyStored)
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
        for (int i = 1; i <= row.reads; ++i) {
            const auto stored = archive->LoadReading(row.run, i);
            ASSERT_TRUE(stored) << stored.error().message;
            EXPECT_TRUE(
                seen.insert({stored->reading.readTime, stored->sha256 + stored->bench}).second);
        }
    }
    EXPECT_EQ(reads, 200);
    EXPECT_EQ(seen.size(), 200u);
}

// A run is safe to erase only when a stored read of it (same UID, same start date word) holds
// every word the tag logged, as the tag holds it now.
TEST_P(ArchiveStore, HoldsARunOnlyWithEveryWordTheTagLogged) {
    const monitor::TagReading stored = test::GoldenReading("continuous", kReadTime);
    const auto changed = [&](const std::function<void(monitor::TagMemoryImage&)>& change) {
        monitor::TagReading tag = stored;
        change(tag.image);
        monitor::DecodeMonitorState(tag.image, monitor::BankSizes::FromU, tag.state);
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
    EXPECT_EQ(archive->HoldsRun(stored).value_or(true), false) << "an empty archive";
    ASSERT_TRUE(archive->Append(stored, "bench-a", "1.0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto held = archive->HoldsRun(c.tag);
        ASSERT_TRUE(held) << held.error().message;
        EXPECT_EQ(*held, c.held);
    }
}

// Several reads on one graph: one curve each, distinct colours, legend with UID and start,
// drawn as each read's own graph draws its samples.
TEST(CompareCurves, OneLabelledCurvePerReading) {
    test::ScopedTimeZone zone;
    const auto curves = render::CompareCurves(
        {test::GoldenReading("continuous", kReadTime), test::GoldenReading("outband", kReadTime)});
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].legend, "E03E0A5C7B3D9F21  14.07.2009 10:00");
    // The maybe-unwritten tail of the continuous run is no reading: not drawn.
    EXPECT_EQ(curves[0].points.size(), 13u);
    // The outband run's excursions, above the high limit and then below the low one hours
    // later, as two pieces.
    EXPECT_EQ(curves[1].points.size(), 8u);
    EXPECT_EQ(curves[1].breaks, std::vector<std::size_t>{3});
    EXPECT_TRUE(curves[0].breaks.empty());
    EXPECT_FALSE(curves[0].colour.red == curves[1].colour.red &&
                 curves[0].colour.green == curves[1].colour.green &&
                 curves[0].colour.blue == curves[1].colour.blue);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveStore, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
