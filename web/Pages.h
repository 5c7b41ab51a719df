// The archive's pages as HTML, built on the server from archive values: no request text
// reaches them unescaped, and no script is inline (the page's Content-Security-Policy
// allows scripts only from /assets/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/Archive.h"

namespace kest::web {

// Text as it may stand in HTML (element text and quoted attribute values) and in SVG.
std::string HtmlEscape(std::string_view text);

// What every page shows around its content.
struct PageFrame {
    std::string archiveName;  // archive::DisplayName: never a password
    bool signedIn = false;    // a token guards the server and this request carried it
};

inline constexpr int kRunsPerPage = 50;
inline constexpr int kMostCompared = 12;

// The runs page's filters and page, as the server parsed them from the query string
// (`uid`, `bench`, `from`, `to` as YYYY-MM-DD, `page` from 1). Unparsable values are dropped.
struct RunsQuery {
    std::string uid;                   // hex, any case; part of the UID
    std::string bench;                 // part of the bench's name, any case
    std::optional<std::int64_t> from;  // seconds since 1970: last read at or after
    std::optional<std::int64_t> to;    // seconds since 1970: last read before
    int page = 1;
};

// The query's texts as the filter form sends them. `to` names the last day wanted, so the
// filter ends at the local midnight after it; a UID that is not hex, a date that is not a
// day and a page that is not a number from 1 are dropped.
RunsQuery ParseRunsQuery(std::string_view uid, std::string_view bench, std::string_view from,
                         std::string_view to, std::string_view page);

// The runs passing the filters, newest first (as archive::Archive::ListRuns gives them).
std::vector<archive::RunRow> FilterRuns(const std::vector<archive::RunRow>& rows,
                                        const RunsQuery& query);

// `/`: the filtered rows' page `query.page` (kRunsPerPage each), each run linked to
// /runs/N, a tick box per run (name "runs", value N) in a GET form to /compare, the filter
// form, links to the other pages. `rows` are the filtered rows.
std::string RunsPage(const PageFrame& frame, const RunsQuery& query,
                     const std::vector<archive::RunRow>& rows);

// `/runs/N`: the read `shown` (from 1) of the run whose reads are `reads` (all of them,
// oldest first): its figures as the PDF report gives them, its graph as inline SVG, its
// touch events, the run's reads (time, bench, reader, port; each linked with ?read=K) and
// the downloads (/runs/N/files/<kind>?read=K, kind one of pdf, report, dump, csv,
// touch-csv, json: web/Downloads.h builds them).
std::string RunPage(const PageFrame& frame, const std::vector<archive::StoredReading>& reads,
                    int shown);

// `/compare?runs=...`: the latest read of each run on one SVG graph, a colour each, with a
// legend of UID and start date.
std::string ComparePage(const PageFrame& frame,
                        const std::vector<archive::StoredReading>& latestReads);

// A page saying what was not found (status 404 is the server's).
std::string NotFoundPage(const PageFrame& frame, const std::string& what);

// The small form that takes the token once (POST /login, field "token").
std::string LoginPage(const PageFrame& frame, bool tokenRefused);

// A file compiled into the program, served under /assets/.
struct Asset {
    std::string_view path;         // "/assets/site.css"
    std::string_view contentType;  // "text/css; charset=utf-8"
    std::string_view body;
};
// The asset at `path`; null when there is none.
const Asset* FindAsset(std::string_view path);

}  // namespace kest::web
