/*
 * Builds a PDF report of one reading in memory and returns its bytes. The first page holds a
 * title, a run details table, the temperature graph drawn by DrawPlot, and the figures and touch
 * sensor tables. Further pages list the samples in four blocks each. Everything is laid out in
 * 96-per-inch pixels that one scale maps to points. Page keeps a vertical cursor that starts at
 * the margin, and each text, heading or table moves it down, so the calls' order is the order on
 * the page.
 */
#include "render/RunReportPdf.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/ResultsOperations.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TagMemory.h"
#include "monitor/model/TextFormat.h"
#include "render/PlotFiles.h"
#include "render/TemperaturePlot.h"
#include "render/TextSetter.h"

namespace kest::render {

namespace {

// The page is laid out in pixels of 96 per inch, as the window's plot is, and scaled
// to points once: A4 is 794 x 1123 such pixels.
constexpr double kPointsPerPixel = 72.0 / 96.0;
// A4 in points; times 96/72 these give about 793.7 by 1122.5, rounded to the page's pixel size
// below.
constexpr double kA4WidthPt = 595.28;
constexpr double kA4HeightPt = 841.89;
constexpr int kPageWidth = 794;
constexpr int kPageHeight = 1123;
constexpr int kMargin = 48;
constexpr int kRow = 18;
constexpr int kTableRow = 12;  // the sample table's rows, in kTableFont

const char* const kBody = "Sans 9";
const char* const kBold = "Sans Bold 9";
const char* const kHeading = "Sans Bold 11";
const char* const kTitle = "Sans Bold 16";
// Small enough for four blocks of number, date and value side by side.
const char* const kTableFont = "Sans 7";
const char* const kTableBold = "Sans Bold 7";
const char* const kDegrees = " \u00b0C";

using Rows = ReportRows;

// Only spaces are removed. A text of spaces alone, or an empty text, gives an empty string, and "
// 12 " gives "12".
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Celsius(double value) { return monitor::Printf("%.2f", value) + kDegrees; }

class Page {
public:
    explicit Page(cairo_t* cr) : m_cr(cr), m_body(cr, kBody), m_bold(cr, kBold) {}

    int Y() const { return m_y; }
    void Skip(int pixels) { m_y += pixels; }

    // Draws at the cursor and moves it down by the text's own height, so the next line starts
    // below it.
    void Text(const char* font, const std::string& text, double x) {
        TextSetter setter(m_cr, font);
        setter.Draw(text, x, m_y);
        m_y += setter.Size(text).second;
    }

    // Ten pixels above the heading. After the text comes a 0.75-wide rule from margin to margin,
    // 2.5 pixels below it, then 8 pixels of room.
    void Heading(const std::string& text) {
        m_y += 10;
        Text(kHeading, text, kMargin);
        cairo_set_line_width(m_cr, 0.75);
        cairo_move_to(m_cr, kMargin, m_y + 2.5);
        cairo_line_to(m_cr, kPageWidth - kMargin, m_y + 2.5);
        cairo_stroke(m_cr);
        m_y += 8;
    }

    // Label and value pairs, in `columns` columns filled row by row.
    void Table(const Rows& rows, int columns, int labelWidth) {
        // With two columns, each is (794 - 96) / 2 = 349 pixels wide. Row i goes to column i %
        // columns on line i / columns.
        const int columnWidth = (kPageWidth - 2 * kMargin) / columns;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int x = kMargin + int(i % columns) * columnWidth;
            const int y = m_y + int(i / columns) * kRow;
            m_bold.Draw(rows[i].first, x, y);
            m_body.Draw(rows[i].second, x + labelWidth, y);
        }
        // Moves down by the rounded-up number of lines: 9 rows in 2 columns take 5 lines, 90
        // pixels.
        m_y += int((rows.size() + columns - 1) / columns) * kRow;
    }

private:
    cairo_t* m_cr;
    TextSetter m_body;
    TextSetter m_bold;
    int m_y = kMargin;
};

}  // namespace

std::string ReportDatedSample(const monitor::RunSummary& summary,
                              const std::optional<monitor::TemperatureSample>& sample) {
    // A missing sample, such as no minimum without samples, shows as "-".
    if (!sample) return "-";
    return Celsius(sample->celsius) + " at " +
           monitor::FormatSampleDate(summary.startDate, sample->minute, monitor::kSampleDateFormat);
}

Rows ReportRunRows(const monitor::TagReading& reading, const monitor::RunSummary& summary) {
    const monitor::MonitorState& state = reading.state;
    const std::string start =
        monitor::FormatSampleDate(summary.startDate, 0, monitor::kSampleDateFormat);
    // Limits exist only in outband mode, so a continuous run says so instead of giving values.
    const std::string limits = summary.limits ? "high " + Celsius(summary.limits->high) + ", low " +
                                                    Celsius(summary.limits->low)
                                              : "none in continuous mode";
    std::string reader = reading.readerName.empty() ? "-" : reading.readerName;
    // Adds the port only when there is one, even to a "-" reader name.
    if (!reading.port.empty()) reader += " on " + reading.port;
    return {{"Tag UID", monitor::DecodeTagIdentity(reading.image).uidText},
            {"Reader", reader},
            {"Bench", reading.bench.empty() ? "-" : reading.bench},
            {"Start date", start},
            {"Read time", monitor::FormatLocalTime(reading.readTime, monitor::kSampleDateFormat)},
            {"Log mode", state.status.outband ? "Outband" : "Continuous"},
            {"Limits", limits},
            {"Interval", monitor::Printf("%d min", state.timer.interval)},
            {"Startup time", monitor::Printf("%d min", state.timer.startupTime)}};
}

