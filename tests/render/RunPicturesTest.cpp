// The run report and the graph files of readings from the simulated tag, looked at with
// the tools a person would use: the PDF's text must be there to search, its fonts
// embedded, its pages render; the PNG shows the curve and the limits where they belong;
// the SVG parses and carries every sample.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>
#include <string>

#include "ReadBackBench.h"
#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TextFormat.h"
#include "render/PlotFiles.h"
#include "render/RunReportPdf.h"
#include "render/SavePictures.h"
#include "render/TemperaturePlot.h"
#include "tests/support/PictureFiles.h"

namespace {

using namespace kest::monitor;
using namespace kest::render;
using kest::test::DecodePng;
using kest::test::Near;
using kest::test::Pixels;

constexpr std::uint32_t kRed = 0xFF0000, kCyan = 0x00FFFF, kMagenta = 0xFF00FF;

// The words in the text in this order, apart by any run of blanks: pdftotext -layout
// keeps the columns of a table apart that way.
bool HasSpaced(const std::string& text, const std::string& words) {
    const std::string literal =
        std::regex_replace(words, std::regex(R"([.*+?^$()\[\]{}|\\])"), R"(\$&)");
    return std::regex_search(text, std::regex(std::regex_replace(literal, std::regex(" "), " +")));
}

class RunPictures : public kest::test::ReadBackBench {
protected:
    void SetUp() override {
        ReadBackBench::SetUp();
        StartBench();
    }

    TagReading Read() {
        ResultOutcome read = ReadTagToPage(results, true, false);
        EXPECT_TRUE(read.reading.has_value()) << read.outcome.text;
        return read.reading ? *read.reading : TagReading{};
    }

    std::string Save(const std::string& name, const std::string& bytes) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A PDF that poppler reads, renders and finds `pages` pages in, with its fonts embedded
    // and its figures as text.
    void ExpectValidReport(const TagReading& reading, int pages) {
        const std::string pdf = Save("run.pdf", RunReportPdf(reading).value_or(""));
        EXPECT_EQ(kest::test::PdfPages(pdf), pages);
        EXPECT_TRUE(kest::test::PdfFontsEmbedded(pdf));
        EXPECT_TRUE(kest::test::RenderPdfPage(pdf, 40, Path("page1.png")));
        const std::string text = kest::test::PdfText(pdf);
        EXPECT_NE(text.find(kRunReportTitle), std::string::npos) << text;
        const RunSummary summary = SummariseRun(reading);
        EXPECT_TRUE(HasSpaced(text, "Samples " + std::to_string(summary.Counted()))) << text;
        // Dated by the read, not by the clock: drawn again later, the same bytes.
        const std::time_t readTime = static_cast<std::time_t>(reading.readTime);
        std::tm utc{};
        char stamp[32] = {};
        ASSERT_NE(gmtime_r(&readTime, &utc), nullptr);
        ASSERT_NE(std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc), 0u);
        const std::string bytes = kest::test::ReadFileBytes(pdf);
        const std::size_t created = bytes.rfind("/CreationDate (");
        ASSERT_NE(created, std::string::npos);
        EXPECT_NE(bytes.substr(created, 40).find(stamp), std::string::npos)
            << stamp << " in " << bytes.substr(created, 40);
    }
};

