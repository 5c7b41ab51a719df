// The PostgreSQL side of Database, on libpq. Values travel as parameters of prepared
// statements (bytes in binary form), results come back as text.
//
// Every exchange with the server is libpq's asynchronous kind, waited for with poll() and a
// deadline: the synchronous calls wait for ever on a server that stopped answering.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "archive/Database.h"

namespace kest::archive {
namespace {

using Clock = std::chrono::steady_clock;
// No deadline: the person's connection string asked to wait for ever.
using Deadline = std::optional<Clock::time_point>;

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string ErrorText(PGconn* conn) { return Trimmed(PQerrorMessage(conn)); }

std::string Seconds(Clock::duration wait) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    char text[32];
    std::snprintf(text, sizeof text, ms % 1000 ? "%.1f s" : "%.0f s", ms / 1000.0);
    return text;
}

// The words of the server's options, as the server splits them: at blanks, a backslash
// keeping the character after it.
std::vector<std::string> OptionWords(const std::string& options) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const char c = options[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\' && i + 1 < options.size()) ++i;
        word += options[i];
    }
    if (inWord) words.push_back(word);
    return words;
}

// A time setting's value in milliseconds ("5000", "5s", "1.5 min"), as the server reads one
// whose unit is ms; none when it is no such value.
std::optional<double> Milliseconds(const std::string& value) {
    // By hand rather than strtod, whose decimal point is the locale's.
    std::size_t at = value.find_first_not_of(' ');
    if (at == std::string::npos) return std::nullopt;
    double number = 0, place = 1;
    bool point = false, digits = false;
    for (; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        digits = true;
        if (point)
            number += (c - '0') * (place /= 10);
        else
            number = number * 10 + (c - '0');
    }
    if (!digits) return std::nullopt;
    std::string unit = value.substr(at);
    unit.erase(0, unit.find_first_not_of(' '));
    unit.erase(unit.find_last_not_of(' ') + 1);
    const std::pair<const char*, double> units[] = {{"", 1},        {"us", 0.001},  {"ms", 1},
                                                    {"s", 1000},    {"min", 60000}, {"h", 3600000},
                                                    {"d", 86400000}};
    for (const auto& [name, factor] : units)
        if (unit == name) return number * factor;
    return std::nullopt;
}

// The statement_timeout that server options set (the last one, as the server takes it):
// "-c statement_timeout=5s", "-cstatement_timeout=5s", "--statement-timeout=5s"; none when
// they set none. Its value in ms, none when the program cannot read it.
struct OptionTimeout {
    std::optional<double> ms;
};
std::optional<OptionTimeout> StatementTimeoutIn(const std::string& options) {
    const std::vector<std::string> words = OptionWords(options);
    std::optional<OptionTimeout> found;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string setting;
        if (words[i] == "-c" && i + 1 < words.size())
            setting = words[++i];
        else if (words[i].rfind("-c", 0) == 0)
            setting = words[i].substr(2);
        else if (words[i].rfind("--", 0) == 0)
            setting = words[i].substr(2);
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos) continue;
        std::string name = setting.substr(0, equals);
        for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::tolower(c));
        if (name != "statement_timeout") continue;
        found = OptionTimeout{Milliseconds(setting.substr(equals + 1))};
    }
    return found;
}

// The value libpq uses for `key` on this connection (the person's, the environment's or
// ours), empty when none.
std::string InUse(PGconn* conn, const char* key) {
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(PQconninfo(conn),
                                                                           PQconninfoFree);
    for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o)
        if (std::strcmp(o->keyword, key) == 0 && o->val) return o->val;
    return {};
}

// How long the connection waits to be made, as libpq reads connect_timeout: 0 or less
// waits for ever, and less than 2 s is 2 s.
std::optional<Clock::duration> ConnectWait(PGconn* conn) {
    const int seconds = std::atoi(InUse(conn, "connect_timeout").c_str());
    if (seconds <= 0) return std::nullopt;
    return std::chrono::seconds(seconds < 2 ? 2 : seconds);
}

