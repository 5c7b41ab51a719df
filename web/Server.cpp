/*
 * Serves the archive over HTTP with cpp-httplib. Serve parses the listen address, reads the token
 * or insists on a loopback address, opens the archive once as a check, blocks SIGINT and SIGTERM,
 * then builds a Server whose Impl registers every route and runs until a signal stops it. Each
 * request first passes the pre-routing handler (target length, then bearer token or session
 * cookie) and then one route. Routes read the archive through ArchivePool leases, one connection
 * per busy worker, and answer HTML from Pages.h or JSON from Api.h. Archive failures become 404
 * for a missing run and 503 otherwise.
 */
#include "web/Server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/Bench.h"
#include "web/Api.h"
#include "web/Downloads.h"
#include "web/Pages.h"

namespace kest::web {
namespace {

using httplib::Request;
using httplib::Response;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
// The login cookie's name; Authorized reads it and LoginRoute sets it, and it carries the
// process's session secret, not the token.
constexpr const char* kCookieName = "tmx_token";
// Longer targets than any page builds (a compare of kMostCompared runs, the filters) are
// refused before routing; the library's own limit is far higher.
constexpr std::size_t kMostTargetLength = 2048;
// The login form's body; the library reads no body of a GET. Longer bodies get 413.
constexpr std::size_t kMostPayload = 4096;
// Upper bound for `?read=K`; it is below INT_MAX, so ReadIndex can cast the parsed value to int
// without loss.
constexpr std::int64_t kMostRead = 1'000'000'000;
// Upper bound for `page`; with the limit also bounded, `(page - 1) * limit` in ApiRunsRoute stays
// far below the int64 range.
constexpr std::int64_t kMostPage = 1'000'000;

// Sent as defaults on every response, errors included; AssetRoute replaces the Cache-Control value
// for the files it serves.
const httplib::Headers kSecurityHeaders{
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src "
     "'self'; "
     "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

// A positive number written with digits only (no sign, no space), at most `most`.
std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t most) {
    // Eighteen digits at most keep `value * 10 + digit` below the int64 maximum, so the loop
    // cannot overflow. "0" and "000" parse to 0 and fail the lower bound, which is why ParseListen
    // treats port "0" on its own.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > most) return std::nullopt;
    return value;
}

// The first value of a query parameter; an empty one (a form's blank field) is none.
std::optional<std::string> Param(const Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    std::string value = req.get_param_value(name);
    // A blank form field counts as absent, so `page=` leaves the page at 1 and `uid=` filters
    // nothing.
    if (value.empty()) return std::nullopt;
    return value;
}

// The filters of the runs page and of /api/runs, read as the pages read them; a value they
// would drop is refused here instead, so that a mistyped filter does not list every run.
Expected<RunsQuery> ParseQuery(const Request& req) {
    const auto text = [&](const char* name) { return Param(req, name).value_or(""); };
    const std::string uid = text("uid"), bench = text("bench"), from = text("from"),
                      to = text("to"), page = text("page");
    // ParseRunsQuery silently drops what it cannot parse; each check below spots a drop as text
    // that was sent but left its field empty.
    RunsQuery q = ParseRunsQuery(uid, bench, from, to, page);
    if (!uid.empty() && q.uid.empty()) return Failure("uid: hex digits only, at most 16");
    if (!bench.empty() && q.bench.empty()) return Failure("bench: too long");
    if (!from.empty() && !q.from) return Failure("from: not a date YYYY-MM-DD");
    if (!to.empty() && !q.to) return Failure("to: not a date YYYY-MM-DD");
    // The page is parsed a second time and must agree with the parsed query. `page=abc` gives no
    // number, which differs from the default 1, and a page above kMostPage is refused here too.
    if (!page.empty() && ParseNumber(page, kMostPage) != q.page)
        return Failure("page: a number from 1");
    return q;
}

// rfind at position 0 can only match at the start, so this is a prefix test on the path without
// its query.
bool IsApi(const Request& req) { return req.path.rfind("/api/", 0) == 0; }

// The archive's connections: one per worker that is busy with it, kept for the next
// request. A SQLite connection is not shared between threads, and concurrent readers each
// with their own connection do not wait for one another.
class ArchivePool {
public:
    // Connections are opened lazily by Take; the settings are kept for each open.
    explicit ArchivePool(archive::ArchiveSettings settings) : m_settings(std::move(settings)) {}

