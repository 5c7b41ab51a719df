#include "tests/support/PostgresServer.h"

#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kest::test {
namespace {

// Debian's server programs; scripts/setup.sh installs the package.
constexpr const char* kServerBin = "/usr/lib/postgresql/15/bin";
constexpr const char* kSuperuser = "tmx";

// The parent and the state letter of a process, from /proc/PID/stat ("R", "S", "T" ...).
bool ProcessStat(pid_t pid, pid_t& parent, char& state) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks and parentheses: the fields follow the last ')'.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return false;
    std::istringstream fields(text.substr(end + 1));
    return static_cast<bool>(fields >> state >> parent);
}

// The processes `root` started, and theirs.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t parent = 0;
        char state = 0;
        const pid_t pid = std::stoi(name);
        if (ProcessStat(pid, parent, state)) parents.emplace_back(pid, parent);
    }
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i]) found.push_back(pid);
    found.erase(found.begin());
    return found;
}

}  // namespace

PostgresServer::PostgresServer(bool loopback) : m_loopback(loopback) {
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
    Thaw();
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
    // A port taken meanwhile by another program: the next free one.
    for (int attempt = 0; attempt < (m_loopback ? 3 : 1); ++attempt) {
        if (m_loopback && (attempt > 0 || m_port == 5432)) m_port = FreeLoopbackPort();
        const std::string listen =
            m_loopback ? "127.0.0.1 -c port=" + std::to_string(m_port) : std::string();
        // Durability costs time the tests do not need; TCP only on loopback, when asked.
        m_running =
            Run("pg_ctl", "start -w -t 60 -D " + m_folder + "/data -l " + m_folder +
                              "/server.log -o \"-k " + m_folder + " -c listen_addresses=" + listen +
                              " -c fsync=off -c "
                              "synchronous_commit=off -c full_page_writes=off\"");
        if (m_running) break;
    }
    return m_running;
}

bool PostgresServer::Stop() {
    if (!Run("pg_ctl", "stop -m fast -w -D " + m_folder + "/data")) return false;
    m_running = false;
    return true;
}

std::string PostgresServer::Connection(const std::string& database, Via via) const {
    const std::string port = m_port == 5432 ? "" : " port=" + std::to_string(m_port);
    return "host=" + (via == Via::Loopback ? std::string("127.0.0.1") : m_folder) + port +
           " dbname=" + database + " user=" + kSuperuser;
}

std::string PostgresServer::NewDatabase(Via via) {
    const std::string name = "archive" + std::to_string(++m_databases);
    PGconn* conn = PQconnectdb(Connection("postgres").c_str());
    std::string sql = "CREATE DATABASE " + name;  // a name made here, not outside text
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) m_error = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return ok ? Connection(name, via) : std::string();
}

bool PostgresServer::Freeze() {
    Thaw();
    std::ifstream pidFile(m_folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0) {
        m_error = "no postmaster.pid in " + m_folder + "/data";
        return false;
    }
    // Stopped, it forks no backend that the list below would miss.
    if (::kill(postmaster, SIGSTOP) != 0) {
        m_error = "cannot stop the postmaster " + std::to_string(postmaster);
        return false;
    }
    m_frozen.push_back(postmaster);
    for (const pid_t child : Descendants(postmaster))
        if (::kill(child, SIGSTOP) == 0) m_frozen.push_back(child);
    // The signals take effect soon after they are sent; the test begins once they have. A
    // backend that ended stays a zombie (the postmaster that would reap it is stopped).
    const auto stopped = [](pid_t pid) {
        pid_t parent = 0;
        char state = 0;
        return !ProcessStat(pid, parent, state) || state == 'T' || state == 't' || state == 'Z' ||
               state == 'X';
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const pid_t pid : m_frozen) {
        while (!stopped(pid) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!stopped(pid)) {
            m_error = "process " + std::to_string(pid) + " did not stop";
            return false;
        }
    }
    return true;
}

void PostgresServer::Thaw() {
    // Children first: the postmaster finds them running again as it wakes.
    std::reverse(m_frozen.begin(), m_frozen.end());
    for (const pid_t pid : m_frozen) ::kill(pid, SIGCONT);
    m_frozen.clear();
}

FrozenServer::FrozenServer(PostgresServer& server, int limitMs) : m_server(server) {
    m_frozen = server.Freeze();
    m_watchdog = std::thread([this, limitMs] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ended.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_end; }))
            m_server.Thaw();
    });
}

FrozenServer::~FrozenServer() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_end = true;
    }
    m_ended.notify_all();
    m_watchdog.join();
    m_server.Thaw();
}

}  // namespace kest::test