TEST_F(RunPictures, ReportOfTheLoggedTagHasItsFiguresAsText) {
    Sim("preset logged");
    const TagReading reading = Read();
    const RunSummary summary = SummariseRun(reading);
    ASSERT_EQ(summary.Counted(), 240);
    ASSERT_TRUE(summary.minimum && summary.maximum && summary.startDate);

    // The table of 240 samples needs one page after the report's.
    ExpectValidReport(reading, 2);
    const std::string text = kest::test::PdfText(Path("run.pdf"));
    auto dated = [&](const TemperatureSample& s) {
        return Printf("%.2f", s.celsius) + " \u00b0C at " +
               FormatSampleDate(summary.startDate, s.minute, kSampleDateFormat);
    };
    for (const std::string& wanted :
         {DecodeTagIdentity(reading.image).uidText, "Bench " + ThisBench(),
          "Start date " + FormatSampleDate(summary.startDate, 0, kSampleDateFormat),
          "Minimum " + dated(*summary.minimum), "Maximum " + dated(*summary.maximum),
          std::string("Alarm alarm set"), std::string("X-Sensor Touched at "),
          std::string("Y-Sensor Touched at ")}) {
        EXPECT_TRUE(HasSpaced(text, wanted)) << wanted << "\n" << text;
    }
}

TEST_F(RunPictures, ReportsOfAnEmptyRunAndAnOutbandRunAcrossTheWrapAreValid) {
    {
        SCOPED_TRACE("nothing logged");
        ExtSenseFields flags;
        flags.temperatureOn = flags.xOn = true;
        Start(false, flags, 60, 1, 20);
        Sim("advance 10");  // still in the startup time
        Stop(false);
        const TagReading reading = Read();
        ASSERT_EQ(reading.LoggedCount(), 0);
        ExpectValidReport(reading, 1);  // no table, no second page
    }
    {
        SCOPED_TRACE("outband across the wrap");
        OutbandRunAcrossTheWrap();
        const TagReading reading = Read();
        ASSERT_TRUE(reading.state.status.outband);
        ASSERT_GT(SummariseRun(reading).Counted(), 0);
        ExpectValidReport(reading, 2);
        const std::string text = kest::test::PdfText(Path("run.pdf"));
        EXPECT_TRUE(HasSpaced(text, "Limits high 30.00 \u00b0C, low 10.00 \u00b0C")) << text;
    }
}

// Where a colour lies on a picture: how many pixels, and the fullest row.
struct ColourSpread {
    int pixels = 0;
    int fullestRow = -1;
    int fullestRowPixels = 0;
    int left = 1 << 30, right = -1;
};

ColourSpread Spread(const Pixels& p, std::uint32_t colour) {
    ColourSpread s;
    for (int y = 0; y < p.height; ++y) {
        int row = 0;
        for (int x = 0; x < p.width; ++x) {
            if (!Near(p.At(x, y), colour)) continue;
            ++row;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
        }
        s.pixels += row;
        if (row > s.fullestRowPixels) s.fullestRowPixels = row, s.fullestRow = y;
    }
    return s;
}

TEST_F(RunPictures, PngShowsTheCurveAndInOutbandModeTheLimits) {
    Sim("preset logged");
    const TagReading continuous = Read();
    const Pixels plain = DecodePng(
        PlotPicture(TemperaturePlot(continuous), 1200, 600, PictureFormat::Png).value_or(""));
    ASSERT_EQ(plain.width, 1200);
    ASSERT_EQ(plain.height, 600);
    const ColourSpread curve = Spread(plain, kRed);
    // A curve across the plot area, clear of the axis numbers on the left.
    EXPECT_GT(curve.pixels, 1000);
    EXPECT_GT(curve.left, 30);
    EXPECT_GT(curve.right - curve.left, 1000);
    EXPECT_EQ(Spread(plain, kCyan).pixels, 0);
    EXPECT_EQ(Spread(plain, kMagenta).pixels, 0);

    Sim("preset fresh");
    OutbandRunAcrossTheWrap();
    const Pixels outband =
        DecodePng(PlotPicture(TemperaturePlot(Read()), 640, 480, PictureFormat::Png).value_or(""));
    ASSERT_EQ(outband.width, 640);
    ASSERT_EQ(outband.height, 480);
    const ColourSpread low = Spread(outband, kCyan), high = Spread(outband, kMagenta);
    // Two flat lines across the plot, the high limit above the low one.
    EXPECT_GT(low.fullestRowPixels, 480);
    EXPECT_GT(high.fullestRowPixels, 480);
    EXPECT_LT(high.fullestRow, low.fullestRow);
    EXPECT_GT(Spread(outband, kRed).pixels, 0);
}

