// `tmxctl serve` over loopback: the routes and their statuses, the headers of every answer,
// the token and the login cookie, the downloads and the JSON against what tmxctl writes for
// the same read, and the refusals at start. The store is filled by real reads of the
// simulated tag.
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "archive/Archive.h"
#include "monitor/model/ProgramInfo.h"
#include "tests/cli/TmxctlBench.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"
#include "web/Server.h"

namespace {

using kest::test::Outcome;
using kest::test::ReadFile;
using nlohmann::json;

constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src "
    "'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// A server of this process on a free loopback port, with a client for it.
class Served {
public:
    explicit Served(const std::string& archivePath, const std::string& token = {}) {
        kest::web::ServerConfig config;
        config.archive = kest::archive::ParseArchiveSetting(archivePath);
        config.token = token;
        config.threads = 2;
        m_server = std::make_unique<kest::web::Server>(config);
        const kest::Expected<int> port = m_server->Bind({"127.0.0.1", 0});
        EXPECT_TRUE(port) << port.error();
        m_thread = std::thread([this] {
            m_server->Run();
            m_done = true;
        });
        m_port = port ? *port : 1;
        client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        client->set_connection_timeout(5);
    }
    ~Served() {
        // A stop before the server listens finds nothing to stop: asked again until it ends.
        while (!m_done) {
            m_server->Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_thread.join();
    }

    int Port() const { return m_port; }
    std::unique_ptr<httplib::Client> client;

private:
    int m_port = 0;
    std::unique_ptr<kest::web::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

class Serve : public kest::test::Tmxctl {
protected:
    // One real read of the logged tag, kept in the default archive (run 1, read 1).
    void ReadOnce() {
        StartSim(kest::sim::TagPreset::Logged);
        const Outcome run = Tmx({"-q", "read"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
};

TEST_F(Serve, DownloadsAndJsonEqualWhatTmxctlWrites) {
    ASSERT_NO_FATAL_FAILURE(ReadOnce());
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"pdf", "--pdf"}, {"report", "--report"},       {"dump", "--dump"},
        {"csv", "--csv"}, {"touch-csv", "--touch-csv"}, {"json", "--json"}};
    std::vector<std::string> args = {"archive", "show", "1"};
    for (const auto& [kind, option] : kinds) args.insert(args.end(), {option, Path(kind)});
    Outcome run = Tmx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tmx({"archive", "list", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json listed = json::parse(run.out).at("runs");

    Served served(ArchivePath());
    for (const auto& [kind, option] : kinds) {
        SCOPED_TRACE(kind);
        for (const char* read : {"", "?read=1"}) {
            const auto res = served.client->Get("/runs/1/files/" + kind + read);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200);
            EXPECT_FALSE(res->body.empty());
            EXPECT_EQ(res->body, ReadFile(Path(kind)));
            EXPECT_EQ(res->get_header_value("Content-Disposition")
                          .rfind("attachment; filename=\"run1-read1", 0),
                      0u)
                << res->get_header_value("Content-Disposition");
        }
    }

    auto res = served.client->Get("/api/runs");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(res->body), listed);

    res = served.client->Get("/api/runs/1?read=1");
    ASSERT_TRUE(res);
    json one = json::parse(res->body);
    EXPECT_EQ(one.at("run"), 1);
    EXPECT_EQ(one.at("read"), 1);
    EXPECT_EQ(one.at("reads"), 1);
    for (const char* added : {"run", "read", "reads", "bench"}) one.erase(added);
    EXPECT_EQ(one, json::parse(ReadFile(Path("json"))));
}

// The same over PostgreSQL: each busy worker with its own connection.
TEST_F(Serve, APostgresArchiveIsServedAsTmxctlShowsIt) {
    kest::test::PostgresServer postgres;
    ASSERT_TRUE(postgres.Ready()) << postgres.Error();
    const std::string url = postgres.NewDatabase();
    StartSim(kest::sim::TagPreset::Logged);
    ASSERT_EQ(Tmx({"--archive", url, "-q", "read"}).status, 0);
    Outcome run =
        Tmx({"--archive", url, "archive", "show", "1", "--csv", Path("csv"), "--pdf", Path("pdf")});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tmx({"--archive", url, "archive", "list", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;

    Served served(url);
    std::vector<std::thread> clients;
    std::atomic<int> equal{0};
    for (const char* kind : {"csv", "pdf", "csv", "pdf"})
        clients.emplace_back([&, kind] {
            httplib::Client client("127.0.0.1", served.Port());
            const auto res = client.Get(std::string("/runs/1/files/") + kind);
            if (res && res->status == 200 && res->body == ReadFile(Path(kind))) ++equal;
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(equal, 4);
    const auto res = served.client->Get("/api/runs");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body), json::parse(run.out).at("runs"));
}

TEST_F(Serve, RoutesAnswerWithTheirStatusAndHeaders) {
    ASSERT_NO_FATAL_FAILURE(ReadOnce());
    Served served(ArchivePath());
    httplib::Client& client = *served.client;
    const std::string thirteen = "/compare?runs=1,2,3,4,5,6,7,8,9,10,11,12,13";
    struct Case {
        std::string method, target;
        int status;
        std::string contentType;
    };
    const std::string html = "text/html; charset=utf-8", api = "application/json";
    const std::vector<Case> cases = {
        {"GET", "/", 200, html},
        {"GET", "/?uid=&bench=&from=&to=", 200, html},  // the filter form's blank fields
        {"GET", "/?uid=e03e&from=2000-01-01&to=2099-12-31&page=1", 200, html},
        {"GET", "/?uid=xyz", 400, html},
        {"GET", "/?from=2026-1-1", 400, html},
        {"GET", "/?page=0", 400, html},
        {"GET", "/runs/1", 200, html},
        {"GET", "/runs/1?read=1", 200, html},
        {"GET", "/runs/2", 404, html},
        {"GET", "/runs/0", 404, html},
        {"GET", "/runs/99999999999999999999999", 404, html},
        {"GET", "/runs/1?read=2", 404, html},
        {"GET", "/runs/1?read=-1", 400, html},
        {"GET", "/runs/1?read=1x", 400, html},
        {"GET", "/runs/1?read=+1", 400, html},
        {"GET", "/runs/1x", 404, html},
        {"GET", "/runs/1/files/exe", 404, html},
        {"GET", "/runs/1/files/..%2f..%2fetc%2fpasswd", 404, html},
        {"GET", "/runs/2/files/pdf", 404, html},
        {"GET", "/compare?runs=1", 200, html},
        {"GET", "/compare?runs=1&runs=1", 200, html},
        {"GET", "/compare?runs=1,2", 404, html},
        {"GET", "/compare?runs=1;2", 400, html},
        {"GET", "/compare", 400, html},
        {"GET", thirteen, 400, html},
        {"GET", "/nothing/here", 404, html},
        {"GET", "/api/runs?limit=500&page=1", 200, api},
        {"GET", "/api/runs?limit=501", 400, api},
        {"GET", "/api/runs?limit=0", 400, api},
        {"GET", "/api/runs/2", 404, api},
        {"GET", "/api/runs/1?read=x", 400, api},
        {"GET", "/?bench=" + std::string(3000, 'x'), 414, html},
        {"POST", "/", 405, html},
        {"POST", "/runs/1", 405, html},
        {"PUT", "/api/runs", 405, api},
        {"DELETE", "/runs/1", 405, html},
        {"PATCH", "/runs/1", 405, html},
        {"OPTIONS", "/", 405, html},
        {"POST", "/login", 303, ""},  // no token: nothing to sign in to
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target.substr(0, 80));
        httplib::Result res = c.method == "GET"      ? client.Get(c.target)
                              : c.method == "POST"   ? client.Post(c.target, "", "text/plain")
                              : c.method == "PUT"    ? client.Put(c.target)
                              : c.method == "PATCH"  ? client.Patch(c.target)
                              : c.method == "DELETE" ? client.Delete(c.target)
                                                     : client.Options(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (!c.contentType.empty()) {
            EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
            EXPECT_FALSE(res->body.empty());
        }
        EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kPolicy);
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
        EXPECT_EQ(res->get_header_value_count("Cache-Control"), 1u);
    }
    // The compiled-in files: revalidated rather than never kept.
    for (const char* asset : {"/assets/site.css", "/assets/live.js"}) {
        const auto res = client.Get(asset);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << asset;
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache") << asset;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << asset;
    }
    const auto noAsset = client.Get("/assets/none.js");
    ASSERT_TRUE(noAsset);
    EXPECT_EQ(noAsset->status, 404);
    // A page past the last is an empty list, not an error.
    const auto past = client.Get("/api/runs?page=2");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->body, "[]\n");
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok");
    // The login form's body is small; a large one is refused unread.
    const auto big = client.Post("/login", "token=" + std::string(8000, 'a'),
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
}

TEST_F(Serve, StoredTextsAreEscapedInJsonAndHtml) {
    ASSERT_NO_FATAL_FAILURE(ReadOnce());
    const std::string bench = "<script>\"'bench";
    {
        // A second read of the run from a bench with a hostile name.
        auto store = kest::archive::OpenArchive(kest::archive::ParseArchiveSetting(ArchivePath()));
        ASSERT_TRUE(store) << store.error().message;
        const auto stored = (*store)->LoadReading(1, 1);
        ASSERT_TRUE(stored) << stored.error().message;
        const auto kept = (*store)->Append(stored->reading, bench, kest::monitor::kProgramVersion);
        ASSERT_TRUE(kept) << kept.error().message;
        ASSERT_EQ(kept->readIndex, 2);
    }
    Served served(ArchivePath());
    auto res = served.client->Get("/api/runs");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body).at(0).at("bench"), bench);
    res = served.client->Get("/api/runs/1");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body).at("bench"), bench);
    for (const char* page : {"/", "/runs/1", "/runs/1?read=1"}) {
        SCOPED_TRACE(page);
        res = served.client->Get(page);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body.find("<script>\""), std::string::npos);
        EXPECT_EQ(res->body.find("\"'bench"), std::string::npos);
        EXPECT_NE(res->body.find("&lt;script&gt;"), std::string::npos);
    }
}

