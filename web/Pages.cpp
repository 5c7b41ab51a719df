/*
 * Builds each HTML page of the archive server as one string: the runs list with its filters,
 * paging and compare ticks, one run's read, the comparison of several runs, the not-found page and
 * the login page. Every page goes through Page, which wraps the body in the shared head, header
 * and footer; bodies are inserted as they are, so every stored text is passed through Esc first.
 * FilterRuns narrows the rows before RunsPage splits them into pages, and RunsHref and the filter
 * form write a RunsQuery back in the field names ParseRunsQuery reads. Graphs come from
 * render::PlotPicture as SVG and go through InlineSvg.
 */
#include "web/Pages.h"

#include <algorithm>
#include <cstdio>

#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TagMemory.h"
#include "monitor/model/TextFormat.h"
#include "render/PlotFiles.h"
#include "render/RunColumns.h"
#include "render/RunCurves.h"
#include "render/RunReportPdf.h"
#include "render/TemperaturePlot.h"
#include "web/Html.h"

namespace kest::web {
namespace {

// Shown in every page title and as the header link to the runs list.
const char* const kSiteName = "TMX7450 Monitor Archive";
// The graph's drawing size in SVG units; the page scales it to the width it has.
constexpr int kGraphWidth = 960;
constexpr int kGraphHeight = 480;

// Dates as the runs list gives them.
std::string ListDate(std::int64_t seconds) {
    // Minute precision, in local time.
    return monitor::FormatLocalTime(seconds, "%Y-%m-%d %H:%M");
}

std::string Esc(std::string_view text) { return HtmlEscape(text); }

// Only pages that pass live get the live.js script; among these pages only RunsPage does. The
// title is joined to the site name with a middle dot, U+00B7 in UTF-8. The data: icon link gives
// the browser an empty icon to use. The archive name and the signed-in mark appear only when the
// frame carries them.
std::string Page(const PageFrame& frame, const std::string& title, const std::string& body,
                 bool live = false) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        Esc(title) + " \xC2\xB7 " + kSiteName +
        "</title>\n"
        "<link rel=\"icon\" href=\"data:,\">\n"
        "<link rel=\"stylesheet\" href=\"/assets/site.css\">\n";
    if (live) html += "<script src=\"/assets/live.js\" defer></script>\n";
    html += "</head>\n<body>\n<header class=\"site\">\n<a class=\"brand\" href=\"/\">";
    html += kSiteName;
    html += "</a>\n";
    if (!frame.archiveName.empty())
        html += "<span class=\"store\" title=\"The archive shown\">" + Esc(frame.archiveName) +
                "</span>\n";
    if (frame.signedIn) html += "<span class=\"signed\">signed in</span>\n";
    html += "</header>\n<main>\n" + body + "</main>\n";
    html +=
        "<footer class=\"site\">Read-only: nothing on these pages changes the archive."
        "</footer>\n</body>\n</html>\n";
    return html;
}

// The to bound is stored as the midnight after the last day, so one second is taken off to name
// that day again: a bound at 1 April midnight shows as "…-03-31". Page 1 is left out, so an empty
// query links to plain "/".
std::string RunsHref(const RunsQuery& query, int page) {
    const std::string q = QueryString({{"uid", query.uid},
                                       {"bench", query.bench},
                                       {"from", query.from ? LocalDay(*query.from) : ""},
                                       {"to", query.to ? LocalDay(*query.to - 1) : ""},
                                       {"page", page > 1 ? std::to_string(page) : ""}});
    return q.empty() ? "/" : "/?" + q;
}

// Case is folded for ASCII letters only; bytes of 128 and above must match exactly. An empty part
// matches any text, so a blank bench filter keeps every row.
bool Contains(const std::string& text, const std::string& part) {
    if (part.empty()) return true;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

// The cell classes of the list's columns: numbers align right, the UID keeps its width.
constexpr const char* kColumnClass[render::kRunColumnCount] = {"num", "uid", "date", "num", "date",
                                                               "num", "num", "num",  "text"};

// The checkbox is named "runs" with the run number as its value, so the compare form submits one
// runs=N for each ticked row. Only the first column links to the run's page. kColumnClass has
// kRunColumnCount entries, so RunColumnTexts must give no more texts than that.
std::string RunRowHtml(const archive::RunRow& row) {
    const auto texts = render::RunColumnTexts(row);
    const std::string run = std::to_string(row.run);
    std::string html = "<tr data-run=\"" + run + "\">";
    html += "<td class=\"pick\"><input type=\"checkbox\" name=\"runs\" value=\"" + run +
            "\" aria-label=\"Compare run " + run + "\"></td>";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        html += "<td class=\"" + std::string(kColumnClass[i]) + "\" data-label=\"" +
                Esc(render::kRunColumnHeadings[i]) + "\">";
        if (i == 0)
            html += "<a href=\"/runs/" + run + "\">" + Esc(texts[i]) + "</a>";
        else
            html += Esc(texts[i]);
        html += "</td>";
    }
    return html + "</tr>\n";
}

// The message is chosen by whether any filter is set, and it appears both in the table's
// data-empty attribute and in its empty row.
const char* const kNoRunMatches = "No run matches these filters.";
const char* const kNoRuns = "The archive holds no runs yet.";

}  // namespace

