// A plot as the bytes of a picture file: PNG, SVG or a one-page PDF of the given size,
// drawn by the same renderer as the window's plot.
#pragma once

#include <optional>
#include <string>

#include "render/PlotRenderer.h"

namespace kest::render {

enum class PictureFormat { Png, Svg, Pdf };

// By the name's extension, in any case: ".png", ".svg", ".pdf"; none for anything else.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);

// The plot fitted to its curves on a width x height picture (pixels for PNG, points for
// SVG and PDF). Empty when the drawing library fails (a size it cannot take).
std::string PlotPicture(const Plot& plot, int width, int height, PictureFormat format);

// What cairo writes into a stream, collected as bytes.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length);

}  // namespace kest::render
