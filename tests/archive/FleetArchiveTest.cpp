// A PostgreSQL archive whose server goes away: reads wait in the bench's file, marked unsent,
// and reach the server once at the next read that gets through or at a sync.
#include <gmock/gmock.h>

#include "ArchiveTestSupport.h"
#include "archive/Database.h"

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
        auto opened = archive::OpenArchive(settings);
        ASSERT_TRUE(opened) << opened.error().message;
        store = std::move(*opened);
    }
    monitor::TagReading Read(int n) { return test::NthRead(n, kReadTime); }
    int ReadsOnServer() { return test::ReadsListed(*store); }

    test::PostgresServer& server = test::SharedPostgres();
    test::ScratchFolder folder;
    archive::ArchiveSettings settings;
    std::unique_ptr<archive::Archive> store;
};

TEST_F(FleetArchive, ReadsWaitWhileTheServerIsAwayAndArriveOnceAfter) {
    ASSERT_EQ(store->Append(Read(1), "bench-a", "1.0")->status, AppendStatus::Stored);

    ASSERT_TRUE(server.Stop()) << server.Error();
    for (int n = 2; n <= 3; ++n) {
        const auto appended = store->Append(Read(n), "bench-a", "1.0");
        ASSERT_TRUE(appended) << appended.error().message;
        const archive::Appended& kept = *appended;
        EXPECT_EQ(kept.status, AppendStatus::KeptUnsent);
        EXPECT_THAT(kept.message, HasSubstr("not reached"));
        EXPECT_FALSE(kept.refused);
        EXPECT_THAT(kept.message, HasSubstr("kept on this bench, unsent (" + std::to_string(n - 1) +
                                            " waiting)"));
        EXPECT_THAT(kept.message, Not(HasSubstr("s3cret")));
    }
    const auto rows = store->ListRuns({});
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().fault, archive::Fault::Away);
    EXPECT_THAT(rows.error().message, Not(HasSubstr("s3cret")));
    // What the window lists meanwhile: this bench's file, the waiting reads in it.
    auto local = store->ListRunsOrLocal({});
    ASSERT_TRUE(local) << local.error().message;
    EXPECT_TRUE(local->benchFile);
    EXPECT_FALSE(local->away.empty());
    EXPECT_THAT(local->away, Not(HasSubstr("s3cret")));
    EXPECT_EQ(local->waiting.value_or(-1), 2);
    ASSERT_EQ(local->rows.size(), 1u);
    EXPECT_EQ(local->rows[0].reads, 2);
    const auto latest = store->LoadLocalReading(local->rows[0].run, 0);
    ASSERT_TRUE(latest) << latest.error().message;
    EXPECT_EQ(latest->reading.readTime, Read(3).readTime);
    EXPECT_EQ(latest->readCount, 2);
    const auto away = store->Sync();
    ASSERT_FALSE(away);
    EXPECT_EQ(away.error().fault, archive::Fault::Away);
    EXPECT_EQ(store->UnsentCount().value_or(-1), 2);

    // Back: the next read takes the waiting ones along.
    ASSERT_TRUE(server.Start()) << server.Error();
    const auto back = store->Append(Read(4), "bench-a", "1.0");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->status, AppendStatus::Stored) << back->message;
    EXPECT_EQ(back->sentEarlier, 2);
    EXPECT_EQ(store->UnsentCount().value_or(-1), 0);

    // Away again, then a sync; a second sync has nothing left to send.
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(store->Append(Read(5), "bench-a", "1.0")->status, AppendStatus::KeptUnsent);
    ASSERT_TRUE(server.Start());
    const auto sync = store->Sync();
    ASSERT_TRUE(sync) << sync.error().message;
    EXPECT_EQ(sync->sent, 1);
    EXPECT_EQ(sync->remaining, 0);
    EXPECT_EQ(store->Sync()->sent, 0);
    EXPECT_EQ(ReadsOnServer(), 5);
    local = store->ListRunsOrLocal({});
    ASSERT_TRUE(local) << local.error().message;
    EXPECT_FALSE(local->benchFile);
    ASSERT_EQ(local->rows.size(), 1u);
    EXPECT_EQ(local->rows[0].reads, 5);
}