TEST_F(Serve, ATokenGuardsEveryPageButTheLoginAndHealth) {
    ASSERT_NO_FATAL_FAILURE(ReadOnce());
    const std::string token = "k3y-of-the-lab";
    Served served(ArchivePath(), token);
    httplib::Client& client = *served.client;

    auto res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_NE(res->body.find("id=\"login\""), std::string::npos);
    res = client.Get("/api/runs");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_TRUE(json::parse(res->body).contains("error"));
    for (const char* wrong : {"", "k3y-of-the-la", "k3y-of-the-lab!", "K3Y-OF-THE-LAB"}) {
        res = client.Get("/runs/1/files/csv", {{"Authorization", std::string("Bearer ") + wrong}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << wrong;
    }
    for (const char* scheme : {"Bearer ", "bearer "}) {
        res = client.Get("/runs/1/files/csv", {{"Authorization", scheme + token}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << scheme;
    }
    res = client.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    res = client.Post("/login", "token=wrong", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_TRUE(res->get_header_value("Set-Cookie").empty());
    res = client.Post("/login", "token=" + token, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), "/");
    const std::string cookie = res->get_header_value("Set-Cookie");
    ASSERT_EQ(cookie.rfind("tmx_token=", 0), 0u) << cookie;
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    // The browser keeps a secret of the server's, not the token.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(pair.find(token), std::string::npos);
    for (const char* page : {"/", "/runs/1", "/api/runs", "/compare?runs=1"}) {
        res = client.Get(page, {{"Cookie", "theme=dark; " + pair}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << page;
    }
    res = client.Get("/", {{"Cookie", pair + "0"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
}

TEST(ServeAddress, OnlyLoopbackAddressesGoWithoutAToken) {
    const std::vector<std::pair<std::string, bool>> hosts = {
        {"127.0.0.1", true},
        {"127.45.6.7", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"localhost", true},
        {"LocalHost", true},
        {"0.0.0.0", false},
        {"::", false},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"127.0.0.1.example", false},
        {"localhost.example", false},
        {"::ffff:10.0.0.1", false},
        {"", false},
    };
    for (const auto& [host, loopback] : hosts)
        EXPECT_EQ(kest::web::IsLoopback(host), loopback) << host;

    struct Listen {
        std::string text, host;
        int port;  // -1: refused
    };
    const std::vector<Listen> listens = {
        {"127.0.0.1:8080", "127.0.0.1", 8080},
        {"127.0.0.1", "127.0.0.1", 8750},
        {"[::1]:0", "::1", 0},
        {"::1", "::1", 8750},
        {"[::1]", "::1", 8750},
        {"localhost:65535", "localhost", 65535},
        {"127.0.0.1:", "", -1},
        {"127.0.0.1:65536", "", -1},
        {"127.0.0.1:+80", "", -1},
        {":8080", "", -1},
        {"[::1", "", -1},
        {"[::1]8080", "", -1},
    };
    for (const Listen& l : listens) {
        const kest::Expected<kest::web::ListenAddress> parsed = kest::web::ParseListen(l.text);
        ASSERT_EQ(static_cast<bool>(parsed), l.port >= 0) << l.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, l.host) << l.text;
        EXPECT_EQ(parsed->port, l.port) << l.text;
    }
}

TEST_F(Serve, ATokenFileReadableByAllIsUsedWithAWarning) {
    const std::string path = Path("token");
    std::ofstream(path) << "\t s3cret \r\nignored\n";
    std::string warning;
    for (const auto& [mode, warned] : {std::pair{0600, false}, {0640, false}, {0644, true}}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const kest::Expected<std::string> token = kest::web::ReadTokenFile(path, warning);
        ASSERT_TRUE(token) << token.error();
        EXPECT_EQ(*token, "s3cret");
        EXPECT_EQ(!warning.empty(), warned) << std::oct << mode << ": " << warning;
    }
}

TEST_F(Serve, TmxctlRefusesAnOpenAddressWithoutAToken) {
    const std::string archive = Path("archive.sqlite");
    const std::string empty = Path("empty-token"), token = Path("token");
    std::ofstream(empty) << "  \n";
    std::ofstream(token) << " lab-token \nsecond line\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--listen", "0.0.0.0:8750"}, 2, "needs --token-file"},
        {{"--listen", "192.0.2.7:8750"}, 2, "needs --token-file"},
        {{"--listen", "[::]:8750"}, 2, "needs --token-file"},
        {{"--listen", "lab-server"}, 2, "needs --token-file"},
        {{"--listen", "127.0.0.1:99999"}, 2, "not a port"},
        {{"--listen", "0.0.0.0:8750", "--token-file", empty}, 2, "holds no token"},
        {{"--listen", "0.0.0.0:8750", "--token-file", Path("none")}, 2, "cannot read"},
        // The address passes with a token; the archive is then looked at.
        {{"--listen", "0.0.0.0:0", "--token-file", token}, 6, "no such file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--archive", archive, "serve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.at(1));
        const Outcome run = Tmx(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(Serve, TmxctlNamesItsAddressAndStopsOnSigterm) {
    ASSERT_NO_FATAL_FAILURE(ReadOnce());
    kest::test::ChildProcess serve(TMXCTL_PATH, {"serve", "--listen", "127.0.0.1:0"});
    const std::string line = serve.Line();
    const std::string prefix = "serving " + ArchivePath() + " on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const int port = std::stoi(line.substr(prefix.size()));
    EXPECT_EQ(line.back(), '/');
    httplib::Client client("127.0.0.1", port);
    const auto res = client.Get("/api/runs");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body).size(), 1u);
    EXPECT_EQ(serve.Terminate(), 0);

    // A PostgreSQL connection is named without its password, at start and in a refusal.
    kest::test::ChildProcess away(
        TMXCTL_PATH, {"--archive", "postgresql://lab:hunter2@127.0.0.1:1/tags", "serve", "--listen",
                      "127.0.0.1:0"});
    const std::string named = away.Line();
    EXPECT_EQ(named.rfind("serving postgresql://lab@127.0.0.1:1/tags on http://127.0.0.1:", 0), 0u)
        << named;
    const std::size_t colon = named.rfind(':');
    ASSERT_NE(colon, std::string::npos);
    httplib::Client awayClient("127.0.0.1", std::atoi(named.c_str() + colon + 1));
    const auto refused = awayClient.Get("/");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body.find("hunter2"), std::string::npos);
    EXPECT_EQ(away.Terminate(), 0);
}

}  // namespace
