// A PostgreSQL archive whose server goes away: reads wait in the bench's file, marked unsent,
// and reach the server once at the next read that gets through or at a sync.
#include <gmock/gmock.h>

#include "ArchiveTestSupport.h"

namespace {

using namespace kest;
using archive::AppendStatus;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::int64_t kReadTime = 1262300399;

class FleetArchive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Ready()) << server.Error();
        // A password in the string must never come back in a message (the test server trusts
        // local users and ignores it).
        settings.kind = archive::ArchiveKind::Postgres;
        settings.location = server.NewDatabase() + " password=s3cret";
        settings.localPath = folder.Path("local.sqlite");
        Reopen();
    }
    void TearDown() override {
        if (!server.Ready()) server.Start();
    }
    void Reopen() {
        std::string error;
        store = archive::OpenArchive(settings, error);
        ASSERT_TRUE(store) << error;
    }
    monitor::TagReading Read(int n) {
        monitor::TagReading r = test::GoldenReading("continuous", kReadTime);
        r.readTime = kReadTime + 60 * n;
        return r;
    }
    int ReadsOnServer() {
        std::vector<archive::RunRow> rows;
        std::string error;
        EXPECT_TRUE(store->ListRuns({}, rows, error)) << error;
        int reads = 0;
        for (const auto& row : rows) reads += row.reads;
        return reads;
    }

    test::PostgresServer& server = test::SharedPostgres();
    test::ScratchFolder folder;
    archive::ArchiveSettings settings;
    std::unique_ptr<archive::Archive> store;
};

TEST_F(FleetArchive, ReadsWaitWhileTheServerIsAwayAndArriveOnceAfter) {
    ASSERT_EQ(store->Append(Read(1), "bench-a", "1.0").status, AppendStatus::Stored);

    ASSERT_TRUE(server.Stop()) << server.Error();
    for (int n = 2; n <= 3; ++n) {
        const archive::AppendResult kept = store->Append(Read(n), "bench-a", "1.0");
        EXPECT_EQ(kept.status, AppendStatus::KeptUnsent);
        EXPECT_THAT(kept.message, HasSubstr("not reached"));
        EXPECT_FALSE(kept.refused);
        EXPECT_THAT(kept.message, HasSubstr("kept on this bench, unsent (" + std::to_string(n - 1) +
                                            " waiting)"));
        EXPECT_THAT(kept.message, Not(HasSubstr("s3cret")));
    }
    std::vector<archive::RunRow> rows;
    std::string error;
    EXPECT_FALSE(store->ListRuns({}, rows, error));
    EXPECT_THAT(error, Not(HasSubstr("s3cret")));
    // What the window lists meanwhile: this bench's file, the waiting reads in it.
    archive::RunList local = store->ListRunsOrLocal({});
    ASSERT_TRUE(local.ok) << local.error;
    EXPECT_TRUE(local.benchFile);
    EXPECT_FALSE(local.error.empty());
    EXPECT_THAT(local.error, Not(HasSubstr("s3cret")));
    EXPECT_EQ(local.waiting, 2);
    ASSERT_EQ(local.rows.size(), 1u);
    EXPECT_EQ(local.rows[0].reads, 2);
    const auto latest = store->LoadLocalReading(local.rows[0].run, 0, error);
    ASSERT_TRUE(latest) << error;
    EXPECT_EQ(latest->reading.readTime, Read(3).readTime);
    EXPECT_EQ(latest->readCount, 2);
    const archive::SyncResult away = store->Sync();
    EXPECT_FALSE(away.ok);
    EXPECT_EQ(away.remaining, 2);

    // Back: the next read takes the waiting ones along.
    ASSERT_TRUE(server.Start()) << server.Error();
    const archive::AppendResult back = store->Append(Read(4), "bench-a", "1.0");
    EXPECT_EQ(back.status, AppendStatus::Stored) << back.message;
    EXPECT_EQ(back.sentEarlier, 2);
    EXPECT_EQ(store->UnsentCount(), 0);

    // Away again, then a sync; a second sync has nothing left to send.
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(store->Append(Read(5), "bench-a", "1.0").status, AppendStatus::KeptUnsent);
    ASSERT_TRUE(server.Start());
    const archive::SyncResult sync = store->Sync();
    EXPECT_TRUE(sync.ok) << sync.message;
    EXPECT_EQ(sync.sent, 1);
    EXPECT_EQ(sync.remaining, 0);
    EXPECT_EQ(store->Sync().sent, 0);
    EXPECT_EQ(ReadsOnServer(), 5);
    local = store->ListRunsOrLocal({});
    ASSERT_TRUE(local.ok) << local.error;
    EXPECT_FALSE(local.benchFile);
    ASSERT_EQ(local.rows.size(), 1u);
    EXPECT_EQ(local.rows[0].reads, 5);
}

