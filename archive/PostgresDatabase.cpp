// The PostgreSQL side of Database, on libpq. Values travel as parameters of prepared
// statements (bytes in binary form), results come back as text.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/Database.h"

namespace kest::archive {
namespace {

// How long a server that does not answer may hold up a read, unless the connection
// string says otherwise.
constexpr const char* kConnectTimeoutSeconds = "5";

std::string ErrorText(PGconn* conn) {
    std::string text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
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

class PostgresStatement : public Statement {
public:
    PostgresStatement(PGconn* conn, std::string name) : m_conn(conn), m_name(std::move(name)) {}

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
        m_result.reset(PQexecPrepared(m_conn, m_name.c_str(), n, values.data(), lengths.data(),
                                      formats.data(), 0));
        const ExecStatusType status = PQresultStatus(m_result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const std::string text = ErrorText(m_conn);
            const bool unreachable = PQstatus(m_conn) != CONNECTION_OK;
            // Classes 22 (data exception) and 23 (integrity constraint): the values, not the
            // statement or the connection.
            const char* state = PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE);
            const bool rowRefused =
                state && (std::strncmp(state, "22", 2) == 0 || std::strncmp(state, "23", 2) == 0);
            m_result.reset();
            throw DatabaseError(text, unreachable, rowRefused);
        }
        m_row = -1;
    }

    PGconn* m_conn;
    std::string m_name;
    std::vector<std::string> m_values;
    std::vector<bool> m_null, m_binary;
    Result m_result;
    int m_row = -1;
};

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(PGconn* conn) : m_conn(conn) {}
    ~PostgresDatabase() override { PQfinish(m_conn); }

    Dialect Kind() const override { return Dialect::Postgres; }
    void Execute(const char* sql) override {
        Result r(PQexec(m_conn, sql));
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Throw(m_conn);
    }
    std::unique_ptr<Statement> Prepare(const std::string& sql) override {
        const std::string name = "s" + std::to_string(++m_statements);
        Result r(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) Throw(m_conn);
        return std::make_unique<PostgresStatement>(m_conn, name);
    }
    void BeginWrite() override { Execute("BEGIN"); }
    void Rollback() override {
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) Execute("ROLLBACK");
    }

private:
    PGconn* m_conn;
    int m_statements = 0;
};

}  // namespace

std::unique_ptr<Database> ConnectPostgres(const std::string& connection) {
    // The person's string comes last, so what it says wins over the defaults before it.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, "tmxmonitor", connection.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn) throw DatabaseError("out of memory", true);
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