// With the server away, a read waiting on this bench keeps the run as surely as the server
// would; without one the archive cannot tell, and says why.
TEST_F(FleetArchive, ARunIsHeldByTheServerOrByAReadWaitingHere) {
    const monitor::TagReading onServer = Read(1);
    monitor::TagReading waiting = test::GoldenReading("outband", kReadTime);
    ASSERT_EQ(store->Append(onServer, "bench-a", "1.0")->status, AppendStatus::Stored);
    EXPECT_EQ(store->HoldsRun(onServer).value_or(false), true);
    EXPECT_EQ(store->HoldsRun(waiting).value_or(true), false);

    ASSERT_TRUE(server.Stop()) << server.Error();
    const auto unknown = store->HoldsRun(waiting);
    ASSERT_FALSE(unknown);
    EXPECT_FALSE(unknown.error().message.empty());
    EXPECT_THAT(unknown.error().message, Not(HasSubstr("s3cret")));
    ASSERT_EQ(store->Append(waiting, "bench-a", "1.0")->status, AppendStatus::KeptUnsent);
    EXPECT_EQ(store->HoldsRun(waiting).value_or(false), true);
    ASSERT_TRUE(server.Start()) << server.Error();  // for the tests after this one
}

// A send whose answer was lost (the mark "sent" never written) is sent again: harmless.
TEST_F(FleetArchive, ASecondSendOfAReadStoresNothing) {
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(store->Append(Read(1), "bench-a", "1.0")->status, AppendStatus::KeptUnsent);
    store.reset();  // closes the file whole, without a WAL beside it
    std::filesystem::copy_file(settings.localPath, folder.Path("before-sync.sqlite"));
    ASSERT_TRUE(server.Start());
    Reopen();
    EXPECT_EQ(store->Sync()->sent, 1);

    settings.localPath = folder.Path("before-sync.sqlite");
    Reopen();
    const auto again = store->Sync();
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->sent, 1);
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
        const auto appended = store->Append(Read(1), "bench-a", "1.0");
        ASSERT_TRUE(appended) << appended.error().message;
        const archive::Appended& kept = *appended;
        EXPECT_EQ(kept.status, AppendStatus::KeptUnsent);
        EXPECT_TRUE(kept.refused);
        EXPECT_THAT(kept.message, HasSubstr("refused the read"));
        EXPECT_THAT(kept.message, HasSubstr(c.serverSays));
        EXPECT_THAT(kept.message, HasSubstr("unsent (1 waiting)"));
        EXPECT_THAT(kept.message, Not(HasSubstr("s3cret")));
        EXPECT_EQ(store->UnsentCount().value_or(-1), 1);
        const auto sync = store->Sync();
        ASSERT_FALSE(sync);
        EXPECT_EQ(sync.error().fault, archive::Fault::Refused);
        EXPECT_THAT(sync.error().message, HasSubstr(c.serverSays));
        // Nor does the list stand in the bench's runs for a server that refuses.
        const auto list = store->ListRunsOrLocal({});
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error().fault, archive::Fault::Refused);
        EXPECT_THAT(list.error().message, HasSubstr(c.serverSays));
        store.reset();
    }
}