    // The most recently returned idle connection is reused first. The lock covers only the idle
    // list, so a slow open on one worker does not hold up the others.
    archive::Result<std::unique_ptr<archive::Archive>> Take() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<archive::Archive> store = std::move(m_idle.back());
                m_idle.pop_back();
                return store;
            }
        }
        archive::Result<std::unique_ptr<archive::Archive>> opened =
            archive::OpenArchive(m_settings, archive::OpenPurpose::Read);
        // An open that succeeds without a store is turned into a Local fault, so a caller holding
        // a successful result always has a non-null archive.
        if (opened && !*opened) return archive::Fail(archive::Fault::Local, "the archive is off");
        return opened;
    }
    // Nothing caps the idle list; it grows to the largest number of connections in use at once,
    // which the worker count bounds.
    void Give(std::unique_ptr<archive::Archive> store) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(std::move(store));
    }

private:
    archive::ArchiveSettings m_settings;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<archive::Archive>> m_idle;
};

// One connection of the pool for the life of a request.
class Lease {
public:
    // On failure m_store stays null and m_error says why; callers must check Store() before using
    // it.
    explicit Lease(ArchivePool& pool) : m_pool(pool) {
        archive::Result<std::unique_ptr<archive::Archive>> taken = pool.Take();
        if (taken)
            m_store = std::move(*taken);
        else
            m_error = taken.error();
    }
    // Only a connection actually held goes back to the pool; a failed Take returns nothing.
    ~Lease() {
        if (m_store) m_pool.Give(std::move(m_store));
    }
    // Copying is forbidden so a connection can never be handed back to the pool twice.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    archive::Archive* Store() const { return m_store.get(); }
    const archive::Error& OpenError() const { return m_error; }

private:
    ArchivePool& m_pool;
    std::unique_ptr<archive::Archive> m_store;
    archive::Error m_error;
};

// Each byte becomes two lowercase hex digits, so 32 bytes give a 64-character text. The loop keeps
// calling getrandom until the buffer is full, also across short reads.
std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    while (got < raw.size()) {
        const ssize_t n = ::getrandom(raw.data() + got, raw.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : raw) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// The value of cookie `name` in the request's Cookie headers; empty when it has none.
std::string CookieValue(const Request& req, const std::string& name) {
    // Each Cookie header is split at ';' and leading spaces are stripped; the first pair whose
    // name matches exactly wins. "a=1; tmx_token=ab" gives "ab", and "xtmx_token=ab" does not
    // match.
    const std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string header = req.get_header_value("Cookie", i);
        for (std::size_t at = 0; at < header.size();) {
            std::size_t end = header.find(';', at);
            if (end == std::string::npos) end = header.size();
            std::string pair = header.substr(at, end - at);
            // A pair of spaces only makes find_first_not_of return npos, and erase then empties
            // the pair, so it matches nothing.
            pair.erase(0, pair.find_first_not_of(' '));
            if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
            at = end + 1;
        }
    }
    return {};
}

}  // namespace

// Three forms are accepted: "[v6]" or "[v6]:port", "host:port" with exactly one colon, and
// otherwise the whole text as the host. "[::1]:8080" gives host "::1" and port 8080; "::1" has two
// colons and becomes a host with no port. Without a port, address.port keeps its default.
Expected<ListenAddress> ParseListen(const std::string& text) {
    ListenAddress address;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return Failure("--listen: no ']' after the address");
        address.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return Failure("--listen: ':' expected after ']'");
            port = text.substr(close + 2);
            if (port.empty()) return Failure("--listen: no port after ':'");
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const std::size_t colon = text.find(':');
        address.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) return Failure("--listen: no port after ':'");
    } else {
        address.host = text;  // no port, or an IPv6 address without brackets
    }
    if (address.host.empty()) return Failure("--listen: no address in " + text);
    if (!port.empty()) {
        // Port "0" asks the system for any free port; ParseNumber refuses 0, so it is matched as
        // text here, and "00" is refused.
        if (port == "0") {
            address.port = 0;
        } else {
            const auto n = ParseNumber(port, 65535);
            if (!n) return Failure("--listen: not a port from 0 to 65535: " + port);
            address.port = static_cast<int>(*n);
        }
    }
    return address;
}