// Keeps the input order. lastRead must be on or after from and before to, the midnight after the
// last day.
std::vector<archive::RunRow> FilterRuns(const std::vector<archive::RunRow>& rows,
                                        const RunsQuery& query) {
    std::vector<archive::RunRow> out;
    for (const archive::RunRow& row : rows) {
        if (!render::RunMatchesUid(row, query.uid)) continue;
        if (!Contains(row.bench, query.bench)) continue;
        if (query.from && row.lastRead < *query.from) continue;
        if (query.to && row.lastRead >= *query.to) continue;
        out.push_back(row);
    }
    return out;
}

std::string RunsPage(const PageFrame& frame, const RunsQuery& query,
                     const std::vector<archive::RunRow>& rows) {
    // Pages are rounded up and there is always at least one: with 50 runs a page, 101 rows make
    // (101 + 49) / 50 = 3 pages, and an empty list shows "Page 1 of 1". A page number past the end
    // shows the last page.
    const int total = static_cast<int>(rows.size());
    const int pages = std::max(1, (total + kRunsPerPage - 1) / kRunsPerPage);
    const int page = std::clamp(query.page, 1, pages);
    // Decides the Clear link, the "match the filters" wording and which empty message is shown.
    const bool filtered = !query.uid.empty() || !query.bench.empty() || query.from || query.to;

    std::string body = "<h1>Runs</h1>\n";
    body += "<form id=\"filters\" class=\"filters\" method=\"get\" action=\"/\">\n";
    // Only the value comes from the query and is escaped; name, label, type and extra are
    // literals.
    auto field = [&](const char* name, const char* label, const char* type,
                     const std::string& value, const char* extra) {
        body += "<label>" + std::string(label) + " <input type=\"" + type + "\" name=\"" + name +
                "\" value=\"" + Esc(value) + "\"" + extra + "></label>\n";
    };
    field("uid", "UID", "search", query.uid,
          " placeholder=\"hex digits\" autocomplete=\"off\" spellcheck=\"false\"");
    field("bench", "Bench", "search", query.bench, " autocomplete=\"off\"");
    field("from", "From", "date", query.from ? LocalDay(*query.from) : "", "");
    field("to", "To", "date", query.to ? LocalDay(*query.to - 1) : "", "");
    body += "<button type=\"submit\">Filter</button>\n";
    if (filtered) body += "<a class=\"clear\" href=\"/\">Clear</a>\n";
    body += "</form>\n";

    // "1 run matches the filters" or "3 runs match the filters"; without filters, "3 runs".
    body += "<p class=\"count\">" +
            std::string(total == 1 ? "1 run" : std::to_string(total) + " runs") +
            (filtered ? " match" + std::string(total == 1 ? "es" : "") + " the filters" : "") +
            ", newest first.</p>\n";

    // The form wraps the whole table, so the row checkboxes are submitted to /compare.
    body += "<form id=\"compare-form\" method=\"get\" action=\"/compare\">\n";
    body += "<div class=\"table-wrap\">\n<table id=\"runs\" class=\"runs\" data-empty=\"" +
            Esc(filtered ? kNoRunMatches : kNoRuns) + "\">\n<thead><tr><th class=\"pick\">" +
            "<span class=\"sr\">Compare</span></th>";
    for (std::size_t i = 0; i < render::kRunColumnCount; ++i)
        body += "<th class=\"" + std::string(kColumnClass[i]) + "\">" +
                Esc(render::kRunColumnHeadings[i]) + "</th>";
    body += "</tr></thead>\n<tbody>\n";
    // Page 3 at 50 a page shows rows 100 to 149; last is capped at the row count for a short final
    // page.
    const std::size_t first = std::size_t(page - 1) * kRunsPerPage;
    const std::size_t last = std::min(rows.size(), first + kRunsPerPage);
    for (std::size_t i = first; i < last; ++i) body += RunRowHtml(rows[i]);
    // The extra column in colspan covers the checkbox column.
    if (rows.empty())
        body += "<tr class=\"empty\"><td colspan=\"" + std::to_string(render::kRunColumnCount + 1) +
                "\">" + Esc(filtered ? kNoRunMatches : kNoRuns) + "</td></tr>\n";
    body += "</tbody>\n</table>\n</div>\n";
    body +=
        "<p class=\"actions\"><button id=\"compare\" type=\"submit\">Compare</button> "
        "<span class=\"hint\">Tick two or more runs (up to " +
        std::to_string(kMostCompared) + ") to draw them on one graph.</span></p>\n";
    body += "</form>\n";

    body += "<nav class=\"paging\" aria-label=\"Pages\">\n";
    // The href is escaped because the query string joins its pairs with '&'.
    if (page > 1)
        body += "<a rel=\"prev\" href=\"" + Esc(RunsHref(query, page - 1)) + "\">Previous</a>\n";
    else
        body += "<span class=\"off\">Previous</span>\n";
    body += "<span class=\"where\">Page " + std::to_string(page) + " of " + std::to_string(pages) +
            "</span>\n";
    if (page < pages)
        body += "<a rel=\"next\" href=\"" + Esc(RunsHref(query, page + 1)) + "\">Next</a>\n";
    else
        body += "<span class=\"off\">Next</span>\n";
    body += "</nav>\n";
    return Page(frame, "Runs", body, true);
}

