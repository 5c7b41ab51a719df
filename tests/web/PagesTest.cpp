// The archive's pages as the server sends them, built from real readings (the golden dumps of
// simulated runs): stored texts never land unescaped, nothing inline that the page's policy
// would block, the run page's figures are the report's, its graph carries every sample, and
// the runs list filters and pages as the form asks.
//
// Each page is also written to build/web-pages/ to be looked at in a browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "archive/DumpImport.h"
#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TagMemory.h"
#include "monitor/model/TextFormat.h"
#include "render/RunReportPdf.h"
#include "tests/support/PictureFiles.h"
#include "web/Html.h"
#include "web/Pages.h"

namespace {

using namespace kest;
using web::PageFrame;
using web::RunsQuery;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A golden dump of tests/monitor as the stored reading of run `run`.
archive::StoredReading Stored(const std::string& dump, std::int64_t run, int readIndex,
                              int readCount) {
    const std::string text = ReadFile(std::string(KEST_GOLDEN_DIR) + "/" + dump + ".dump.txt");
    Expected<monitor::TagReading> reading = archive::ParseMemoryDump(text, 1767261600);
    EXPECT_TRUE(reading.has_value()) << dump << ": " << (reading ? "" : reading.error());
    archive::StoredReading stored;
    if (reading) stored.reading = *reading;
    stored.reading.readerName = "KESTRON QRC";
    stored.reading.port = "COM3";
    stored.reading.bench = "bench-a";
    stored.bench = "bench-a";
    stored.run = run;
    stored.readIndex = readIndex;
    stored.readCount = readCount;
    return stored;
}

void Keep(const std::string& name, const std::string& html) {
    const std::filesystem::path folder = KEST_WEB_PAGES_DIR;
    std::filesystem::create_directories(folder / "assets");
    std::ofstream(folder / name, std::ios::binary) << html;
    for (const char* asset : {"/assets/site.css", "/assets/live.js"})
        if (const web::Asset* a = web::FindAsset(asset))
            std::ofstream(folder / std::string(asset).substr(1), std::ios::binary) << a->body;
}

// Nothing the page's Content-Security-Policy refuses: no inline script, no style attribute or
// element, no event handler attribute, no script but the live one from /assets/.
void ExpectNothingInline(const std::string& html) {
    // The attributes of every tag, their quoted values left out: a stored text escaped into a
    // value or into the element's text is no attribute.
    static const std::regex tag(R"(<[a-zA-Z][^>]*>)");
    static const std::regex quoted(R"("[^"]*")");
    static const std::regex style(R"(\sstyle\s*=)", std::regex::icase);
    static const std::regex handler(R"(\son[a-z]+\s*=)", std::regex::icase);
    static const std::regex unquoted(R"(['=]\s*[^\s"]*[\s>])");
    for (std::sregex_iterator m(html.begin(), html.end(), tag), end; m != end; ++m) {
        const std::string names = std::regex_replace(m->str(), quoted, "\"\"");
        EXPECT_FALSE(std::regex_search(names, style)) << m->str();
        EXPECT_FALSE(std::regex_search(names, handler)) << m->str();
        EXPECT_FALSE(std::regex_search(names, unquoted))
            << "an unquoted or single-quoted value: " << m->str();
        EXPECT_EQ(m->str().find("javascript:"), std::string::npos) << m->str();
        EXPECT_NE(m->str().rfind("<style", 0), 0u);
    }
    static const std::regex script(R"(<script[^>]*>)", std::regex::icase);
    for (std::sregex_iterator m(html.begin(), html.end(), script), end; m != end; ++m)
        EXPECT_EQ(m->str(), "<script src=\"/assets/live.js\" defer>");
}

// The <dt>/<dd> pairs of the list with this id.
std::vector<std::pair<std::string, std::string>> Definitions(const std::string& html,
                                                             const std::string& id) {
    const std::size_t start = html.find("<dl id=\"" + id + "\">");
    const std::size_t end = html.find("</dl>", start);
    EXPECT_NE(start, std::string::npos) << id;
    if (start == std::string::npos) return {};
    const std::string list = html.substr(start, end - start);
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::regex pair(R"(<dt>([^<]*)</dt><dd>([^<]*)</dd>)");
    for (std::sregex_iterator m(list.begin(), list.end(), pair), e; m != e; ++m)
        pairs.push_back({(*m)[1], (*m)[2]});
    return pairs;
}

std::string Between(const std::string& html, const std::string& from, const std::string& to) {
    const std::size_t start = html.find(from);
    if (start == std::string::npos) return {};
    const std::size_t end = html.find(to, start);
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

archive::RunRow Row(std::int64_t run, std::string uid, std::string bench, std::int64_t lastRead) {
    archive::RunRow row;
    row.run = run;
    row.uid = std::move(uid);
    row.bench = std::move(bench);
    row.lastRead = lastRead;
    row.reads = 1;
    row.samples = 12;
    row.minCelsius = 2.125;
    row.maxCelsius = 7.5;
    row.startDateWord = std::uint32_t(lastRead / 60 - 600);
    return row;
}

TEST(PageText, HostileStoredTextsLandEscapedEverywhere) {
    const std::vector<std::string> hostile = {
        "<script>alert(1)</script>",
        "\"><img src=x onerror=alert(1)>",
        "' onmouseover='alert(1)' x='",
        "&lt;b&gt; already escaped",
        "</td></tr></table><form action=//evil>",
        "</dd><dt>Samples</dt><dd>9999",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        const std::string escaped = web::HtmlEscape(text);
        PageFrame frame{"sqlite:" + text, false};

        archive::RunRow row = Row(7, text, text, 1767261600);
        row.note = text;
        RunsQuery query;
        query.bench = text;
        const std::string runs = web::RunsPage(frame, query, {row});

        archive::StoredReading stored = Stored("continuous", 7, 1, 1);
        stored.bench = text;
        stored.reading.bench = text;
        stored.reading.readerName = text;
        stored.reading.port = text;
        stored.reading.note = text;
        const std::string run = web::RunPage(frame, {stored}, 1);
        const std::string compare = web::ComparePage(frame, {stored});
        const std::string missing = web::NotFoundPage(frame, "No run " + text);

        for (const std::string* page : {&runs, &run, &compare, &missing}) {
            EXPECT_EQ(page->find(text), std::string::npos);
            EXPECT_NE(page->find(escaped), std::string::npos);
            ExpectNothingInline(*page);
        }
        // Where the text stands as a value, it counts once for each place it is shown.
        EXPECT_EQ(Count(runs, escaped), 4);  // archive name, UID and bench cells, filter field
        // A figure's label cannot be forged by a stored text.
        EXPECT_EQ(Count(run, "<dt>Samples</dt>"), 1);
    }
}

TEST(PageText, EscapesEachMarkupCharacter) {
    EXPECT_EQ(web::HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    EXPECT_EQ(web::HtmlEscape(std::string("x\0y", 3)), "x\xEF\xBF\xBDy");
    EXPECT_EQ(web::HtmlEscape("14 \xC2\xB0"
                              "C"),
              "14 \xC2\xB0"
              "C");
}

TEST(RunsList, FiltersByUidBenchAndDays) {
    // Last reads at local noon of 1, 2 and 3 January 2026.
    const std::int64_t day1 = *web::LocalDayStart("2026-01-01") + 12 * 3600;
    const std::int64_t day2 = *web::LocalDayStart("2026-01-02") + 12 * 3600;
    const std::int64_t day3 = *web::LocalDayStart("2026-01-03") + 12 * 3600;
    const std::vector<archive::RunRow> rows = {
        Row(3, "E03E0A5C7B3D9F21", "Chamber-2", day3),
        Row(2, "E03E0A5C00000002", "chamber-1", day2),
        Row(1, "E004000011112222", "Desk", day1),
    };
    struct Case {
        const char* uid;
        const char* bench;
        const char* from;
        const char* to;
        std::vector<std::int64_t> runs;
    };
    const Case cases[] = {
        {"", "", "", "", {3, 2, 1}},
        {"e03e0a5c", "", "", "", {3, 2}},  // part of the UID, any case
        {"7b3d", "", "", "", {3}},
        {"zz", "", "", "", {3, 2, 1}},    // not hex: dropped, not "nothing matches"
        {"", "CHAMBER", "", "", {3, 2}},  // part of the bench, any case
        {"", "chamber-1", "", "", {2}},
        {"", "", "2026-01-02", "", {3, 2}},  // from: that day's start on
        {"", "", "", "2026-01-02", {2, 1}},  // to: through the end of that day
        {"", "", "2026-01-02", "2026-01-02", {2}},
        {"", "", "2026-02-30", "", {3, 2, 1}},  // no such day: dropped
        {"e03e", "desk", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uid) + "|" + c.bench + "|" + c.from + "|" + c.to);
        const RunsQuery query = web::ParseRunsQuery(c.uid, c.bench, c.from, c.to, "");
        std::vector<std::int64_t> got;
        for (const archive::RunRow& r : web::FilterRuns(rows, query)) got.push_back(r.run);
        EXPECT_EQ(got, c.runs);
        // The form shows back the days it was given.
        const std::string page = web::RunsPage({}, query, web::FilterRuns(rows, query));
        if (query.from) {
            EXPECT_NE(page.find(std::string("value=\"") + c.from + "\""), std::string::npos);
        }
        if (query.to) {
            EXPECT_NE(page.find(std::string("value=\"") + c.to + "\""), std::string::npos);
        }
    }
}

TEST(RunsList, PagesFiftyRunsAtATimeKeepingTheFilters) {
    std::vector<archive::RunRow> rows;
    for (int run = 120; run >= 1; --run)
        rows.push_back(Row(run, "E03E0A5C7B3D9F21", "lab 1", 1767261600 + run * 60));
    RunsQuery query = web::ParseRunsQuery("e03e", "lab 1", "", "", "");
    struct Case {
        const char* page;
        int shown, first, last;
        const char* where;
        bool previous, next;
    };
    const Case cases[] = {
        {"", 50, 120, 71, "Page 1 of 3", false, true},
        {"2", 50, 70, 21, "Page 2 of 3", true, true},
        {"3", 20, 20, 1, "Page 3 of 3", true, false},
        {"99", 20, 20, 1, "Page 3 of 3", true, false},  // past the end: the last page
        {"-1", 50, 120, 71, "Page 1 of 3", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        query.page = web::ParseRunsQuery("", "", "", "", c.page).page;
        const std::string html = web::RunsPage({}, query, rows);
        Keep("runs-page-" + std::string(*c.page ? c.page : "1") + ".html", html);
        std::vector<int> runs;
        const std::regex row(R"re(<tr data-run="(\d+)">)re");
        for (std::sregex_iterator m(html.begin(), html.end(), row), e; m != e; ++m)
            runs.push_back(std::stoi((*m)[1]));
        ASSERT_EQ(int(runs.size()), c.shown);
        EXPECT_EQ(runs.front(), c.first);
        EXPECT_EQ(runs.back(), c.last);
        EXPECT_NE(html.find(c.where), std::string::npos);
        // The other pages keep the filters, the bench's blank encoded.
        const int page = std::stoi(c.where + 5);
        EXPECT_EQ(html.find("rel=\"prev\" href=\"/?uid=e03e&amp;bench=lab%201" +
                            (page > 2 ? "&amp;page=" + std::to_string(page - 1) : "") + "\"") !=
                      std::string::npos,
                  c.previous);
        EXPECT_EQ(html.find("rel=\"next\" href=\"/?uid=e03e&amp;bench=lab%201&amp;page=" +
                            std::to_string(page + 1) + "\"") != std::string::npos,
                  c.next);
    }
}

TEST(RunsList, ShowsTheColumnsOfTheListAndAHintWhenNothingMatches) {
    const std::string html = web::RunsPage({}, {}, {Row(4, "E03E0A5C7B3D9F21", "lab", 1767261600)});
    Keep("runs.html", html);
    ExpectNothingInline(html);
    for (const char* id : {"id=\"runs\"", "id=\"filters\"", "id=\"compare\"", "name=\"uid\"",
                           "name=\"bench\"", "name=\"from\"", "name=\"to\"",
                           "<th class=\"num\">Min \xC2\xB0"
                           "C</th>",
                           "type=\"checkbox\" name=\"runs\" value=\"4\"",
                           "<a href=\"/runs/4\">4</a>", ">2.12<", ">7.50<"})
        EXPECT_NE(html.find(id), std::string::npos) << id;

    RunsQuery query;
    query.uid = "ffff";
    const std::string none = web::RunsPage({}, query, {});
    EXPECT_EQ(none.find("data-run="), std::string::npos);
    EXPECT_NE(none.find("<tr class=\"empty\"><td colspan=\"10\">No run matches these filters."),
              std::string::npos);
    EXPECT_NE(none.find("Page 1 of 1"), std::string::npos);
}

// The figures as the report words them, for dumps with touches and with limits.
TEST(RunPageFigures, AreThoseOfTheRunSummary) {
    for (const char* dump : {"continuous", "outband", "nothing_logged"}) {
        SCOPED_TRACE(dump);
        const archive::StoredReading stored = Stored(dump, 12, 1, 1);
        const monitor::RunSummary summary = monitor::SummariseRun(stored.reading);
        const std::string html = web::RunPage({}, {stored}, 1);
        Keep(std::string("run-") + dump + ".html", html);
        ExpectNothingInline(html);

        std::map<std::string, std::string> figures;
        for (const auto& [label, value] : Definitions(html, "figures")) figures[label] = value;
        auto dated = [&](const std::optional<monitor::TemperatureSample>& s) -> std::string {
            if (!s) return "-";
            return monitor::Printf(
                       "%.2f \xC2\xB0"
                       "C at ",
                       s->celsius) +
                   monitor::FormatSampleDate(summary.startDate, s->minute,
                                             monitor::kSampleDateFormat);
        };
        EXPECT_EQ(figures["Samples"], std::to_string(summary.Counted()));
        EXPECT_EQ(figures["First"], dated(summary.first));
        EXPECT_EQ(figures["Last"], dated(summary.last));
        EXPECT_EQ(figures["Minimum"], dated(summary.minimum));
        EXPECT_EQ(figures["Maximum"], dated(summary.maximum));
        if (summary.meanCelsius)
            EXPECT_EQ(figures["Mean"].rfind(monitor::Printf("%.2f \xC2\xB0"
                                                            "C",
                                                            *summary.meanCelsius),
                                            0),
                      0u)
                << figures["Mean"];
        else
            EXPECT_EQ(figures["Mean"], "-");
        EXPECT_EQ(figures["Touch events"], std::to_string(summary.touchEvents.size()));
        if (summary.limits) {
            EXPECT_EQ(figures["Above high limit"],
                      monitor::Printf("%d samples, %d min", summary.limits->above,
                                      summary.limits->above * stored.reading.state.timer.interval));
            EXPECT_EQ(figures["Below low limit"].rfind(
                          std::to_string(summary.limits->below) + " samples", 0),
                      0u);
        }

        // Every label but the first and last sample is the PDF report's own.
        const std::string pdf = std::string(KEST_WEB_PAGES_DIR) + "/" + dump + ".pdf";
        std::ofstream(pdf, std::ios::binary) << render::RunReportPdf(stored.reading).value_or("");
        const std::string text = test::PdfText(pdf);
        ASSERT_FALSE(text.empty());
        for (const auto& [label, value] : figures) {
            if (label != "First" && label != "Last") {
                EXPECT_NE(text.find(label), std::string::npos) << label;
            }
        }
        // The touch events table has one row per event.
        EXPECT_EQ(Count(Between(html, "id=\"touch-events\"", "</table>"), "<tr><td"),
                  int(summary.touchEvents.size()));
    }
}

TEST(RunPageGraph, InlineSvgHasOnePointPerSampleAndNoStyleAttributes) {
    const archive::StoredReading stored = Stored("continuous", 5, 1, 1);
    const monitor::RunSummary summary = monitor::SummariseRun(stored.reading);
    ASSERT_GT(summary.samples, 10);
    const std::string html = web::RunPage({}, {stored}, 1);
    const std::string svg = Between(html, "<figure id=\"graph\">", "</figure>");
    ASSERT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_EQ(svg.find("<?xml"), std::string::npos);
    EXPECT_EQ(svg.find("style="), std::string::npos);
    // Its words (title, axes) are glyph outlines: no stored text stands in it as text.
    for (const char* element : {"<text", "<tspan", "<script", "<foreignObject", "<style"})
        EXPECT_EQ(svg.find(element), std::string::npos) << element;
    // The sample curve is the red stroke, now a presentation attribute.
    std::size_t points = 0;
    for (const auto& piece : test::SvgCurvePieces(svg, "rgb(100%,0%,0%)")) points += piece.size();
    EXPECT_EQ(points, std::size_t(summary.Counted()));

    // The picture alone parses as XML.
    const std::string path = std::string(KEST_WEB_PAGES_DIR) + "/graph.svg";
    const std::size_t end = svg.find("</svg>");
    ASSERT_NE(end, std::string::npos);
    std::ofstream(path, std::ios::binary)
        << svg.substr(svg.find("<svg"), end + 6 - svg.find("<svg"));
    EXPECT_EQ(test::RunTool("xmllint --noout " + test::ShellQuoted(path)).status, 0);
}

TEST(InlineSvgText, StyleDeclarationsBecomeEscapedAttributes) {
    EXPECT_EQ(web::InlineSvg("<?xml version=\"1.0\"?>\n<svg><path style=\"fill:none;stroke-width:2;"
                             "stroke:rgb(100%,0%,0%);\" d=\"M 1 2 L 3 4\"/></svg>"),
              "<svg><path fill=\"none\" stroke-width=\"2\" stroke=\"rgb(100%,0%,0%)\" d=\"M 1 2 L "
              "3 4\"/></svg>");
    EXPECT_EQ(web::InlineSvg("<g style=\"font-family:&quot;a&quot;;Bad Name:1;x:'&amp;'\"></g>"),
              "<g font-family=\"&quot;a&quot;\" x=\"&#39;&amp;&#39;\"></g>");
}

TEST(RunPage, ListsTheReadsAndOffersEachDownloadOfTheReadShown) {
    const std::vector<archive::StoredReading> reads = {Stored("continuous", 9, 1, 2),
                                                       Stored("continuous", 9, 2, 2)};
    const std::string html = web::RunPage({}, reads, 1);
    EXPECT_EQ(Count(Between(html, "<table id=\"reads\">", "</table>"), "<tr"), 3);
    EXPECT_NE(html.find("<a href=\"/runs/9?read=1\" aria-current=\"page\">1</a>"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"/runs/9\">the latest read</a>"), std::string::npos);
    const std::string downloads = Between(html, "<ul id=\"downloads\"", "</ul>");
    for (const char* kind : {"pdf", "report", "dump", "csv", "touch-csv", "json"})
        EXPECT_NE(downloads.find(std::string("data-kind=\"") + kind + "\" href=\"/runs/9/files/" +
                                 kind + "?read=1\""),
                  std::string::npos)
            << kind;
    EXPECT_NE(html.find("<span class=\"uid\">" +
                        monitor::DecodeTagIdentity(reads[0].reading.image).uidText + "</span>"),
              std::string::npos);
}

TEST(ComparePage, DrawsACurveAndALegendEntryPerRun) {
    const std::vector<archive::StoredReading> runs = {Stored("continuous", 3, 1, 1),
                                                      Stored("outband", 5, 2, 2)};
    const std::string html = web::ComparePage({}, runs);
    Keep("compare.html", html);
    ExpectNothingInline(html);
    const std::string legend = Between(html, "<ul id=\"legend\"", "</ul>");
    EXPECT_EQ(Count(legend, "<li"), 2);
    for (const archive::StoredReading& r : runs) {
        const std::string uid = monitor::DecodeTagIdentity(r.reading.image).uidText;
        const std::string start =
            monitor::FormatSampleDate(monitor::LoggedStartDate(r.reading.image, r.reading.state), 0,
                                      monitor::kSampleDateFormat);
        EXPECT_NE(legend.find("<a href=\"/runs/" + std::to_string(r.run) + "\">" + uid + "  " +
                              start + "</a>"),
                  std::string::npos);
    }
    // The first two colours of the palette, each stroke with the run's samples and the two
    // points of its line in the key.
    const std::string svg = Between(html, "<figure id=\"graph\">", "</figure>");
    const char* strokes[] = {"rgb(80%,0%,0%)", "rgb(0%,44.705882%,69.803922%)"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::size_t points = 0;
        for (const auto& piece : test::SvgCurvePieces(svg, strokes[i])) points += piece.size();
        EXPECT_EQ(points, std::size_t(monitor::SummariseRun(runs[i].reading).Counted() + 2)) << i;
    }
}

TEST(OtherPages, LoginFormAndNotFound) {
    const std::string login = web::LoginPage({"postgresql://lab-db/tags", false}, true);
    EXPECT_EQ(login.find("lab-db"), std::string::npos);
    Keep("login.html", login);
    ExpectNothingInline(login);
    EXPECT_NE(login.find("<form id=\"login\" class=\"login\" method=\"post\" action=\"/login\">"),
              std::string::npos);
    EXPECT_NE(login.find("name=\"token\""), std::string::npos);
    EXPECT_NE(login.find("role=\"alert\""), std::string::npos);
    EXPECT_EQ(web::LoginPage({}, false).find("role=\"alert\""), std::string::npos);
    const std::string missing = web::NotFoundPage({}, "There is no run 404.");
    Keep("not-found.html", missing);
    EXPECT_NE(missing.find("<h1>Not found</h1>"), std::string::npos);
}

TEST(Assets, AreTheFilesOfWebAssetsUnderTheirTypes) {
    struct Case {
        const char* path;
        const char* file;
        const char* type;
    };
    for (const Case& c : {Case{"/assets/site.css", "site.css", "text/css; charset=utf-8"},
                          Case{"/assets/live.js", "live.js", "text/javascript; charset=utf-8"}}) {
        const web::Asset* asset = web::FindAsset(c.path);
        ASSERT_NE(asset, nullptr) << c.path;
        EXPECT_EQ(asset->contentType, c.type);
        EXPECT_EQ(asset->body, ReadFile(std::string(KEST_WEB_ASSETS_DIR) + "/" + c.file));
    }
    for (const char* path : {"/assets/", "/assets/nope.css", "/assets/../CMakeLists.txt",
                             "site.css", "/assets/site.css/", "/ASSETS/site.css"})
        EXPECT_EQ(web::FindAsset(path), nullptr) << path;
}

}  // namespace