// True for "localhost" in any case, any 127.x.x.x, ::1, and ::ffff:127.x.x.x. Other names are not
// resolved, so they count as not loopback.
bool IsLoopback(const std::string& host) {
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        // Bytes 12 to 15 of a v4-mapped address hold the IPv4 address, so byte 12 is its first
        // octet.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// Only the first line counts, trimmed of whitespace at both ends. The warning is set only when
// stat succeeds and the file is readable by others; a stat failure gives no warning.
Expected<std::string> ReadTokenFile(const std::string& path, std::string& warning) {
    warning.clear();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        // An empty file reaches end-of-file at once and is reported as holding no token; a file
        // that cannot be opened or read gets the other message.
        if (in.is_open() && in.eof() && !in.bad())
            return Failure("--token-file: " + path + " holds no token in its first line");
        return Failure("--token-file: cannot read " + path);
    }
    const char* space = " \t\r\n\v\f";
    const std::size_t first = line.find_first_not_of(space);
    if (first == std::string::npos)
        return Failure("--token-file: " + path + " holds no token in its first line");
    // `first` found a non-space character, so find_last_not_of cannot return npos here.
    line = line.substr(first, line.find_last_not_of(space) - first + 1);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH))
        warning =
            "--token-file: " + path + " may be read by every user of this machine (chmod o-r it)";
    return line;
}

// A length difference alone sets `differ`, so "ab" against "ab\0" fails even though the padding
// bytes compare equal.
bool SameSecret(const std::string& given, const std::string& secret) {
    // Every byte of the longer text is looked at, wherever the first difference is.
    const std::size_t n = std::max(given.size(), secret.size());
    unsigned char differ = given.size() != secret.size() ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < secret.size() ? static_cast<unsigned char>(secret[i]) : 0;
        differ |= static_cast<unsigned char>(a ^ b);
    }
    return differ == 0;
}

// One Impl is shared by every worker thread. config, archiveName and session are set here and only
// read afterwards, and the pool guards its own state.
struct Server::Impl {
    explicit Impl(ServerConfig c)
        : config(std::move(c)),
          archiveName(archive::DisplayName(config.archive)),
          pool(config.archive),
          session(RandomHex(32)) {}

    ServerConfig config;
    std::string archiveName;
    ArchivePool pool;
    // What the login cookie holds: a secret of this process, so the token itself never
    // sits in a browser. A restart signs everyone out.
    std::string session;
    httplib::Server http;

    // signedIn is true whenever a token is configured, because only authorized requests reach the
    // pages; the login page passes its own frame instead.
    PageFrame Frame() const { return {archiveName, !config.token.empty()}; }

    // A header longer than seven bytes with a space at index 6 counts as a bearer scheme only if
    // its first six bytes lower to "bearer": "BEARER abc" yields the token "abc". Without a
    // matching token, the session cookie is tried.
    bool Authorized(const Request& req) const {
        const std::string auth = req.get_header_value("Authorization");
        // The scheme's name is not case-sensitive.
        const bool bearer =
            auth.size() > 7 && auth[6] == ' ' &&
            std::equal(auth.begin(), auth.begin() + 6, "bearer", [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            });
        if (bearer && SameSecret(auth.substr(7), config.token)) return true;
        const std::string cookie = CookieValue(req, kCookieName);
        // An empty cookie is refused before any comparison, so a request without the cookie never
        // matches.
        return !cookie.empty() && SameSecret(cookie, session);
    }

    static void Html(Response& res, int status, const std::string& html) {
        res.status = status;
        res.set_content(html, kHtml);
    }
    static void Json(Response& res, int status, const std::string& json) {
        res.status = status;
        res.set_content(json, kJson);
    }

