#include "tests/support/PostgresServer.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kest::test {
namespace {

// Debian's server programs; scripts/setup.sh installs the package.
constexpr const char* kServerBin = "/usr/lib/postgresql/15/bin";
constexpr const char* kSuperuser = "tmx";

}  // namespace

PostgresServer::PostgresServer() {
    char pattern[] = "/tmp/kest-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_error = "no scratch folder";
        return;
    }
    m_folder = pattern;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(m_folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = "cannot hand " + m_folder + " to the user nobody";
            return;
        }
    }
    if (!Run("initdb", "-D " + m_folder + "/data -U " + kSuperuser +
                           " -A trust -E UTF8 --no-sync --no-instructions"))
        return;
    m_ready = Start();
}

PostgresServer::~PostgresServer() {
    if (m_running) Run("pg_ctl", "stop -m immediate -w -D " + m_folder + "/data");
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

bool PostgresServer::Run(const std::string& program, const std::string& args) {
    // The folder is ours (mkdtemp) and the arguments are fixed texts: nothing outside
    // reaches this command line.
    std::string command = std::string(kServerBin) + "/" + program + " " + args + " >" + m_folder +
                          "/" + program + ".log 2>&1";
    if (::geteuid() == 0) command = "runuser -u nobody -- sh -c '" + command + "'";
    const int status = std::system(command.c_str());
    if (status != 0) {
        m_error = program + " failed (see " + m_folder + "/" + program + ".log)";
        return false;
    }
    return true;
}

bool PostgresServer::Start() {
    // Durability costs time the tests do not need; no TCP address, only the folder's socket.
    m_running = Run("pg_ctl", "start -w -t 60 -D " + m_folder + "/data -l " + m_folder +
                                  "/server.log -o \"-k " + m_folder +
                                  " -c listen_addresses= -c fsync=off -c "
                                  "synchronous_commit=off -c full_page_writes=off\"");
    return m_running;
}

bool PostgresServer::Stop() {
    if (!Run("pg_ctl", "stop -m fast -w -D " + m_folder + "/data")) return false;
    m_running = false;
    return true;
}

std::string PostgresServer::Connection(const std::string& database) const {
    return "host=" + m_folder + " dbname=" + database + " user=" + kSuperuser;
}

std::string PostgresServer::NewDatabase() {
    const std::string name = "archive" + std::to_string(++m_databases);
    PGconn* conn = PQconnectdb(Connection("postgres").c_str());
    std::string sql = "CREATE DATABASE " + name;  // a name made here, not outside text
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) m_error = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return ok ? Connection(name) : std::string();
}

}  // namespace kest::test