// How long one exchange waits for its answer: the statement time-out in force and the
// grace; for ever when the statement time-out is 0.
std::optional<Clock::duration> AnswerWait(PGconn* conn) {
    double ms = kStatementTimeoutMs;
    if (const std::optional<OptionTimeout> set = StatementTimeoutIn(InUse(conn, "options")))
        ms = set->ms.value_or(kStatementTimeoutMs);
    if (ms <= 0) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(ms)) + kAnswerGraceMs);
}

Deadline After(const std::optional<Clock::duration>& wait) {
    if (!wait) return std::nullopt;
    return Clock::now() + *wait;
}

// Waits for the connection's socket to be ready for `events`; false when the deadline
// passed first. A socket in error counts as ready: libpq's next call tells what happened.
bool Ready(PGconn* conn, short events, const Deadline& deadline, bool* readable = nullptr) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return false;
            timeout = static_cast<int>(std::min<long long>(left.count() + 1, 60000));
        }
        pollfd fd{PQsocket(conn), events, 0};
        if (fd.fd < 0) return true;  // no socket: libpq's next call says why
        const int n = ::poll(&fd, 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;  // the loop looks at the deadline again
        if (readable) *readable = n < 0 || (fd.revents & ~POLLOUT) != 0;
        return true;
    }
}

// Whether an error the server sent says it is too busy, or going away, rather than that the
// statement or its values are wrong: the read waits for it as for a server that is away.
// Class 53 (out of resources: disk, memory, connections), class 57 (cancelled, its
// statement_timeout included; shutting down) and 55P03 (lock_timeout).
bool ServerBusy(const char* state) {
    return state && (std::strncmp(state, "53", 2) == 0 || std::strncmp(state, "57", 2) == 0 ||
                     std::strcmp(state, "55P03") == 0);
}

// Whether the server answered the connection and said no: a login it refuses, a database
// or role it does not have. libpq gives no code for it, only the server's words after its
// severity. A server starting up, shutting down or full is away for now, not refusing.
bool ServerRefused(const std::string& text) {
    if (text.find("fe_sendauth:") != std::string::npos) return true;  // no password to give
    if (text.find("FATAL:") == std::string::npos) return false;
    for (const char* passing :
         {"starting up", "shutting down", "in recovery", "too many", "recovery mode"})
        if (text.find(passing) != std::string::npos) return false;
    return true;
}