    // A refusal that is no missing page (400, 405, 503): a small page of its own.
    void Problem(const Request& req, Response& res, int status, const std::string& title,
                 const std::string& message) const {
        // API paths get the message as JSON with the same status; every other path gets a small
        // HTML page.
        if (IsApi(req)) return Json(res, status, ErrorJson(message));
        Html(res, status,
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>" +
                 HtmlEscape(title) +
                 "</title><link rel=\"stylesheet\" href=\"/assets/site.css\"></head>"
                 "<body><main><h1>" +
                 HtmlEscape(title) + "</h1><p>" + HtmlEscape(message) +
                 "</p><p><a href=\"/\">All runs</a></p></main></body></html>\n");
    }
    void BadRequest(const Request& req, Response& res, const std::string& message) const {
        Problem(req, res, 400, "Bad request", message);
    }
    void NotFound(const Request& req, Response& res, const std::string& what) const {
        if (IsApi(req)) return Json(res, 404, ErrorJson(what + ": not found"));
        Html(res, 404, NotFoundPage(Frame(), what));
    }
    // An archive that failed: a missing run is the caller's, anything else the archive's.
    void ArchiveFailed(const Request& req, Response& res, const archive::Error& error,
                       const std::string& what) const {
        // Only a Missing fault is the client's, answered with 404 and `what`; any other fault
        // becomes 503 with the archive's message.
        if (error.fault == archive::Fault::Missing) return NotFound(req, res, what);
        Problem(req, res, 503, "The archive cannot be read", error.message);
    }

    // `?read=K`, 0 for the latest; false with the 400 sent for anything else.
    bool ReadIndex(const Request& req, Response& res, int& read) const {
        read = 0;
        if (const auto text = Param(req, "read")) {
            const auto n = ParseNumber(*text, kMostRead);
            if (!n) {
                BadRequest(req, res, "read: a number from 1");
                return false;
            }
            // The cast cannot truncate, because kMostRead is below INT_MAX.
            read = static_cast<int>(*n);
        }
        return true;
    }

    // The rows passing the query; false with the answer sent when the archive failed.
    bool Rows(const Request& req, Response& res, const RunsQuery& q,
              std::vector<archive::RunRow>& rows) {
        // Only a 16-character uid and the `from` date are passed to the archive; a shorter uid,
        // the bench and `to` are left to FilterRuns, which checks every filter again on the listed
        // rows.
        archive::RunFilter filter;
        // The archive narrows what it can; FilterRuns decides.
        if (q.uid.size() == 16) filter.uid = q.uid;
        filter.since = q.from;
        // The lease lasts only through ListRuns and returns the connection when Rows returns,
        // before the page is built.
        Lease lease(pool);
        if (!lease.Store()) {
            ArchiveFailed(req, res, lease.OpenError(), "runs");
            return false;
        }
        archive::Result<std::vector<archive::RunRow>> listed = lease.Store()->ListRuns(filter);
        if (!listed) {
            ArchiveFailed(req, res, listed.error(), "runs");
            return false;
        }
        rows = FilterRuns(*listed, q);
        return true;
    }

    void RunsRoute(const Request& req, Response& res) {
        const Expected<RunsQuery> q = ParseQuery(req);
        if (!q) return BadRequest(req, res, q.error());
        std::vector<archive::RunRow> rows;
        // All filtered rows go to RunsPage, which picks the page `q.page` itself.
        if (Rows(req, res, *q, rows)) Html(res, 200, RunsPage(Frame(), *q, rows));
    }

    void ApiRunsRoute(const Request& req, Response& res) {
        const Expected<RunsQuery> q = ParseQuery(req);
        if (!q) return BadRequest(req, res, q.error());
        // Without `limit`, the API pages like the HTML page, kRunsPerPage rows at a time.
        std::int64_t limit = kRunsPerPage;
        if (const auto text = Param(req, "limit")) {
            const auto n = ParseNumber(*text, kMostApiRuns);
            if (!n) return BadRequest(req, res, "limit: a number from 1 to 500");
            limit = *n;
        }
        std::vector<archive::RunRow> rows;
        if (!Rows(req, res, *q, rows)) return;
        // Page 3 with limit 50 gives first 100 and last min(size, 150); a page past the end gives
        // first equal to size, and so an empty list rather than an error.
        const std::size_t first =
            std::min(rows.size(), static_cast<std::size_t>((q->page - 1) * limit));
        const std::size_t last = std::min(rows.size(), first + static_cast<std::size_t>(limit));
        Json(res, 200,
             RunsJson(std::vector<archive::RunRow>(rows.begin() + static_cast<long>(first),
                                                   rows.begin() + static_cast<long>(last))));
    }

