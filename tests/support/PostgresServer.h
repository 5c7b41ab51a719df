// A PostgreSQL server of the tests' own: a cluster made in a scratch folder, listening on a
// Unix socket there and on no network address, run by an unprivileged user when the tests
// run as root (the server refuses root). Stopped and removed at the end.
#pragma once

#include <string>

namespace kest::test {

class PostgresServer {
public:
    // Makes the cluster and starts it; Ready() tells whether that worked, Error() why not.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }

    // A new empty database; its libpq connection string.
    std::string NewDatabase();
    // The connection string of `database` on this server.
    std::string Connection(const std::string& database) const;

    // Stops the server (fast: clients are cut off) and starts it again; true on success.
    bool Stop();
    bool Start();

private:
    bool Run(const std::string& program, const std::string& args);

    std::string m_folder;
    bool m_ready = false;
    bool m_running = false;
    int m_databases = 0;
    std::string m_error;
};

}  // namespace kest::test