namespace {

// Each label and value pair sits in its own div, with both texts escaped.
std::string DefinitionList(const char* id, const render::ReportRows& rows) {
    std::string html = "<dl id=\"" + std::string(id) + "\">\n";
    for (const auto& [label, value] : rows)
        html += "<div><dt>" + Esc(label) + "</dt><dd>" + Esc(value) + "</dd></div>\n";
    return html + "</dl>\n";
}

// A graph that cannot be drawn becomes an error paragraph inside the figure; the rest of the page
// is still served.
std::string GraphSvg(const render::Plot& plot) {
    const Expected<std::string> svg =
        render::PlotPicture(plot, kGraphWidth, kGraphHeight, render::PictureFormat::Svg);
    if (!svg)
        return "<p class=\"error\">The graph could not be drawn: " + Esc(svg.error()) + "</p>";
    return InlineSvg(*svg);
}

// Events are numbered from 1 in logged order. The x threshold depends on the event alone; the y
// threshold also depends on the reading's state.
std::string TouchEventsHtml(const monitor::TagReading& reading,
                            const monitor::RunSummary& summary) {
    if (summary.touchEvents.empty()) return "<p class=\"none\">No touch events were logged.</p>\n";
    std::string html =
        "<div class=\"table-wrap\">\n<table id=\"touch-events\">\n<thead><tr><th class=\"num\">"
        "No.</th><th>Date</th><th class=\"num\">X (pF)</th><th class=\"num\">Y (pF)</th>"
        "<th>Over threshold</th></tr></thead>\n<tbody>\n";
    int number = 0;
    for (const monitor::TouchEvent& e : summary.touchEvents) {
        // The touch view's thresholds, per event, as the touch CSV gives them.
        const bool x = monitor::PassesXThreshold(e);
        const bool y = monitor::PassesYThreshold(e, reading.state);
        html += "<tr><td class=\"num\">" + std::to_string(++number) + "</td><td>" +
                Esc(monitor::FormatSampleDate(summary.startDate, e.minute,
                                              monitor::kSampleDateFormat)) +
                "</td><td class=\"num\">" + monitor::Printf("%.3f", e.xPf) +
                "</td><td class=\"num\">" + monitor::Printf("%.3f", e.yPf) + "</td><td>" +
                (x && y ? "x+y"
                 : x    ? "x"
                 : y    ? "y"
                        : "none") +
                "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n</div>\n";
}

// The kinds are the six names BuildDownload accepts; each becomes a link to /runs/N/files/kind for
// the read shown.
struct Download {
    const char* kind;
    const char* label;
};
constexpr Download kDownloads[] = {
    {"pdf", "Run report (PDF)"},         {"report", "Saved report (text)"},
    {"dump", "Memory dump (text)"},      {"csv", "Samples (CSV)"},
    {"touch-csv", "Touch events (CSV)"}, {"json", "Whole reading (JSON)"},
};

}  // namespace

// shown counts from 1 and is clamped into the list, so 0 gives the first read and a number too
// large gives the last. Without reads the not-found page is returned. The summary's start date is
// in minutes, hence the factor of 60.
std::string RunPage(const PageFrame& frame, const std::vector<archive::StoredReading>& reads,
                    int shown) {
    if (reads.empty()) return NotFoundPage(frame, "This run has no reads.");
    const int index = std::clamp(shown, 1, static_cast<int>(reads.size()));
    const archive::StoredReading& stored = reads[std::size_t(index - 1)];
    const monitor::TagReading& reading = stored.reading;
    const monitor::RunSummary summary = monitor::SummariseRun(reading);
    const std::string run = std::to_string(stored.run);
    const std::string uid = monitor::DecodeTagIdentity(reading.image).uidText;
    const std::string started = summary.startDate
                                    ? "started " + ListDate(std::int64_t(*summary.startDate) * 60)
                                    : "no start date";

    std::string body =
        "<nav class=\"crumbs\"><a href=\"/\">Runs</a> \xE2\x80\xBA Run " + run + "</nav>\n";
    body += "<h1><span class=\"uid\">" + Esc(uid) + "</span> <span class=\"sub\">" + Esc(started) +
            "</span></h1>\n";
    body += "<p class=\"readinfo\">Run " + run + ", read " + std::to_string(index) + " of " +
            std::to_string(reads.size()) + ", read " + Esc(ListDate(reading.readTime)) +
            " on bench " + Esc(stored.bench.empty() ? "-" : stored.bench);
    // Every read but the last gets a link back to the run's page without ?read=.
    if (index != static_cast<int>(reads.size()))
        body += " \xE2\x80\x94 <a href=\"/runs/" + run + "\">the latest read</a>";
    body += ".</p>\n";
    if (!reading.note.empty()) body += "<p class=\"note\">" + Esc(reading.note) + "</p>\n";

    // The PDF report's own rows; the first and last samples besides, which it leaves to the
    // sample table.
    render::ReportRows figures = render::ReportFigureRows(reading, summary);
    // First and Last go in after the first row, or after the second when that one is "Left out":
    // for rows Samples, Left out, Min… they are inserted at position 2. The min guards against a
    // list shorter than that.
    const std::size_t afterCounts = figures.size() > 1 && figures[1].first == "Left out" ? 2 : 1;
    figures.insert(figures.begin() + std::ptrdiff_t(std::min(afterCounts, figures.size())),
                   {{"First", render::ReportDatedSample(summary, summary.first)},
                    {"Last", render::ReportDatedSample(summary, summary.last)}});
    for (auto& row : render::ReportTouchRows(reading, summary)) figures.push_back(std::move(row));

    body += "<div class=\"panels\">\n<section class=\"panel\">\n<h2>Figures</h2>\n" +
            DefinitionList("figures", figures) + "</section>\n";
    body += "<section class=\"panel\">\n<h2>Tag and log</h2>\n" +
            DefinitionList("details", render::ReportRunRows(reading, summary)) +
            "</section>\n</div>\n";

    body += "<h2>Temperature</h2>\n<figure id=\"graph\">\n" +
            GraphSvg(render::TemperaturePlot(reading)) + "\n<figcaption>" +
            std::to_string(summary.Counted()) + " samples of run " + run + ", read " +
            std::to_string(index) + "</figcaption>\n</figure>\n";

    body += "<h2>Touch events</h2>\n" + TouchEventsHtml(reading, summary);

    body +=
        "<h2>Reads of this run</h2>\n<div class=\"table-wrap\">\n<table id=\"reads\">\n"
        "<thead><tr><th class=\"num\">Read</th><th>Time</th><th>Bench</th><th>Reader</th>"
        "<th>Port</th></tr></thead>\n<tbody>\n";
    // The current read is found by address, since stored points into this same vector.
    for (const archive::StoredReading& r : reads) {
        const std::string k = std::to_string(r.readIndex);
        const bool current = &r == &stored;
        body += std::string("<tr") + (current ? " class=\"current\"" : "") +
                "><td class=\"num\"><a href=\"/runs/" + run + "?read=" + k + "\"" +
                (current ? " aria-current=\"page\"" : "") + ">" + k + "</a></td><td>" +
                Esc(ListDate(r.reading.readTime)) + "</td><td>" +
                Esc(r.bench.empty() ? "-" : r.bench) + "</td><td>" +
                Esc(r.reading.readerName.empty() ? "-" : r.reading.readerName) + "</td><td>" +
                Esc(r.reading.port.empty() ? "-" : r.reading.port) + "</td></tr>\n";
    }
    body += "</tbody>\n</table>\n</div>\n";

    body += "<h2>Downloads</h2>\n<ul id=\"downloads\" class=\"downloads\">\n";
    // Download links carry the stored read number, as the reads table's links do, not the position
    // index.
    const std::string read = std::to_string(stored.readIndex);
    for (const Download& d : kDownloads)
        body += "<li><a data-kind=\"" + std::string(d.kind) + "\" href=\"/runs/" + run + "/files/" +
                d.kind + "?read=" + read + "\" download>" + d.label + "</a></li>\n";
    body += "</ul>\n";
    return Page(frame, "Run " + run + " \xC2\xB7 " + uid, body);
}

// The heading counts the runs received, even when none were chosen. Curves and plot are built from
// the same copies of the readings, so legend entry i matches curve i; the loop stops at the
// shorter of the two lists.
std::string ComparePage(const PageFrame& frame,
                        const std::vector<archive::StoredReading>& latestReads) {
    std::string body = "<nav class=\"crumbs\"><a href=\"/\">Runs</a> \xE2\x80\xBA Compare</nav>\n";
    body += "<h1>" + std::to_string(latestReads.size()) + " runs compared</h1>\n";
    if (latestReads.empty()) {
        body +=
            "<p class=\"none\">No runs were chosen. Tick runs on the <a href=\"/\">runs "
            "page</a> and press Compare.</p>\n";
        return Page(frame, "Compare", body);
    }
    std::vector<monitor::TagReading> readings;
    for (const archive::StoredReading& s : latestReads) readings.push_back(s.reading);
    const std::vector<render::LabelledCurve> curves = render::CompareCurves(readings);
    body += "<figure id=\"graph\">\n" + GraphSvg(render::ComparePlot(readings)) +
            "\n<figcaption>The latest read of each run, minutes since its start.</figcaption>\n"
            "</figure>\n";
    body += "<ul id=\"legend\" class=\"legend\">\n";
    for (std::size_t i = 0; i < curves.size() && i < latestReads.size(); ++i) {
        const render::Rgb& c = curves[i].colour;
        // "#rrggbb" is seven characters plus the terminating NUL.
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.red, c.green, c.blue);
        const std::string run = std::to_string(latestReads[i].run);
        // A swatch drawn by SVG: a fill attribute is no inline style.
        body += "<li data-run=\"" + run +
                "\"><svg class=\"swatch\" width=\"24\" height=\"12\" viewBox=\"0 0 24 12\" "
                "aria-hidden=\"true\"><rect x=\"0\" y=\"4\" width=\"24\" height=\"4\" fill=\"" +
                std::string(colour) + "\"/></svg> <a href=\"/runs/" + run + "\">" +
                Esc(curves[i].legend) + "</a> <span class=\"run\">run " + run + ", " +
                std::to_string(monitor::SummariseRun(readings[i]).Counted()) +
                " samples</span></li>\n";
    }
    body += "</ul>\n";
    return Page(frame, "Compare", body);
}

// what is escaped; it can carry text from the request.
std::string NotFoundPage(const PageFrame& frame, const std::string& what) {
    const std::string body =
        "<h1>Not found</h1>\n<p>" + Esc(what) + "</p>\n<p><a href=\"/\">Back to the runs</a></p>\n";
    return Page(frame, "Not found", body);
}

// The frame is ignored and an empty one is passed on, so neither the archive name nor the
// signed-in mark shows. The token is posted to /login; tokenRefused adds the alert above the form.
std::string LoginPage(const PageFrame& /*frame*/, bool tokenRefused) {
    std::string body = "<h1>Sign in</h1>\n";
    if (tokenRefused)
        body += "<p class=\"error\" role=\"alert\">That token was not accepted.</p>\n";
    body +=
        "<p>This archive asks for the token its server was started with.</p>\n"
        "<form id=\"login\" class=\"login\" method=\"post\" action=\"/login\">\n"
        "<label>Token <input type=\"password\" name=\"token\" "
        "autocomplete=\"current-password\" required autofocus></label>\n"
        "<button type=\"submit\">Sign in</button>\n</form>\n";
    // Who has no token yet learns nothing of the archive, not even where it is.
    return Page(PageFrame{}, "Sign in", body);
}

}  // namespace kest::web