    // The run in the path; false with the 404 sent for a number out of range.
    bool RunNumber(const Request& req, Response& res, std::int64_t& run) const {
        // The route's regex already limits the capture to digits; ParseNumber still refuses 0 and
        // anything longer than 18 digits.
        const auto n = ParseNumber(req.matches[1].str(), std::numeric_limits<std::int64_t>::max());
        if (!n) {
            // Only the first 20 characters are echoed in the message, which NotFound then escapes
            // or encodes as JSON.
            NotFound(req, res, "run " + req.matches[1].str().substr(0, 20));
            return false;
        }
        run = *n;
        return true;
    }

    // The run of the path and the read of `?read=K` (0: the latest), and how a message names
    // them; false once the answer (404 or 400) is given.
    bool RunAndRead(const Request& req, Response& res, std::int64_t& run, int& read,
                    std::string& what) const {
        // The read is parsed only after the run number passes; each check sends its own 404 or
        // 400.
        if (!RunNumber(req, res, run) || !ReadIndex(req, res, read)) return false;
        // Run 7 with read 2 gives "run 7, read 2"; read 0 (the latest) gives "run 7".
        what = "run " + std::to_string(run) +
               (read ? ", read " + std::to_string(read) : std::string());
        return true;
    }

    // One read, on a connection of the pool held only while it loads.
    archive::Result<archive::StoredReading> Load(std::int64_t run, int read) {
        // The lease is released when Load returns, before the download or JSON is built.
        Lease lease(pool);
        if (!lease.Store()) return kest::Unexpected<archive::Error>{lease.OpenError()};
        return lease.Store()->LoadReading(run, read);
    }

    // The requested read is loaded first to learn readCount and its real index; every other read
    // is then loaded on the same connection. With three reads and read=0 returning read 3, reads 1
    // and 2 are loaded and read 3 is reused. Any failure abandons the whole page.
    void RunRoute(const Request& req, Response& res) {
        std::int64_t run = 0;
        int read = 0;
        std::string what;
        if (!RunAndRead(req, res, run, read, what)) return;
        Lease lease(pool);
        if (!lease.Store()) return ArchiveFailed(req, res, lease.OpenError(), what);
        archive::Result<archive::StoredReading> shown = lease.Store()->LoadReading(run, read);
        if (!shown) return ArchiveFailed(req, res, shown.error(), what);
        // The page lists every read of the run, oldest first.
        std::vector<archive::StoredReading> reads;
        for (int i = 1; i <= shown->readCount; ++i) {
            if (i == shown->readIndex) {
                reads.push_back(*shown);
                continue;
            }
            archive::Result<archive::StoredReading> other = lease.Store()->LoadReading(run, i);
            if (!other) return ArchiveFailed(req, res, other.error(), what);
            reads.push_back(std::move(*other));
        }
        // The index actually loaded is passed, so read=0 shows the latest read's own number.
        Html(res, 200, RunPage(Frame(), reads, shown->readIndex));
    }

    void FileRoute(const Request& req, Response& res) {
        // The kind is checked before the run number, so an unknown kind gives 404 "this download"
        // whatever run is named.
        const std::string kind = req.matches[2].str();
        if (!IsDownloadKind(kind)) return NotFound(req, res, "this download");
        std::int64_t run = 0;
        int read = 0;
        std::string what;
        if (!RunAndRead(req, res, run, read, what)) return;
        const archive::Result<archive::StoredReading> stored = Load(run, read);
        if (!stored) return ArchiveFailed(req, res, stored.error(), what);
        Expected<Download> file = BuildDownload(kind, *stored);
        // A read that loaded but could not be turned into the file is the server's fault, so the
        // answer is 500.
        if (!file) return Problem(req, res, 500, "The file could not be made", file.error());
        res.status = 200;
        res.set_header("Content-Disposition", "attachment; filename=\"" + file->fileName + "\"");
        res.set_content(std::move(file->bytes), file->contentType.c_str());
    }