TEST_F(RunPictures, SvgParsesAndItsCurveHasOnePointPerSample) {
    Sim("preset logged");
    const TagReading reading = Read();
    const std::string svg =
        PlotPicture(TemperaturePlot(reading), 1200, 600, PictureFormat::Svg).value_or("");
    const std::string path = Save("graph.svg", svg);
    EXPECT_EQ(kest::test::RunTool("xmllint --noout " + kest::test::ShellQuoted(path)).status, 0);

    // The red stroke of width 2 is the sample curve, 4 samples a word in continuous mode:
    // one segment from each sample to the next.
    const std::regex curvePath(
        R"re(<path[^>]*stroke-width:2;[^>]*stroke:rgb\(100%,0%,0%\)[^>]*d="([^"]*)")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, curvePath));
    const std::string d = m[1];
    std::istringstream words(d);
    std::vector<std::pair<double, double>> points;
    for (std::string command; words >> command;) {
        ASSERT_TRUE(command == "M" || command == "L") << command;
        std::pair<double, double> p;
        ASSERT_TRUE(words >> p.first >> p.second);
        if (points.empty() || points.back() != p) points.push_back(p);
    }
    EXPECT_EQ(points.size(), std::size_t(4 * reading.state.status.tempAdrCount));
    for (std::size_t i = 1; i < points.size(); ++i)
        ASSERT_LT(points[i - 1].first, points[i].first) << "point " << i;
}

// The window's two saves through the usual flow: the type by the chosen name, the
// overwrite question, an unwritable file reported and left alone.
TEST_F(RunPictures, SavingTheGraphAndTheReportAsksAndWritesWhole) {
    Sim("preset logged");
    const TagReading reading = Read();
    const Plot plot = TemperaturePlot(reading);
    view.Reset();

    view.chosenFile = Path("graph.svg");
    EXPECT_EQ(SaveGraph(view, plot, kest::test::kFixedNow).kind, Outcome::Completed);
    ASSERT_EQ(view.saveRequests.size(), 1u);
    EXPECT_EQ(view.saveRequests[0].title, "Save Graph");
    EXPECT_EQ(view.saveRequests[0].proposedName, "Graph_20091231_235959.png");
    EXPECT_EQ(kest::test::ReadFileBytes(Path("graph.svg")).rfind("<?xml", 0), 0u);

    view.chosenFile = Path("graph");  // no known extension: PNG
    EXPECT_EQ(SaveGraph(view, plot, kest::test::kFixedNow).kind, Outcome::Completed);
    EXPECT_EQ(DecodePng(kest::test::ReadFileBytes(Path("graph"))).width, kSavedGraphWidth);

    // Taken: asked first; No leaves it, Yes replaces it.
    view.chosenFile = Path("run.pdf");
    Save("run.pdf", "old");
    view.answerYes = false;
    EXPECT_EQ(SaveReportPdf(view, reading, kest::test::kFixedNow).kind, Outcome::Cancelled);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].caption, "Save Report as PDF");
    EXPECT_EQ(view.questions[0].text, "File already exists. Overwrite file:\n" + Path("run.pdf"));
    EXPECT_EQ(kest::test::ReadFileBytes(Path("run.pdf")), "old");
    view.answerYes = true;
    EXPECT_EQ(SaveReportPdf(view, reading, kest::test::kFixedNow).kind, Outcome::Completed);
    EXPECT_EQ(kest::test::PdfPages(Path("run.pdf")), 2);

    // Not writable (a folder that is not there): the error box, nothing left.
    view.chosenFile = Path("no/graph.png");
    EXPECT_EQ(SaveGraph(view, plot, kest::test::kFixedNow).kind, Outcome::Failed);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].Line(), "Save Graph|Could not write file:\n" + Path("no/graph.png"));
}