// A waiting read that can never go (its bytes damaged in the bench's file, or values the
// server's constraints refuse) is set aside with its reason and kept; the reads after it
// still reach the server, whether a sync or the next read sends them.
TEST_F(FleetArchive, AReadThatCannotBeSentIsSetAsideAndTheOthersArrive) {
    for (const bool bySync : {true, false}) {
        SCOPED_TRACE(bySync ? "sync" : "the next read");
        test::ScratchFolder local;
        settings.location = server.NewDatabase();
        settings.localPath = local.Path("local.sqlite");
        Reopen();
        ASSERT_EQ(store->Append(Read(0), "bench-a", "1.0")->status, AppendStatus::Stored);
        archive::ConnectPostgres(settings.location)
            ->Execute("ALTER TABLE reads ADD CONSTRAINT no_refused CHECK (note <> 'refuse me')");
        ASSERT_TRUE(server.Stop()) << server.Error();
        monitor::TagReading refused = Read(2);
        refused.note = "refuse me";
        for (const monitor::TagReading& r : {Read(1), refused, Read(3)})
            ASSERT_EQ(store->Append(r, "bench-a", "1.0")->status, AppendStatus::KeptUnsent);
        store.reset();
        archive::OpenSqlite(settings.localPath)
            ->Execute("UPDATE reads SET image_sha256 = 'damaged' WHERE read_time = 1262300459");
        ASSERT_TRUE(server.Start()) << server.Error();
        Reopen();
        EXPECT_EQ(store->UnsentCount().value_or(-1), 3);

        std::vector<archive::SetAsideRead> setAside;
        if (bySync) {
            const auto sync = store->Sync();
            ASSERT_TRUE(sync) << sync.error().message;
            EXPECT_EQ(sync->sent, 1);
            EXPECT_EQ(sync->remaining, 0);
            setAside = sync->setAside;
        } else {
            const auto next = store->Append(Read(4), "bench-a", "1.0");
            ASSERT_TRUE(next) << next.error().message;
            EXPECT_EQ(next->status, AppendStatus::Stored);
            EXPECT_EQ(next->sentEarlier, 1);
            EXPECT_THAT(next->message, HasSubstr("does not match its SHA-256"));
            EXPECT_THAT(next->message, HasSubstr("no_refused"));
            setAside = next->setAside;
        }
        ASSERT_EQ(setAside.size(), 2u);
        EXPECT_EQ(setAside[0].readTime, Read(1).readTime);
        EXPECT_THAT(setAside[0].reason, HasSubstr("damaged: "));
        EXPECT_THAT(setAside[0].reason, HasSubstr("does not match its SHA-256"));
        EXPECT_EQ(setAside[1].readTime, refused.readTime);
        EXPECT_THAT(setAside[1].reason, HasSubstr("refused by the server: "));
        EXPECT_THAT(setAside[1].reason, HasSubstr("no_refused"));
        EXPECT_EQ(setAside[1].uid, "E03E0A5C7B3D9F21");
        EXPECT_EQ(ReadsOnServer(), bySync ? 2 : 3);
        EXPECT_EQ(store->UnsentCount().value_or(-1), 0);

        // Kept, with their reasons, and passed over from now on.
        const auto unsent = store->Unsent();
        ASSERT_TRUE(unsent) << unsent.error().message;
        ASSERT_EQ(unsent->size(), 2u);
        EXPECT_EQ((*unsent)[0].reason, setAside[0].reason);
        EXPECT_EQ((*unsent)[1].reason, setAside[1].reason);
        const auto again = store->Sync();
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again->sent, 0);
        EXPECT_TRUE(again->setAside.empty());
        store.reset();
    }
}

// The reads waiting count says why it cannot count, never a number standing for an error.
TEST_F(FleetArchive, TheWaitingCountCarriesItsError) {
    ASSERT_TRUE(server.Stop()) << server.Error();
    ASSERT_EQ(store->Append(Read(1), "bench-a", "1.0")->status, AppendStatus::KeptUnsent);
    archive::OpenSqlite(settings.localPath)->Execute("DROP TABLE unsent");
    const auto count = store->UnsentCount();
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().fault, archive::Fault::Local);
    EXPECT_THAT(count.error().message, HasSubstr(settings.localPath));
    ASSERT_TRUE(server.Start()) << server.Error();
}

}  // namespace
