// Stand-in pages until the real ones are merged: just enough HTML for the server's tests.
#include <algorithm>
#include <cctype>

#include "web/Pages.h"

namespace kest::web {

// Only the five characters that can end element text or a quoted attribute are replaced with
// entities; every other byte, non-ASCII UTF-8 included, is copied unchanged, so `a<"b"` becomes
// `a&lt;&quot;b&quot;`.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The string is taken by value and lowered in place; the cast to unsigned char keeps std::tolower
// defined for bytes above 127.
static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Every filter must pass and row order is kept. uid and bench are case-insensitive substring
// tests, so an empty filter matches every row; `from` is inclusive and `to` is exclusive, both
// compared with the row's lastRead.
std::vector<archive::RunRow> FilterRuns(const std::vector<archive::RunRow>& rows,
                                        const RunsQuery& q) {
    std::vector<archive::RunRow> out;
    for (const archive::RunRow& r : rows) {
        if (Lower(r.uid).find(Lower(q.uid)) == std::string::npos) continue;
        if (Lower(r.bench).find(Lower(q.bench)) == std::string::npos) continue;
        if (q.from && r.lastRead < *q.from) continue;
        if (q.to && r.lastRead >= *q.to) continue;
        out.push_back(r);
    }
    return out;
}

// Only the archive name is escaped here; `body` is inserted as given, so each caller escapes its
// own text before wrapping it.
static std::string Wrap(const PageFrame& f, const std::string& body) {
    return "<!DOCTYPE html><html><head><title>" + HtmlEscape(f.archiveName) +
           "</title></head><body>" + body + "</body></html>";
}

std::string RunsPage(const PageFrame& f, const RunsQuery&,
                     const std::vector<archive::RunRow>& rows) {
    std::string body = "<table id=\"runs\"><tbody>";
    // The run number comes from std::to_string, digits only, so it goes into the attribute without
    // escaping; uid and bench are escaped.
    for (const archive::RunRow& r : rows)
        body += "<tr data-run=\"" + std::to_string(r.run) + "\"><td>" + HtmlEscape(r.uid) +
                "</td><td>" + HtmlEscape(r.bench) + "</td></tr>";
    return Wrap(f, body + "</tbody></table>");
}

std::string RunPage(const PageFrame& f, const std::vector<archive::StoredReading>& reads,
                    int shown) {
    std::string body = "<table id=\"reads\">";
    for (const archive::StoredReading& r : reads)
        body += "<tr><td>" + std::to_string(r.readIndex) + "</td><td>" + HtmlEscape(r.bench) +
                "</td></tr>";
    return Wrap(f, body + "</table><p>shown " + std::to_string(shown) + "</p>");
}

std::string ComparePage(const PageFrame& f, const std::vector<archive::StoredReading>& latest) {
    std::string body = "<ul id=\"legend\">";
    for (const archive::StoredReading& r : latest) body += "<li>" + std::to_string(r.run) + "</li>";
    return Wrap(f, body + "</ul>");
}

std::string NotFoundPage(const PageFrame& f, const std::string& what) {
    return Wrap(f, "<h1>Not found</h1><p>" + HtmlEscape(what) + "</p>");
}

std::string LoginPage(const PageFrame& f, bool refused) {
    return Wrap(f, std::string(refused ? "<p>refused</p>" : "") +
                       "<form id=\"login\" method=\"post\" action=\"/login\"><input name=\"token\">"
                       "</form>");
}

// Only an exact match of the whole path finds the stylesheet; any other path, including one with a
// trailing slash, gives null.
const Asset* FindAsset(std::string_view path) {
    static const Asset kCss{"/assets/site.css", "text/css; charset=utf-8", "body{}"};
    return path == kCss.path ? &kCss : nullptr;
}

}  // namespace kest::web