// Several runs on one graph: the key names each curve, as text a PDF keeps; unnamed curves
// are numbered; without the key there are no names.
TEST(PlotKey, NamesEveryCurveWhenShown) {
    Plot plot;
    plot.curves = {{{{0, 20}, {10, 22}}, {1, 0, 0}, 2, "Run 17.12.2026", {}},
                   {{{0, 18}, {10, 19}}, {0, 0, 1}, 2, "", {}},
                   {{{0, 25}, {10, 24}}, {0, 0.5, 0}, 2, "Run 19.12.2026", {}}};
    plot.style.showKey = true;
    char folder[] = "/tmp/kest-key-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/key.pdf";
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "key shown" : "key hidden");
        plot.style.showKey = shown;
        std::ofstream(path, std::ios::binary)
            << PlotPicture(plot, 600, 400, PictureFormat::Pdf).value_or("");
        const std::string text = kest::test::PdfText(path);
        for (const char* name : {"Run 17.12.2026", "Curve 2", "Run 19.12.2026"})
            EXPECT_EQ(text.find(name) != std::string::npos, shown) << name << "\n" << text;
    }
    std::filesystem::remove_all(folder);
}

// Compared runs end in the same corner: the key leaves it for the corner where it hides the
// fewest points; without being asked it stays where it was put.
TEST(PlotKey, AvoidingCurvesItTakesTheEmptiestCorner) {
    Plot plot;
    // Two falling curves: from the top left to the bottom right, through the middle.
    plot.curves = {{{{0, 30}, {25, 25}, {50, 20}, {75, 15}, {100, 10}}, {1, 0, 0}, 2, "Run 1", {}},
                   {{{0, 29}, {25, 24}, {50, 19}, {75, 14}, {100, 9}}, {0, 0, 1}, 2, "Run 2", {}}};
    plot.style.showKey = true;  // at (100, 100): the bottom right, over both curves' ends
    const int width = 600, height = 400;
    for (const bool avoid : {false, true}) {
        SCOPED_TRACE(avoid ? "avoiding" : "as placed");
        plot.style.keyAvoidsCurves = avoid;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        const PixelRect a = DrawPlot(cr, plot, FitPlot(plot), width, height).area;
        cairo_surface_flush(surface);
        // The key's grey border in one quarter of the plot area.
        auto keyIn = [&](bool right, bool bottom) {
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            int grey = 0;
            for (int y = a.top + (bottom ? a.height / 2 : 2);
                 y < a.top + a.height - (bottom ? 2 : a.height / 2); ++y)
                for (int x = a.left + (right ? a.width / 2 : 2);
                     x < a.left + a.width - (right ? 2 : a.width / 2); ++x) {
                    const std::uint32_t p =
                        *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) &
                        0xFFFFFF;
                    grey += Near(p, 0xA0A0A0, 12) ? 1 : 0;
                }
            return grey > 20;
        };
        EXPECT_EQ(keyIn(true, true), !avoid);  // bottom right: where the curves end
        EXPECT_EQ(keyIn(true, false), avoid);  // top right: no point there
        EXPECT_FALSE(keyIn(false, false));     // top left: where the curves start
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

TEST(PictureFormat, IsTakenFromTheExtensionInAnyCase) {
    const struct {
        const char* path;
        std::optional<PictureFormat> format;
    } cases[] = {{"graph.png", PictureFormat::Png},
                 {"a/b/GRAPH.SVG", PictureFormat::Svg},
                 {"run.Pdf", PictureFormat::Pdf},
                 {"graph.jpg", std::nullopt},
                 {"graph", std::nullopt},
                 {"dir.png/graph", std::nullopt},
                 {"-", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(PictureFormatOf(c.path), c.format) << c.path;
}

}  // namespace
