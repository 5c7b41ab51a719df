/*
 * Helpers for tests that inspect output files. The PDF helpers build a shell command with
 * ShellQuoted paths, run it through RunTool and parse the poppler tool's text output. DecodePng
 * reads a PNG from an in-memory string through cairo into 0x00RRGGBB pixels, which Near compares
 * channel by channel. SvgCurvePieces reads the path elements of an SVG drawn in one stroke colour
 * into polylines.
 */
#include "tests/support/PictureFiles.h"

#include <cairo.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

namespace kest::test {

ToolRun RunTool(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // status stays -1 when pclose fails or the shell ended by a signal.
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each quote ends the quoted text, adds an escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string PdfText(const std::string& path) {
    const ToolRun run = RunTool("pdftotext -layout " + ShellQuoted(path) + " - 2>/dev/null");
    return run.status == 0 ? run.output : std::string();
}

int PdfPages(const std::string& path) {
    const ToolRun run = RunTool("pdfinfo " + ShellQuoted(path) + " 2>/dev/null");
    if (run.status != 0) return -1;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
    return -1;
}

bool PdfFontsEmbedded(const std::string& path) {
    // name, type, encoding, then the columns "emb sub uni object ID".
    const ToolRun run = RunTool("pdffonts " + ShellQuoted(path) + " 2>/dev/null");
    if (run.status != 0) return false;
    std::istringstream lines(run.output);
    std::string line;
    int fonts = 0;
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i < 2 || line.empty()) continue;  // the heading and its underline
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // From the end: object ID (two words), uni, sub, emb.
        if (w.size() < 5 || w[w.size() - 5] != "yes") return false;
        ++fonts;
    }
    // A PDF with no fonts listed gives false.
    return fonts > 0;
}

bool RenderPdfPage(const std::string& path, int dpi, const std::string& png) {
    // pdftoppm adds ".png" to the root it is given.
    std::string root = png;
    // "out.png" becomes the root "out", from which pdftoppm writes "out.png".
    if (root.size() > 4 && root.compare(root.size() - 4, 4, ".png") == 0)
        root.resize(root.size() - 4);
    const std::string command = "pdftoppm -png -singlefile -f 1 -l 1 -r " + std::to_string(dpi) +
                                " " + ShellQuoted(path) + " " + ShellQuoted(root) + " 2>/dev/null";
    // test -s succeeds only when the file exists and is not empty.
    return RunTool(command).status == 0 && RunTool("test -s " + ShellQuoted(png)).status == 0;
}

namespace {
// Cursor over the PNG bytes for cairo's stream callback.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
};
cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // Fails instead of filling part of the buffer when fewer than length bytes remain.
    if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

Pixels DecodePng(const std::string& bytes) {
    Pixels pixels;
    Reader reader{bytes};
    // cairo reports a failed decode through the surface's status, and the surface is destroyed
    // either way.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadBytes, &reader);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        pixels.width = cairo_image_surface_get_width(surface);
        pixels.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are addressed through the stride, which may be larger than four bytes per pixel.
        pixels.rgb.reserve(std::size_t(pixels.width) * pixels.height);
        for (int y = 0; y < pixels.height; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
            // cairo's 32-bit pixels keep red in bits 16 to 23; the mask drops the top byte
            // (alpha).
            for (int x = 0; x < pixels.width; ++x) pixels.rgb.push_back(row[x] & 0xFFFFFFu);
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

bool Near(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    for (int shift : {16, 8, 0}) {
        // Pixel 0xF01010 against 0xFF0000 at tolerance 40 differs by 15, 16 and 16: near.
        const int a = int((pixel >> shift) & 0xFF), b = int((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

std::vector<std::vector<SvgPoint>> SvgCurvePieces(const std::string& svg,
                                                  const std::string& stroke) {
    auto same = [](const SvgPoint& a, const SvgPoint& b) {
        return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6;
    };
    std::vector<std::vector<SvgPoint>> pieces;
    // The match ends at the d attribute, so a stroke given after d is not seen below.
    const std::regex path(R"re(<path[^>]*d="([^"]*)")re");
    for (std::sregex_iterator m(svg.begin(), svg.end(), path), end; m != end; ++m) {
        const std::string element = m->str();
        // The colour is accepted as a style property or as a stroke attribute.
        if (element.find("stroke:" + stroke + ";") == std::string::npos &&
            element.find("stroke=\"" + stroke + "\"") == std::string::npos)
            continue;
        std::istringstream words((*m)[1].str());
        std::vector<std::vector<SvgPoint>> subPaths;
        for (std::string command; words >> command;) {
            SvgPoint p;
            // Any command other than M or L, or a coordinate that does not read, makes the whole
            // result empty.
            if ((command != "M" && command != "L") || !(words >> p.x >> p.y)) return {};
            if (command == "M") subPaths.emplace_back();
            // An L before any M also empties the result.
            if (subPaths.empty()) return {};
            // Repeated points are dropped, so M 5 5 L 5 5 becomes a dot of one point.
            if (subPaths.back().empty() || !same(subPaths.back().back(), p))
                subPaths.back().push_back(p);
        }
        for (std::size_t i = 0; i < subPaths.size(); ++i) {
            const std::vector<SvgPoint>& sub = subPaths[i];
            // Only sub-paths of the same element join: M 0 0 L 1 1 M 1 1 L 2 2 gives one piece
            // (0,0),(1,1),(2,2); a dot never joins or is joined.
            const bool continues = i > 0 && !pieces.empty() && sub.size() > 1 &&
                                   pieces.back().size() > 1 && same(pieces.back().back(), sub[0]);
            if (continues)
                pieces.back().insert(pieces.back().end(), sub.begin() + 1, sub.end());
            else
                pieces.push_back(sub);
        }
    }
    // Stable, so pieces starting at the same x keep the order they had in the SVG.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const auto& a, const auto& b) { return a.front().x < b.front().x; });
    return pieces;
}

}  // namespace kest::test