[[noreturn]] void Throw(PGconn* conn) {
    throw DatabaseError(ErrorText(conn), PQstatus(conn) != CONNECTION_OK);
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// One connection and the one way to talk over it.
class Session {
public:
    explicit Session(PGconn* conn) : m_conn(conn), m_answerWait(AnswerWait(conn)) {
        // Sending never blocks: a full socket buffer is waited for with the deadline too.
        PQsetnonblocking(m_conn, 1);
    }
    // Closes at once: with the connection non-blocking, the goodbye is not waited for.
    ~Session() { PQfinish(m_conn); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PGconn* Conn() const { return m_conn; }

    // Sends a command with `send` (a PQsend* call) and waits for its result. A server that
    // does not answer within the answer wait is given up: unreachable, now and for every
    // later call, since a late answer could no longer be told from the next one's.
    Result Exchange(const std::function<int(PGconn*)>& send) {
        if (!m_givenUp.empty()) throw DatabaseError(m_givenUp, true);
        if (!send(m_conn)) Throw(m_conn);
        const Deadline deadline = After(m_answerWait);
        for (;;) {
            const int flushed = PQflush(m_conn);
            if (flushed == 0) break;
            if (flushed < 0) Throw(m_conn);
            bool readable = false;
            Await(POLLOUT | POLLIN, deadline, &readable);
            if (readable && !PQconsumeInput(m_conn)) Throw(m_conn);
        }
        // One command gives one result; keep the first error should there be more.
        Result kept;
        for (;;) {
            while (PQisBusy(m_conn)) {
                Await(POLLIN, deadline);
                if (!PQconsumeInput(m_conn)) Throw(m_conn);
            }
            Result next(PQgetResult(m_conn));
            if (!next) break;
            const ExecStatusType status = PQresultStatus(next.get());
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            if (!kept || (failed && PQresultStatus(kept.get()) != PGRES_FATAL_ERROR))
                kept = std::move(next);
        }
        if (!kept) Throw(m_conn);
        return kept;
    }

private:
    void Await(short events, const Deadline& deadline, bool* readable = nullptr) {
        if (Ready(m_conn, events, deadline, readable)) return;
        m_givenUp = "the server did not answer within " + Seconds(*m_answerWait);
        throw DatabaseError(m_givenUp, true);
    }

    PGconn* m_conn;
    std::optional<Clock::duration> m_answerWait;
    std::string m_givenUp;  // why the connection was given up; empty while it is in use
};

// The error of a result that failed, as a DatabaseError.
[[noreturn]] void ThrowResult(PGconn* conn, const PGresult* result) {
    std::string text = Trimmed(PQresultErrorMessage(result));
    if (text.empty()) text = ErrorText(conn);
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const bool unreachable = PQstatus(conn) != CONNECTION_OK || ServerBusy(state);
    // Classes 22 (data exception) and 23 (integrity constraint): the values, not the
    // statement or the connection.
    const bool rowRefused =
        state && (std::strncmp(state, "22", 2) == 0 || std::strncmp(state, "23", 2) == 0);
    throw DatabaseError(text, unreachable, rowRefused);
}

class PostgresStatement : public Statement {
public:
    PostgresStatement(Session& session, std::string name)
        : m_session(session), m_name(std::move(name)) {}

    void BindInt(int index, std::int64_t value) override { Set(index, std::to_string(value)); }
    void BindReal(int index, double value) override {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        Set(index, text);
    }
    void BindText(int index, const std::string& value) override { Set(index, value); }
    void BindBlob(int index, const std::string& bytes) override { Set(index, bytes, true); }
    void BindNull(int index) override {
        Grow(index);
        m_null[index - 1] = true;
    }

    bool Step() override {
        if (!m_result) Run();
        if (m_row + 1 >= PQntuples(m_result.get())) return false;
        ++m_row;
        return true;
    }
    void Reset() override {
        m_result.reset();
        m_row = -1;
        m_values.clear();
        m_null.clear();
        m_binary.clear();
    }
    bool IsNull(int column) override { return PQgetisnull(m_result.get(), m_row, column); }
    std::int64_t Int(int column) override {
        return std::strtoll(PQgetvalue(m_result.get(), m_row, column), nullptr, 10);
    }
    double Real(int column) override {
        return std::strtod(PQgetvalue(m_result.get(), m_row, column), nullptr);
    }
    std::string Text(int column) override {
        return std::string(PQgetvalue(m_result.get(), m_row, column),
                           static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, column)));
    }
    std::string Blob(int column) override {
        std::size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), m_row, column)),
            &length);
        if (!bytes) throw DatabaseError("bad bytes from the server");
        std::string out(reinterpret_cast<const char*>(bytes), length);
        PQfreemem(bytes);
        return out;
    }

private:
    void Grow(int index) {
        if (static_cast<int>(m_values.size()) < index) {
            m_values.resize(index);
            m_null.resize(index, false);
            m_binary.resize(index, false);
        }
    }
    void Set(int index, std::string value, bool binary = false) {
        Grow(index);
        m_values[index - 1] = std::move(value);
        m_null[index - 1] = false;
        m_binary[index - 1] = binary;
    }
    void Run() {
        const int n = static_cast<int>(m_values.size());
        std::vector<const char*> values(n);
        std::vector<int> lengths(n), formats(n);
        for (int i = 0; i < n; ++i) {
            values[i] = m_null[i] ? nullptr : m_values[i].data();
            lengths[i] = static_cast<int>(m_values[i].size());
            formats[i] = m_binary[i] ? 1 : 0;
        }
        Result result = m_session.Exchange([&](PGconn* conn) {
            return PQsendQueryPrepared(conn, m_name.c_str(), n, values.data(), lengths.data(),
                                       formats.data(), 0);
        });
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            ThrowResult(m_session.Conn(), result.get());
        m_result = std::move(result);
        m_row = -1;
    }

    Session& m_session;
    std::string m_name;
    std::vector<std::string> m_values;
    std::vector<bool> m_null, m_binary;
    Result m_result;
    int m_row = -1;
};

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(PGconn* conn) : m_session(conn) {}

    Dialect Kind() const override { return Dialect::Postgres; }
    void Execute(const char* sql) override {
        Result r = m_session.Exchange([sql](PGconn* conn) { return PQsendQuery(conn, sql); });
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            ThrowResult(m_session.Conn(), r.get());
    }
    std::unique_ptr<Statement> Prepare(const std::string& sql) override {
        const std::string name = "s" + std::to_string(++m_statements);
        Result r = m_session.Exchange([&](PGconn* conn) {
            return PQsendPrepare(conn, name.c_str(), sql.c_str(), 0, nullptr);
        });
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) ThrowResult(m_session.Conn(), r.get());
        return std::make_unique<PostgresStatement>(m_session, name);
    }
    void BeginWrite() override { Execute("BEGIN"); }
    void Rollback() override {
        if (PQtransactionStatus(m_session.Conn()) != PQTRANS_IDLE) Execute("ROLLBACK");
    }

