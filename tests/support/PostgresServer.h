// A PostgreSQL server of the tests' own: a cluster made in a scratch folder, listening on a
// Unix socket there (and, when asked, on a free port of 127.0.0.1, never another address),
// run by an unprivileged user when the tests run as root (the server refuses root). Stopped
// and removed at the end.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kest::test {

class PostgresServer {
public:
    // How a connection string reaches the server.
    enum class Via { Socket, Loopback };

    // Makes the cluster and starts it; Ready() tells whether that worked, Error() why not.
    // `loopback`: it listens on 127.0.0.1 too, for Via::Loopback.
    explicit PostgresServer(bool loopback = false);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }

    // A new empty database; its libpq connection string.
    std::string NewDatabase(Via via = Via::Socket);
    // The connection string of `database` on this server.
    std::string Connection(const std::string& database, Via via = Via::Socket) const;

    // Stops the server (fast: clients are cut off) and starts it again; true on success.
    bool Stop();
    bool Start();

    // Stops every process of the server with SIGSTOP, as a server machine that hangs: its
    // sockets stay open and the kernel still takes what is sent, but nothing answers. The
    // postmaster first, so that it starts no other process, then its children; returns once
    // all are stopped, true when they are. Thaw (SIGCONT) undoes it; so does the end of
    // this object, so a failed test leaves nothing frozen.
    bool Freeze();
    void Thaw();

private:
    bool Run(const std::string& program, const std::string& args);

    std::string m_folder;
    bool m_loopback = false;
    int m_port = 5432;  // on 127.0.0.1 with `loopback`; the socket's name either way
    bool m_ready = false;
    bool m_running = false;
    int m_databases = 0;
    std::vector<pid_t> m_frozen;
    std::string m_error;
};

// The server frozen for as long as this lives, and at most `limitMs`: a call that hangs on
// it (the fault under test) then gets its answer late, and the test fails on the time taken
// instead of hanging.
class FrozenServer {
public:
    explicit FrozenServer(PostgresServer& server, int limitMs = 30000);
    ~FrozenServer();
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;

    bool Frozen() const { return m_frozen; }

private:
    PostgresServer& m_server;
    bool m_frozen = false;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_end = false;
    std::thread m_watchdog;
};

}  // namespace kest::test