Rows ReportFigureRows(const monitor::TagReading& reading, const monitor::RunSummary& summary) {
    const monitor::MonitorState& state = reading.state;
    auto dated = [&](const std::optional<monitor::TemperatureSample>& s) {
        return ReportDatedSample(summary, s);
    };
    // Each sample stands for one log interval.
    auto beyond = [&](int count) {
        // Three samples at a 10 minute interval give "3 samples, 30 min".
        return monitor::Printf("%d samples, %d min", count, count * state.timer.interval);
    };
    std::string mean = summary.meanCelsius ? Celsius(*summary.meanCelsius) : "-";
    // The note on what the mean is taken over appears only when there are both a mean and limits.
    if (summary.meanCelsius && summary.limits)
        mean += std::string(", the mean of the ") + monitor::MeanOf(summary);
    Rows rows{{"Samples", std::to_string(summary.Counted())}};
    // The row appears only when some samples may be unwritten memory.
    if (summary.maybeUnwritten > 0)
        rows.push_back({"Left out", monitor::Printf("%d that may be unwritten memory",
                                                    summary.maybeUnwritten)});
    rows.push_back({"Mean", mean});
    rows.push_back({"Minimum", dated(summary.minimum)});
    rows.push_back({"Maximum", dated(summary.maximum)});
    if (summary.limits) {
        rows.push_back({"Above high limit", beyond(summary.limits->above)});
        rows.push_back({"Below low limit", beyond(summary.limits->below)});
    } else {
        rows.push_back({"Above high limit", "no limits in continuous mode"});
        rows.push_back({"Below low limit", "no limits in continuous mode"});
    }
    rows.push_back({"Alarm", state.status.alarm ? "alarm set" : "no alarm"});
    rows.push_back({"Battery", state.status.batteryError ? "battery error" : "OK"});
    return rows;
}

Rows ReportTouchRows(const monitor::TagReading& reading, const monitor::RunSummary& summary) {
    const monitor::TouchIndicators indicators = monitor::TouchIndicatorsFor(reading);
    auto verdict = [](const monitor::TouchIndicator& i, const monitor::SensorVerdict& v) {
        std::string text = Trim(i.stateText);
        // A touched sensor adds its date and extreme capacitance; an untouched one shows only its
        // state text.
        if (i.touched)
            text += " at " + Trim(i.dateText) + monitor::Printf(" (%.3f pF)", v.extremePf);
        return text;
    };
    return {{"X-Sensor", verdict(indicators.x, summary.touched.x)},
            {"Y-Sensor", verdict(indicators.y, summary.touched.y)},
            {"Touch events", std::to_string(summary.touchEvents.size())}};
}

