/*
 * Chooses a picture format from a file name and draws a plot into PNG, SVG or PDF bytes with
 * cairo. The vector surfaces stream their output through AppendToString into one string as cairo
 * produces it. The PNG image surface is drawn first and then encoded into that string. Any cairo
 * failure becomes "could not draw: " followed by cairo's reason, and a successful SVG with a shown
 * title gets a title element inserted.
 */
#include "render/PlotFiles.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>

namespace kest::render {

std::optional<PictureFormat> PictureFormatOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // A dot counts only in the last path part: "run.2/plot" and "plot" give none, and "plot."
    // gives an empty extension, which is also none.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "png") return PictureFormat::Png;
    if (ext == "svg") return PictureFormat::Svg;
    if (ext == "pdf") return PictureFormat::Pdf;
    return std::nullopt;
}

namespace {

// Escapes only &, < and >, enough for text inside an element.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// cairo draws text as glyph outlines; the title also goes in as text, for a reader of the
// file (and a search) to find.
void AddSvgTitle(std::string& svg, const std::string& title) {
    // Inserts right after the first '>' that follows "<svg"; without that tag or its '>', the text
    // is left as it is.
    const std::size_t root = svg.find("<svg");
    const std::size_t end = root == std::string::npos ? root : svg.find('>', root);
    if (end == std::string::npos) return;
    svg.insert(end + 1, "\n<title>" + XmlEscaped(title) + "</title>");
}

}  // namespace

// closure must be the std::string given with the surface; every write is reported as a success.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

Unexpected<std::string> DrawingFailure(cairo_status_t status) {
    return Failure(std::string("could not draw: ") + cairo_status_to_string(status));
}

Expected<std::string> PlotPicture(const Plot& plot, int width, int height, PictureFormat format) {
    std::string bytes;
    cairo_surface_t* surface = nullptr;
    switch (format) {
        case PictureFormat::Png:
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            break;
        case PictureFormat::Svg:
            surface = cairo_svg_surface_create_for_stream(AppendToString, &bytes, width, height);
            // Pixels, as the PNG: the same size in the same unit.
            cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
            break;
        case PictureFormat::Pdf:
            surface = cairo_pdf_surface_create_for_stream(AppendToString, &bytes, width, height);
            break;
    }
    cairo_t* cr = cairo_create(surface);
    DrawPlot(cr, plot, FitPlot(plot), width, height);
    cairo_show_page(cr);
    // The status is read before the context is destroyed, and a drawing error skips the PNG
    // encoding.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (format == PictureFormat::Png) {
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_write_to_png_stream(surface, AppendToString, &bytes);
    } else {
        cairo_surface_finish(surface);  // the vector surfaces write their last bytes here
    }
    // A surface error, such as one from finishing, is checked only when nothing failed before, so
    // the first reason is kept.
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return DrawingFailure(status);
    if (format == PictureFormat::Svg && plot.style.showTitle && !plot.style.title.empty())
        AddSvgTitle(bytes, plot.style.title);
    return bytes;
}

}  // namespace kest::render