// With the server away, a read waiting on this bench keeps the run as surely as the server
// would; without one the archive cannot tell, and says why.
TEST_F(FleetArchive, ARunIsHeldByTheServerOrByAReadWaitingHere) {
    const monitor::TagReading onServer = Read(1);
    monitor::TagReading waiting = test::GoldenReading("outband", kReadTime);
    std::string error;
    ASSERT_EQ(store->Append(onServer, "bench-a", "1.0").status, AppendStatus::Stored);
    EXPECT_EQ(store->HoldsRun(onServer, error), std::optional<bool>(true)) << error;
    EXPECT_EQ(store->HoldsRun(waiting, error), std::optional<bool>(false)) << error;

    ASSERT_TRUE(server.Stop()) << server.Error();
    error.clear();
    EXPECT_EQ(store->HoldsRun(waiting, error), std::nullopt);
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, Not(HasSubstr("s3cret")));
    ASSERT_EQ(store->Append(waiting, "bench-a", "1.0").status, AppendStatus::KeptUnsent);
    EXPECT_EQ(store->HoldsRun(waiting, error), std::optional<bool>(true)) << error;
    ASSERT_TRUE(server.Start()) << server.Error();  // for the tests after this one
}

// A send whose answer was lost (the mark "sent" never written) is sent again: harmless.
TEST_F(FleetArchive, ASecondSendOfAReadStoresNothing) {
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(store->Append(Read(1), "bench-a", "1.0").status, AppendStatus::KeptUnsent);
    store.reset();  // closes the file whole, without a WAL beside it
    std::filesystem::copy_file(settings.localPath, folder.Path("before-sync.sqlite"));
    ASSERT_TRUE(server.Start());
    Reopen();
    EXPECT_EQ(store->Sync().sent, 1);

    settings.localPath = folder.Path("before-sync.sqlite");
    Reopen();
    const archive::SyncResult again = store->Sync();
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.sent, 1);
    EXPECT_EQ(ReadsOnServer(), 1);
}

// A server that answers and refuses is no outage: the read waits all the same, but the result
// says it was refused, in the server's words.
TEST_F(FleetArchive, AServerThatRefusesTheConnectionIsAnErrorAndTheReadWaits) {
    struct Case {
        const char* what;
        std::string connection;
        const char* serverSays;
    };
    const std::vector<Case> cases = {
        {"no such database", server.Connection("no_such_archive"),
         "database \"no_such_archive\" does not exist"},
        {"no such role", server.Connection("postgres") + " user=no_such_bench",
         "role \"no_such_bench\" does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder local;
        settings.location = c.connection + " password=s3cret";
        settings.localPath = local.Path("local.sqlite");
        Reopen();
        const archive::AppendResult kept = store->Append(Read(1), "bench-a", "1.0");
        EXPECT_EQ(kept.status, AppendStatus::KeptUnsent);
        EXPECT_TRUE(kept.refused);
        EXPECT_THAT(kept.message, HasSubstr("refused the read"));
        EXPECT_THAT(kept.message, HasSubstr(c.serverSays));
        EXPECT_THAT(kept.message, HasSubstr("unsent (1 waiting)"));
        EXPECT_THAT(kept.message, Not(HasSubstr("s3cret")));
        EXPECT_EQ(store->UnsentCount(), 1);
        const archive::SyncResult sync = store->Sync();
        EXPECT_FALSE(sync.ok);
        EXPECT_THAT(sync.message, HasSubstr(c.serverSays));
        // Nor does the list stand in the bench's runs for a server that refuses.
        const archive::RunList list = store->ListRunsOrLocal({});
        EXPECT_FALSE(list.ok);
        EXPECT_FALSE(list.benchFile);
        EXPECT_THAT(list.error, HasSubstr(c.serverSays));
        store.reset();
    }
}

}  // namespace