    void ApiRunRoute(const Request& req, Response& res) {
        std::int64_t run = 0;
        int read = 0;
        std::string what;
        if (!RunAndRead(req, res, run, read, what)) return;
        const archive::Result<archive::StoredReading> stored = Load(run, read);
        if (!stored) return ArchiveFailed(req, res, stored.error(), what);
        Json(res, 200, ReadingJson(*stored));
    }

    // Both forms are split into run numbers kept once each, in first-seen order: "3,5,3" gives [3,
    // 5]. An empty piece, as in "3,,5" or a trailing comma, fails ParseNumber and gets 400.
    void CompareRoute(const Request& req, Response& res) {
        // runs=3&runs=5 (the tick boxes) or runs=3,5 (a link typed by hand).
        std::vector<std::int64_t> runs;
        const std::size_t values = req.get_param_value_count("runs");
        for (std::size_t i = 0; i < values; ++i) {
            const std::string value = req.get_param_value("runs", i);
            // `<=` lets a value ending in ',' produce a final empty piece, which is then refused.
            for (std::size_t at = 0; at <= value.size();) {
                std::size_t end = value.find(',', at);
                if (end == std::string::npos) end = value.size();
                const auto n = ParseNumber(std::string_view(value).substr(at, end - at),
                                           std::numeric_limits<std::int64_t>::max());
                if (!n) return BadRequest(req, res, "runs: run numbers, digits only");
                if (std::find(runs.begin(), runs.end(), *n) == runs.end()) runs.push_back(*n);
                // The count is checked after each new run, so a thirteenth distinct run gets 400;
                // repeated runs do not count.
                if (runs.size() > static_cast<std::size_t>(kMostCompared))
                    return BadRequest(
                        req, res,
                        "at most " + std::to_string(kMostCompared) + " runs can be compared");
                at = end + 1;
            }
        }
        if (runs.empty()) return BadRequest(req, res, "choose the runs to compare");
        Lease lease(pool);
        if (!lease.Store()) return ArchiveFailed(req, res, lease.OpenError(), "runs");
        std::vector<archive::StoredReading> latest;
        for (const std::int64_t run : runs) {
            // Read 0 asks for each run's latest read, all on one connection.
            archive::Result<archive::StoredReading> stored = lease.Store()->LoadReading(run, 0);
            if (!stored)
                return ArchiveFailed(req, res, stored.error(), "run " + std::to_string(run));
            latest.push_back(std::move(*stored));
        }
        Html(res, 200, ComparePage(Frame(), latest));
    }

    void AssetRoute(const Request& req, Response& res) {
        // The route's regex limits the path's characters; FindAsset then needs an exact match.
        const Asset* asset = FindAsset(req.path);
        if (!asset) return NotFound(req, res, "this file");
        res.status = 200;
        // Assets change only with the program; a browser asks again each time, cheaply.
        res.headers.erase("Cache-Control");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(std::string(asset->body), std::string(asset->contentType).c_str());
    }

    // The token comes from the form body's "token" field. A wrong token gets 401 and the login
    // page marked as refused; the right one sets a cookie holding the session secret and redirects
    // with 303, so a reload does not post the form again.
    void LoginRoute(const Request& req, Response& res) {
        if (config.token.empty()) {
            // Nothing to sign in to.
            res.set_redirect("/", 303);
            return;
        }
        if (!SameSecret(req.get_param_value("token"), config.token))
            return Html(res, 401, LoginPage({archiveName, false}, true));
        // Behind a TLS proxy the browser is told to send it over TLS only.
        const bool tls = req.get_header_value("X-Forwarded-Proto") == "https";
        // HttpOnly keeps the cookie from scripts, SameSite=Strict keeps it off cross-site
        // requests, and Path=/ sends it to every route.
        res.set_header("Set-Cookie", std::string(kCookieName) + "=" + session +
                                         "; HttpOnly; SameSite=Strict; Path=/" +
                                         (tls ? "; Secure" : ""));
        res.set_redirect("/", 303);
    }

