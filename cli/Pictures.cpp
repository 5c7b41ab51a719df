/*
 * Adds the picture options to a command and turns picture requests into bytes: the run report as a
 * PDF, or the temperature graph as PNG, SVG or PDF. AddPictureOptions or AddPlotOptions binds
 * --pdf, --plot and --plot-size to a PictureOptions. AddPictureRequests then appends one request
 * for each path given. RenderOutputsAndPictures walks the whole request list, sending pictures
 * through PictureBytes and every other output through RenderOutputs. The size parsed from the
 * command line serves both a single graph and ComparedPlotBytes.
 */
#include "cli/Pictures.h"

#include <CLI/CLI.hpp>

#include <regex>

#include "render/RunCurves.h"
#include "cli/Export.h"
#include "render/PlotFiles.h"
#include "render/RunReportPdf.h"
#include "render/TemperaturePlot.h"

namespace kest::cli {

namespace {

// The option names double as request tags, so IsPictureRequest recognises a request by the option
// that made it.
constexpr const char* kPdfOption = "--pdf";
constexpr const char* kPlotOption = "--plot";
// Big enough for a poster, small enough for the drawing library and the memory.
constexpr int kMinSide = 100;
constexpr int kMaxSide = 8000;

std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
    static const std::regex size(R"(([0-9]{1,5})[xX]([0-9]{1,5}))");
    std::smatch m;
    if (!std::regex_match(text, m, size)) return std::nullopt;
    const int w = std::stoi(m[1]), h = std::stoi(m[2]);
    if (w < kMinSide || w > kMaxSide || h < kMinSide || h > kMaxSide) return std::nullopt;
    return std::pair{w, h};
}

// Standard output ("-") has no extension and is drawn as PNG. Any other path was accepted by the
// --plot validator, so its format lookup holds a value.
render::PictureFormat PlotFormat(const std::string& path) {
    return path == "-" ? render::PictureFormat::Png : *render::PictureFormatOf(path);
}

}  // namespace

void AddPictureOptions(CLI::App& command, PictureOptions& options) {
    command.add_option(kPdfOption, options.pdf, "the run report as a one-page PDF");
    AddPlotOptions(command, options);
}

CLI::Option* AddPlotOptions(CLI::App& command, PictureOptions& options) {
    CLI::Option* plot = command.add_option(kPlotOption, options.plot,
                                           "the temperature graph: PNG, SVG or PDF by extension");
    plot->check(CLI::Validator(
        [](std::string& path) -> std::string {
            if (path == "-" || render::PictureFormatOf(path)) return {};
            return "a .png, .svg or .pdf file: " + path;
        },
        "FILE.png|FILE.svg|FILE.pdf"));
    command
        .add_option_function<std::string>(
            "--plot-size",
            [&options](const std::string& text) {
                // The check below runs before this callback and rejects whatever ParseSize
                // refuses, so size holds a value here.
                const auto size = ParseSize(text);
                options.plotWidth = size->first;
                options.plotHeight = size->second;
            },
            "size of the graph in pixels (default 1200x600)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (ParseSize(text)) return {};
                return "WIDTHxHEIGHT, each " + std::to_string(kMinSide) + " to " +
                       std::to_string(kMaxSide) + ": " + text;
            },
            "WxH"));
    return plot;
}

void AddPictureRequests(const PictureOptions& options, std::vector<OutputRequest>& requests) {
    if (!options.pdf.empty()) requests.push_back({kPdfOption, options.pdf});
    if (!options.plot.empty()) requests.push_back({kPlotOption, options.plot});
}

bool IsPictureRequest(const OutputRequest& request) {
    return request.option == kPdfOption || request.option == kPlotOption;
}

Expected<std::string> PictureBytes(const OutputRequest& request, const PictureOptions& options,
                                   const monitor::TagReading& reading) {
    Expected<std::string> bytes =
        request.option == kPdfOption
            ? render::RunReportPdf(reading)
            : render::PlotPicture(render::TemperaturePlot(reading), options.plotWidth,
                                  options.plotHeight, PlotFormat(request.path));
    // The renderer's own error is dropped; the caller learns only which path failed.
    if (!bytes) return Failure("could not draw " + request.path);
    return bytes;
}

Expected<std::string> ComparedPlotBytes(const std::vector<monitor::TagReading>& readings,
                                        const PictureOptions& options) {
    const render::Plot plot = render::ComparePlot(readings);
    Expected<std::string> bytes =
        render::PlotPicture(plot, options.plotWidth, options.plotHeight, PlotFormat(options.plot));
    if (!bytes) return Failure("could not draw " + options.plot);
    return bytes;
}

Expected<std::vector<std::string>> RenderOutputsAndPictures(
    const std::vector<OutputRequest>& requests, const PictureOptions& pictures,
    const monitor::TagReading& reading) {
    std::vector<std::string> bytes;
    // There is one entry per request, in request order, so the bytes line up with the requests
    // OutputSet::Check was given. The first picture that fails ends the loop and discards the
    // bytes already made.
    for (const OutputRequest& request : requests) {
        if (!IsPictureRequest(request)) {
            bytes.push_back(RenderOutputs({request}, reading).front());
            continue;
        }
        Expected<std::string> picture = PictureBytes(request, pictures, reading);
        if (!picture) return Failure(picture.error());
        bytes.push_back(std::move(*picture));
    }
    return bytes;
}

}  // namespace kest::cli
