// The pictures of a reading as outputs of a subcommand: the run report as PDF and the
// temperature graph as PNG, SVG or PDF. Any subcommand that ends with a reading offers them
// with one call to AddPictureOptions and writes them through its OutputSet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Expected.h"
#include "cli/Outputs.h"
#include "monitor/model/TagReading.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kest::cli {

struct PictureOptions {
    std::string pdf;   // the run report
    std::string plot;  // the graph: PNG, SVG or PDF by the name's extension ("-": PNG)
    int plotWidth = 1200;
    int plotHeight = 600;
};

// "--pdf FILE", "--plot FILE" and "--plot-size WxH" on `command`; a --plot that is not PNG,
// SVG or PDF, or a size out of range, is a usage error.
void AddPictureOptions(CLI::App& command, PictureOptions& options);
// "--plot FILE" and "--plot-size WxH" alone, for a command that draws only the graph.
CLI::Option* AddPlotOptions(CLI::App& command, PictureOptions& options);

// The pictures asked for, in the order of the options, for OutputSet::Check.
void AddPictureRequests(const PictureOptions& options, std::vector<OutputRequest>& requests);

// Whether AddPictureRequests made the request.
bool IsPictureRequest(const OutputRequest& request);
// The bytes of a request AddPictureRequests made; fails with "could not draw <path>".
Expected<std::string> PictureBytes(const OutputRequest& request, const PictureOptions& options,
                                   const monitor::TagReading& reading);

// The graph of several reads as the archive window compares them: the samples of each in
// its own colour, a legend of UID and start date, in the size and format --plot gives one
// read's graph. Fails with "could not draw <--plot's path>".
Expected<std::string> ComparedPlotBytes(const std::vector<monitor::TagReading>& readings,
                                        const PictureOptions& options);

// The bytes of every output asked for, pictures or not (RenderOutputs for the others), in
// the order asked. Fails with "could not draw <path>" when a picture could not be drawn.
Expected<std::vector<std::string>> RenderOutputsAndPictures(
    const std::vector<OutputRequest>& requests, const PictureOptions& pictures,
    const monitor::TagReading& reading);

}  // namespace kest::cli