namespace {

// The sample table's pages: a heading, then four blocks of columns, a header row and the
// samples, down to the footer.
constexpr int kTableBlocks = 4;
constexpr int kTableHeaderTop = kMargin + 44;
// (1123 - 48 - 24 - 92 - 12) / 12 = 78 rows per block, so 312 samples per page. The 24 keeps the
// rows off the footer.
constexpr int kTableRowsPerBlock =
    (kPageHeight - kMargin - 24 - kTableHeaderTop - kTableRow) / kTableRow;

int TablePages(std::size_t samples) {
    const std::size_t perPage = std::size_t(kTableRowsPerBlock) * kTableBlocks;
    // Rounds up, so 0 samples give no table pages, 312 give one, and 313 give two.
    return int((samples + perPage - 1) / perPage);
}

// The sample table: four blocks of columns a page, as many pages as it takes.
void DrawSampleTable(cairo_t* cr, const monitor::TagReading& reading,
                     const monitor::RunSummary& summary, int pageCount) {
    const std::vector<monitor::TemperatureSample> samples = monitor::TemperatureSamples(
        reading.image, reading.state, monitor::LoggedTemperatureWords(reading.state));
    // (794 - 96) / 4 = 174 pixels per block.
    const int blockWidth = (kPageWidth - 2 * kMargin) / kTableBlocks;
    TextSetter body(cr, kTableFont);
    TextSetter bold(cr, kTableBold);
    // Columns from the widest texts they take, so that nothing runs into its neighbour.
    constexpr int kGap = 8;
    // Each width is measured from the widest text its column can hold, in the table font.
    const int numberWidth = body.Size("0000").first;
    const int dateWidth = body.Size("00.00.0000 00:00").first;
    const int valueWidth = body.Size("-00.00 *").first;
    std::size_t next = 0;
    // Table pages are numbered from 2, after the summary page. The loop stops once every sample is
    // placed, so no table page is drawn when there are no samples.
    for (int page = 2; next < samples.size(); ++page) {
        // A new Page puts the cursor back at the margin for each page's heading.
        Page top(cr);
        top.Heading("Samples");
        const int tableTop = kTableHeaderTop + kTableRow;
        for (int block = 0; block < kTableBlocks && next < samples.size(); ++block) {
            const int x = kMargin + block * blockWidth;
            // Numbers and temperatures right-aligned, the date between them.
            const int numberRight = x + numberWidth;
            const int dateLeft = numberRight + kGap;
            // The temperature column's right edge sits a date width and a value width past the
            // date's start, so right-aligned values never reach the date.
            const int celsiusRight = dateLeft + dateWidth + kGap + valueWidth;
            const std::string celsius = "\u00b0C";
            bold.Draw("No.", numberRight - bold.Size("No.").first, kTableHeaderTop);
            bold.Draw("Date", dateLeft, kTableHeaderTop);
            bold.Draw(celsius, celsiusRight - bold.Size(celsius).first, kTableHeaderTop);
            for (int r = 0; r < kTableRowsPerBlock && next < samples.size(); ++r, ++next) {
                const monitor::TemperatureSample& s = samples[next];
                const int y = tableTop + r * kTableRow;
                const std::string number = std::to_string(next + 1);
                body.Draw(number, numberRight - body.Size(number).first, y);
                body.Draw(monitor::FormatSampleDate(summary.startDate, s.minute,
                                                    monitor::kSampleDateFormat),
                          dateLeft, y);
                const std::string value =
                    monitor::Printf("%.2f", s.celsius) + (s.maybeUnwritten ? " *" : "");
                body.Draw(value, celsiusRight - body.Size(value).first, y);
            }
        }
        std::string foot = monitor::Printf("Page %d of %d", page, pageCount);
        // The explanation is added only when the summary counts such samples.
        if (summary.maybeUnwritten > 0) foot = "* may be unwritten memory    " + foot;
        body.Draw(foot, kMargin, kPageHeight - kMargin);
        cairo_show_page(cr);
    }
}

}  // namespace

Expected<std::string> RunReportPdf(const monitor::TagReading& reading) {
    const monitor::RunSummary summary = monitor::SummariseRun(reading);
    std::string bytes;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(AppendToString, &bytes, kA4WidthPt, kA4HeightPt);
    // The title is set on the surface before any drawing.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, kRunReportTitle);
    // Dated by the read, not by the clock: the same reading gives the same bytes, live or
    // from the archive.
    const std::time_t readTime = static_cast<std::time_t>(reading.readTime);
    std::tm utc{};
    char created[32] = {};
    // The creation date is set only when the read time converts and formats; otherwise the file
    // has none.
    if (gmtime_r(&readTime, &utc) &&
        std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc) != 0)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, created);
    cairo_t* cr = cairo_create(surface);
    // One scale maps the 96-per-inch layout to points, so every coordinate below is in page
    // pixels.
    cairo_scale(cr, kPointsPerPixel, kPointsPerPixel);
    // Black source for the text; Heading's rule also strokes with it.
    cairo_set_source_rgb(cr, 0, 0, 0);

    // The summary page plus the table pages, so every footer can say "of N".
    const int pageCount = 1 + TablePages(std::size_t(summary.samples));
    Page page(cr);
    page.Text(kTitle, kRunReportTitle, kMargin);
    page.Skip(6);
    page.Table(ReportRunRows(reading, summary), 2, 100);

    page.Heading("Temperature");
    const int graphHeight = 360;
    // The translation puts the graph's origin at the cursor. Restoring undoes it, so the later
    // text is not shifted.
    cairo_save(cr);
    cairo_translate(cr, kMargin, page.Y());
    const Plot graph = TemperaturePlot(reading);
    DrawPlot(cr, graph, FitPlot(graph), kPageWidth - 2 * kMargin, graphHeight);
    cairo_restore(cr);
    // DrawPlot does not move the Page cursor, so the graph's height is skipped here.
    page.Skip(graphHeight);

    page.Heading("Figures");
    // One column: a figure's note never runs into the next figure's label.
    page.Table(ReportFigureRows(reading, summary), 1, 130);
    page.Heading("Touch sensors");
    page.Table(ReportTouchRows(reading, summary), 1, 130);

    TextSetter foot(cr, kBody);
    foot.Draw(monitor::Printf("Page 1 of %d", pageCount) +
                  (pageCount > 1 ? ", the samples from page 2 on" : ""),
              kMargin, kPageHeight - kMargin);
    cairo_show_page(cr);
    DrawSampleTable(cr, reading, summary, pageCount);

    // The context's status is read before it is destroyed. Finishing the surface writes out what
    // remains through the stream callback, so its status is checked after that, and only when the
    // drawing itself succeeded.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // On any failure the partial bytes are dropped and only the cairo status is reported.
    if (status != CAIRO_STATUS_SUCCESS) return DrawingFailure(status);
    return bytes;
}

}  // namespace kest::render
