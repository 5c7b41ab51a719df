// A PostgreSQL server that stops answering (its processes frozen, its sockets still open, as
// a server machine that hangs) is away within 10 s, whether the connection is being made or
// was open already: the read waits on the bench and reaches the server once it answers
// again. A server that is only slow is not away.
#include <gmock/gmock.h>
#include <libpq-fe.h>

#include <chrono>

#include "ArchiveTestSupport.h"
#include "archive/Database.h"

namespace {

using namespace kest;
using archive::AppendStatus;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;
using Via = test::PostgresServer::Via;

constexpr std::int64_t kReadTime = 1262300399;
constexpr auto kAwayWithin = std::chrono::seconds(10);

// Its own server: it listens on loopback too, and is frozen now and then.
test::PostgresServer& LoopbackPostgres() {
    static test::PostgresServer server(true);
    return server;
}

class ServerWaits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Ready()) << server.Error(); }

    // A store on a new database; `extra` is added to its connection string.
    void Open(Via via, const std::string& extra = "") {
        settings.kind = archive::ArchiveKind::Postgres;
        settings.location = server.NewDatabase(via);
        ASSERT_FALSE(settings.location.empty()) << server.Error();
        // A password in the string must never come back in a message (the server ignores it).
        settings.location += " password=s3cret" + extra;
        local = std::make_unique<test::ScratchFolder>();
        settings.localPath = local->Path("local.sqlite");
        auto opened = archive::OpenArchive(settings);
        ASSERT_TRUE(opened) << opened.error().message;
        store = std::move(*opened);
    }
    monitor::TagReading Read(int n) { return test::NthRead(n, kReadTime); }
    int ReadsOnServer() { return test::ReadsListed(*store); }

    test::PostgresServer& server = LoopbackPostgres();
    archive::ArchiveSettings settings;
    std::unique_ptr<test::ScratchFolder> local;
    std::unique_ptr<archive::Archive> store;
};

TEST_F(ServerWaits, AReadForAFrozenServerIsKeptWithinTenSecondsAndSentOnceItAnswers) {
    struct Case {
        const char* what;
        Via via;
        bool openFirst;     // a read reaches the server first, leaving its connection open
        std::string extra;  // added to the connection string
        Clock::duration within;
    };
    const std::vector<Case> cases = {
        {"socket, connecting", Via::Socket, false, "", kAwayWithin},
        {"socket, the open connection gone quiet", Via::Socket, true, "", kAwayWithin},
        {"loopback TCP, connecting", Via::Loopback, false, "", kAwayWithin},
        {"loopback TCP, the open connection gone quiet", Via::Loopback, true, "", kAwayWithin},
        // The string's own connect_timeout wins: shorter than the program's.
        {"the string's connect_timeout=2", Via::Socket, false, " connect_timeout=2",
         std::chrono::seconds(archive::kConnectTimeoutSeconds)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.via, c.extra);
        if (c.openFirst) {
            ASSERT_EQ(store->Append(Read(0), "bench-a", "1.0")->status, AppendStatus::Stored);
        }
        {
            test::FrozenServer frozen(server);
            ASSERT_TRUE(frozen.Frozen()) << server.Error();
            const Clock::time_point start = Clock::now();
            const auto appended = store->Append(Read(1), "bench-a", "1.0");
            const Clock::duration took = Clock::now() - start;
            ASSERT_TRUE(appended) << appended.error().message;
            EXPECT_EQ(appended->status, AppendStatus::KeptUnsent);
            EXPECT_FALSE(appended->refused);
            EXPECT_THAT(appended->message, HasSubstr("not reached (the server did not answer"));
            EXPECT_THAT(appended->message, HasSubstr("kept on this bench, unsent (1 waiting)"));
            EXPECT_THAT(appended->message, Not(HasSubstr("s3cret")));
            EXPECT_LT(took, c.within) << std::chrono::duration<double>(took).count() << " s";
        }
        const auto sync = store->Sync();
        ASSERT_TRUE(sync) << sync.error().message;
        EXPECT_EQ(sync->sent, 1);
        EXPECT_EQ(sync->remaining, 0);
        EXPECT_EQ(ReadsOnServer(), c.openFirst ? 2 : 1);
    }
}

// Another client holds the table the read goes into for 2 s: the read waits for it, and is
// stored.
TEST_F(ServerWaits, AReadThatWaitsTwoSecondsForALockIsStored) {
    Open(Via::Socket);
    ASSERT_EQ(store->Append(Read(0), "bench-a", "1.0")->status, AppendStatus::Stored);
    std::unique_ptr<PGconn, void (*)(PGconn*)> holder(PQconnectdb(settings.location.c_str()),
                                                      PQfinish);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    PGresult* locked = PQexec(holder.get(), "BEGIN; LOCK TABLE reads IN ACCESS EXCLUSIVE MODE");
    ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(holder.get());
    PQclear(locked);
    // Released by the server itself 2 s from now, while the read waits for it.
    ASSERT_EQ(PQsendQuery(holder.get(), "SELECT pg_sleep(2); COMMIT"), 1);

    const Clock::time_point start = Clock::now();
    const auto appended = store->Append(Read(1), "bench-a", "1.0");
    const Clock::duration took = Clock::now() - start;
    ASSERT_TRUE(appended) << appended.error().message;
    EXPECT_EQ(appended->status, AppendStatus::Stored) << appended->message;
    EXPECT_GE(took, std::chrono::milliseconds(1500));  // it did wait for the lock
    while (PGresult* r = PQgetResult(holder.get())) PQclear(r);
    EXPECT_EQ(ReadsOnServer(), 2);
}

// A statement of 2 s ends under the program's defaults. The string's own statement_timeout
// wins: a shorter one cuts the statement short, a server away; a longer one lets a statement
// run past the program's own wait for an answer. The string's other options are kept beside
// the program's time-out.
TEST_F(ServerWaits, TheStatementTimeOutIsTheProgramsUnlessTheStringSetsOne) {
    struct Case {
        const char* what;
        std::string extra;
        int sleepSeconds;
        bool ends;
        const char* workMem;  // as the string's options set it; null: not set
    };
    const int pastTheDefault = (archive::kStatementTimeoutMs + archive::kAnswerGraceMs) / 1000 + 1;
    const std::vector<Case> cases = {
        {"the defaults", "", 2, true, nullptr},
        {"the string's statement_timeout=1s", " options='-c statement_timeout=1s'", 2, false,
         nullptr},
        {"the string's statement_timeout=10s", " options='-c statement_timeout=10s'",
         pastTheDefault, true, nullptr},
        {"the string's other options", " options='-c work_mem=8MB'", 2, true, "8MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto db = archive::ConnectPostgres(server.NewDatabase() + c.extra);
        auto shown =
            db->Prepare("SELECT current_setting('statement_timeout'), current_setting('work_mem')");
        ASSERT_TRUE(shown->Step());
        EXPECT_NE(shown->Text(0), "0");  // a server that is told a time-out keeps it
        if (c.workMem) {
            EXPECT_EQ(shown->Text(1), c.workMem);
        }
        auto sleep = db->Prepare("SELECT pg_sleep($1)");
        sleep->BindInt(1, c.sleepSeconds);
        const Clock::time_point start = Clock::now();
        try {
            EXPECT_TRUE(sleep->Step());
            EXPECT_TRUE(c.ends);
        } catch (const archive::DatabaseError& e) {
            EXPECT_FALSE(c.ends) << e.what();
            EXPECT_TRUE(e.Unreachable());
            EXPECT_THAT(e.what(), HasSubstr("statement timeout"));
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(c.sleepSeconds));
        }
    }
}

}  // namespace
