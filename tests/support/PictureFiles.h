// Looking at picture files as a person's tools do: the PDF through poppler's pdftotext,
// pdfinfo, pdffonts and pdftoppm, the SVG through xmllint, the PNG decoded to pixels.
// Shared by the renderer's tests, tmxctl's and the window's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kest::test {

struct ToolRun {
    int status = -1;  // the exit status, -1 when it did not end normally
    std::string output;
};

// Runs a shell command line (its paths quoted by the caller) and collects standard output.
ToolRun RunTool(const std::string& command);

// Single quotes for the shell.
std::string ShellQuoted(const std::string& text);

// The text of the PDF, as pdftotext finds it (empty on failure).
std::string PdfText(const std::string& path);
// "Pages:" of pdfinfo, -1 when it cannot read the file.
int PdfPages(const std::string& path);
// Every font pdffonts lists is embedded (and there is at least one).
bool PdfFontsEmbedded(const std::string& path);
// Page 1 rendered by pdftoppm at `dpi` into `png`; true when it wrote the file.
bool RenderPdfPage(const std::string& path, int dpi, const std::string& png);

// A PNG's pixels, 0x00RRGGBB row by row; width 0 when it cannot be decoded.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};
Pixels DecodePng(const std::string& bytes);

// The curve an SVG of the renderer draws in one stroke colour ("rgb(100%,0%,0%)"), as
// pieces of points in pixels, ordered by their first x. A sub-path that starts where the
// one before it ended continues its piece; a sub-path that ends where it starts is a dot,
// a piece of one point. Empty when no path has that colour.
struct SvgPoint {
    double x = 0.0;
    double y = 0.0;
};
std::vector<std::vector<SvgPoint>> SvgCurvePieces(const std::string& svg,
                                                  const std::string& stroke);

// Pixels near a pure colour (each channel within `tolerance`).
bool Near(std::uint32_t pixel, std::uint32_t colour, int tolerance = 40);

}  // namespace kest::test
