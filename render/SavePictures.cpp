/*
 * Saves the graph and the run report through monitor::SaveChosenFile. Each call gives a request
 * with a caption, a start folder, a name stamped from `now` and a file-type filter, plus a
 * callback that draws the bytes for the chosen path. A failed drawing becomes an empty result, so
 * nothing partial is written.
 */
#include "render/SavePictures.h"

#include <utility>

#include "monitor/SaveFile.h"
#include "monitor/model/TextFormat.h"
#include "render/PlotFiles.h"
#include "render/RunReportPdf.h"

namespace kest::render {

namespace {

// Drawn bytes, or nothing when the drawing failed: reported as a file not written.
std::optional<std::string> Drawn(Expected<std::string> bytes) {
    // The failure's reason is dropped here; only the fact that nothing was drawn reaches the
    // caller.
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

monitor::Outcome SaveGraph(monitor::MonitorView& view, const Plot& plot, std::int64_t now) {
    const monitor::FileRequest request{kSaveGraphCaption, ".",
                                       monitor::FormatLocalTime(now, "Graph_%Y%m%d_%H%M%S.png"),
                                       "PNG image (*.png)|*.png|SVG drawing (*.svg)|*.svg"};
    return monitor::SaveChosenFile(
        view, request, monitor::OverwriteQuestion::ForAnyExistingPath,
        [&](const std::string& path, bool) {
            // Any extension other than SVG, including none or an unknown one, falls back to PNG,
            // so a typed name like "x.jpg" still gets PNG bytes.
            const PictureFormat format = PictureFormatOf(path) == PictureFormat::Svg
                                             ? PictureFormat::Svg
                                             : PictureFormat::Png;
            return Drawn(PlotPicture(plot, kSavedGraphWidth, kSavedGraphHeight, format));
        });
}

monitor::Outcome SaveReportPdf(monitor::MonitorView& view, const monitor::TagReading& reading,
                               std::int64_t now) {
    const monitor::FileRequest request{kSaveReportPdfCaption, ".",
                                       monitor::FormatLocalTime(now, "RunReport_%Y%m%d_%H%M%S.pdf"),
                                       "PDF document (*.pdf)|*.pdf"};
    // The chosen path and its flag are ignored: the PDF bytes are the same whatever name is
    // picked.
    return monitor::SaveChosenFile(
        view, request, monitor::OverwriteQuestion::ForAnyExistingPath,
        [&](const std::string&, bool) { return Drawn(RunReportPdf(reading)); });
}

}  // namespace kest::render