private:
    Session m_session;
    int m_statements = 0;
};

// What the program asks of every connection, before the person's string so that a key it
// sets wins (libpq expands the string in the place of dbname). The statement time-out goes
// in `options`, after it, joined to the person's own options unless they set one.
struct Parameters {
    std::vector<std::string> keys, values;

    void Add(const char* key, const std::string& value) {
        keys.emplace_back(key);
        values.push_back(value);
    }
    std::vector<const char*> Texts(const std::vector<std::string>& texts) const {
        std::vector<const char*> out;
        for (const std::string& t : texts) out.push_back(t.c_str());
        out.push_back(nullptr);
        return out;
    }
};

Parameters ParametersFor(const std::string& connection) {
    Parameters p;
    // The environment's PGCONNECT_TIMEOUT is the person's word too; a key given here would
    // hide it.
    const char* environmentTimeout = std::getenv("PGCONNECT_TIMEOUT");
    if (!environmentTimeout || !*environmentTimeout)
        p.Add("connect_timeout", std::to_string(kConnectTimeoutSeconds));
    p.Add("keepalives", "1");
    p.Add("keepalives_idle", std::to_string(kKeepalivesIdleSeconds));
    p.Add("keepalives_interval", std::to_string(kKeepalivesIntervalSeconds));
    p.Add("keepalives_count", std::to_string(kKeepalivesCount));
    p.Add("tcp_user_timeout", std::to_string(kTcpUserTimeoutMs));
    p.Add("application_name", "tmxmonitor");
    p.Add("dbname", connection);

    // The person's options: the string's, else PGOPTIONS. A text libpq cannot parse is
    // left to PQconnectStartParams to refuse.
    std::optional<std::string> theirs;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> parsed(
        PQconninfoParse(connection.c_str(), nullptr), PQconninfoFree);
    for (const PQconninfoOption* o = parsed.get(); o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "options") == 0 && o->val) theirs = o->val;
    if (!theirs)
        if (const char* environment = std::getenv("PGOPTIONS")) theirs = environment;
    const std::string options = theirs.value_or("");
    if (!StatementTimeoutIn(options))
        p.Add("options", options + (options.empty() ? "" : " ") +
                             "-c statement_timeout=" + std::to_string(kStatementTimeoutMs));
    return p;
}

}  // namespace

std::unique_ptr<Database> ConnectPostgres(const std::string& connection) {
    const Parameters p = ParametersFor(connection);
    const std::vector<const char*> keys = p.Texts(p.keys), values = p.Texts(p.values);
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (!conn) throw DatabaseError("out of memory", true);
    // libpq's own connect_timeout is kept only by its blocking connect, and per address of
    // the host: the deadline here holds for the whole of it.
    const std::optional<Clock::duration> wait = ConnectWait(conn);
    const Deadline deadline = After(wait);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (!Ready(conn, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            PQfinish(conn);
            throw DatabaseError("the server did not answer within " + Seconds(*wait), true);
        }
        state = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string text = ErrorText(conn);
        PQfinish(conn);
        throw DatabaseError(text, !ServerRefused(text));
    }
    // Notices ("relation already exists, skipping") are not the person's business.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::make_unique<PostgresDatabase>(conn);
}

}  // namespace kest::archive