    void MethodNotAllowed(const Request& req, Response& res) {
        // Allow names the methods this path is served for: /login also takes POST.
        res.set_header("Allow", req.path == "/login" ? "GET, HEAD, POST" : "GET, HEAD");
        Problem(req, res, 405, "Method not allowed", "this server only shows the archive");
    }

    // Called once, from the constructor, before Bind; every setting below applies to all
    // connections.
    void Routes() {
        http.set_default_headers(kSecurityHeaders);
        http.set_payload_max_length(kMostPayload);
        // A peer that sends or reads nothing for 5 s loses its connection.
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        http.set_idle_interval(0, 0);
        // Small answers on a kept-alive connection would otherwise wait for the peer's
        // delayed acknowledgement (about 40 ms each).
        http.set_tcp_nodelay(true);
        // An idle kept-alive connection holds a worker: it is let go before the runs page
        // polls again (every 2 s), so that watching browsers do not hold the workers.
        http.set_keep_alive_timeout(1);
        // A kept-alive connection serves at most 100 requests before it is closed.
        http.set_keep_alive_max_count(100);
        // At least one worker, even when the configuration asks for 0 or fewer.
        const int threads = std::max(1, config.threads);
        http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // Any exception thrown by a handler becomes a 500 answer, as JSON on API paths.
        http.set_exception_handler([this](const Request& req, Response& res, std::exception_ptr) {
            Problem(req, res, 500, "Internal error", "the page could not be made");
        });

        using httplib::Server;
        http.set_pre_routing_handler([this](const Request& req, Response& res) {
            // The target includes the query string. It is checked before authorization, so an
            // overlong address gets 414 even without a token.
            if (req.target.size() > kMostTargetLength) {
                Problem(req, res, 414, "Address too long", "the address is too long");
                return Server::HandlerResponse::Handled;
            }
            // Health checks, the login form and its stylesheet must be reachable before signing
            // in.
            const bool open = req.path == "/healthz" || req.path == "/login" ||
                              req.path.rfind("/assets/", 0) == 0;
            // Without a configured token every request passes; otherwise only open paths and
            // authorized requests do.
            if (config.token.empty() || open || Authorized(req))
                return Server::HandlerResponse::Unhandled;
            if (IsApi(req)) {
                res.set_header("WWW-Authenticate", "Bearer");
                Json(res, 401, ErrorJson("a token is needed"));
            } else {
                Html(res, 401, LoginPage({archiveName, false}, false));
            }
            return Server::HandlerResponse::Handled;
        });

        // Wraps a member function in a handler bound to this Impl, so each route below is one
        // line.
        const auto route = [this](void (Impl::*method)(const Request&, Response&)) {
            return [this, method](const Request& req, Response& res) { (this->*method)(req, res); };
        };
        http.Get("/", route(&Impl::RunsRoute));
        http.Get(R"(/runs/(\d+))", route(&Impl::RunRoute));
        http.Get(R"(/runs/(\d+)/files/([a-z-]+))", route(&Impl::FileRoute));
        http.Get("/compare", route(&Impl::CompareRoute));
        http.Get("/api/runs", route(&Impl::ApiRunsRoute));
        http.Get(R"(/api/runs/(\d+))", route(&Impl::ApiRunRoute));
        http.Get(R"(/assets/[A-Za-z0-9._/-]+)", route(&Impl::AssetRoute));
        http.Get("/login", [this](const Request&, Response& res) {
            Html(res, 200, LoginPage({archiveName, false}, false));
        });
        http.Post("/login", route(&Impl::LoginRoute));
        http.Get("/healthz", [](const Request&, Response& res) {
            res.set_content("ok", "text/plain; charset=utf-8");
        });
        // The catch-all is registered after every GET route, so it answers only paths that no
        // earlier route matched.
        http.Get(".*",
                 [this](const Request& req, Response& res) { NotFound(req, res, "this page"); });
        // Nothing changes the archive.
        const auto refuse = route(&Impl::MethodNotAllowed);
        // Registered after POST /login, so the login form still reaches LoginRoute and every other
        // POST gets 405.
        http.Post(".*", refuse);
        http.Put(".*", refuse);
        http.Patch(".*", refuse);
        http.Delete(".*", refuse);
        http.Options(".*", refuse);
    }
};

