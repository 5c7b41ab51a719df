// The server of `tmxctl serve`: the archive's pages, downloads and JSON over HTTP, read-only.
//
// Safe by default: it listens on a loopback address unless it has a token; with a token,
// every request but /healthz, /login and /assets/ carries it (a bearer header, or the cookie
// POST /login sets). No part of a request names a file or reaches SQL text: run and read
// numbers are digits only, everything else is matched against fixed names.
#pragma once

#include <memory>
#include <string>

#include "archive/Archive.h"
#include "base/Expected.h"

namespace kest::web {

inline constexpr int kDefaultPort = 8750;
inline constexpr const char* kDefaultListen = "127.0.0.1:8750";

struct ListenAddress {
    std::string host;  // as given: "127.0.0.1", "::1", "localhost", "0.0.0.0"
    int port = kDefaultPort;
};

// "ADDR:PORT", "[IPv6]:PORT", or "ADDR" alone (port 8750). Port 0 takes a free one.
Expected<ListenAddress> ParseListen(const std::string& text);

// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) and "localhost".
bool IsLoopback(const std::string& host);

// The token in the file's first line, trimmed. Fails for a file that cannot be read or whose
// first line is empty. `warning` is set (the file still used) when every user may read the
// file: a group may, so that a service's own group can be given the token.
Expected<std::string> ReadTokenFile(const std::string& path, std::string& warning);

// Whether the secrets are equal, in a time that does not depend on where they differ.
bool SameSecret(const std::string& given, const std::string& secret);

struct ServerConfig {
    archive::ArchiveSettings archive;  // opened for reading, one connection per busy worker
    std::string token;                 // empty: no login (a loopback address only)
    int threads = 16;                  // workers answering at once
};

class Server {
public:
    explicit Server(ServerConfig config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the address; the port bound (the free one for port 0), or why not.
    Expected<int> Bind(const ListenAddress& address);
    // Answers requests until Stop; false when it could not listen.
    bool Run();
    // Ends Run from any thread; requests under way are answered first.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// `tmxctl serve`: checks the address and the token file, opens the archive, prints
// "serving <archive> on http://ADDR:PORT/" and answers until SIGINT or SIGTERM. The exit
// status: 0, 2 for a refused address or token file, 6 for an archive that cannot be opened.
struct ServeOptions {
    std::string listen = kDefaultListen;
    std::string tokenFile;
};
int Serve(const ServeOptions& options, const archive::ArchiveSettings& archive);

}  // namespace kest::web
