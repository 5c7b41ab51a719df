// The archive tests' PostgreSQL server as a program, for the browser tests written in Python:
// starts it (as an unprivileged user when run as root), makes one empty database, prints its
// connection string as one line, and keeps serving until standard input ends.
#include <cstdio>
#include <string>

#include "tests/support/PostgresServer.h"

int main() {
    kest::test::PostgresServer server;
    if (!server.Ready()) {
        std::fprintf(stderr, "postgres: %s\n", server.Error().c_str());
        return 1;
    }
    const std::string connection = server.NewDatabase();
    if (connection.empty()) {
        std::fprintf(stderr, "postgres: %s\n", server.Error().c_str());
        return 1;
    }
    std::printf("%s\n", connection.c_str());
    std::fflush(stdout);
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