// The routes are set up at construction, so a Server is ready to Bind as soon as it exists.
Server::Server(ServerConfig config) : m(std::make_unique<Impl>(std::move(config))) { m->Routes(); }

// Stopping on destruction ends a Run still in progress on another thread.
Server::~Server() { Stop(); }

// Port 0 lets the library pick a free port and returns it; otherwise the requested port is
// returned once it is bound.
Expected<int> Server::Bind(const ListenAddress& address) {
    if (address.port == 0) {
        const int port = m->http.bind_to_any_port(address.host);
        if (port < 0) return Failure("cannot listen on " + address.host);
        return port;
    }
    if (!m->http.bind_to_port(address.host, address.port))
        return Failure("cannot listen on " + address.host + ":" + std::to_string(address.port));
    return address.port;
}

// Blocks serving requests until Stop is called; false if listening failed.
bool Server::Run() { return m->http.listen_after_bind(); }

void Server::Stop() { m->http.stop(); }

// The steps run in order: listen address, token or loopback check, archive kind, a trial open,
// signal mask, bind, announcement, then serving. Every refusal before serving returns an exit code
// through cli::Fail.
int Serve(const ServeOptions& options, const archive::ArchiveSettings& settings) {
    const Expected<ListenAddress> address = ParseListen(options.listen);
    if (!address) return cli::Fail(cli::kExitBadArguments, address.error());
    ServerConfig config;
    config.archive = settings;
    if (!options.tokenFile.empty()) {
        std::string warning;
        const Expected<std::string> token = ReadTokenFile(options.tokenFile, warning);
        if (!token) return cli::Fail(cli::kExitBadArguments, token.error());
        if (!warning.empty()) std::fprintf(stderr, "tmxctl: warning: %s\n", warning.c_str());
        config.token = *token;
    } else if (!IsLoopback(address->host)) {
        return cli::Fail(cli::kExitBadArguments,
                         "--listen " + options.listen +
                             ": not a loopback address; anyone who reaches it could read the "
                             "archive, so it needs --token-file");
    }
    if (settings.kind == archive::ArchiveKind::Off)
        return cli::Fail(cli::kExitBadArguments,
                         "the archive is off (--no-archive or TMX_ARCHIVE=off)");
    // A store that cannot be opened is told at start, not on the first request.
    if (const auto opened = archive::OpenArchive(settings, archive::OpenPurpose::Read); !opened)
        return cli::Fail(cli::kExitArchiveError, opened.error().message);

    // SIGINT and SIGTERM go to one thread, which stops the server: the workers never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before the server or the waiter exists, so every thread they start inherits
    // it and only sigwait receives these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Server server(config);
    const Expected<int> port = server.Bind(*address);
    if (!port) return cli::Fail(cli::kExitBadArguments, port.error());
    const bool v6 = address->host.find(':') != std::string::npos;
    std::printf("serving %s on http://%s%s%s:%d/\n", archive::DisplayName(settings).c_str(),
                v6 ? "[" : "", address->host.c_str(), v6 ? "]" : "", *port);
    // The flush lets a process reading stdout see the address before any request is served.
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    // sigwait returns on the first SIGINT or SIGTERM; the loop keeps calling Stop every 20 ms
    // until Run has returned and set `finished`.
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal just before the server listens would find nothing to stop yet.
        while (!finished) {
            server.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool ran = server.Run();
    finished = true;
    // Ended otherwise than by a signal: the waiter is woken with one.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    // A Run that fails to listen ends the command with the bad-arguments exit code.
    return ran ? cli::kExitOk : cli::Fail(cli::kExitBadArguments, "the server could not listen");
}

}  // namespace kest::web
