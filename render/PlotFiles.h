// A plot as the bytes of a picture file: PNG, SVG or a one-page PDF of the given size,
// drawn by the same renderer as the window's plot.
#pragma once

#include <optional>
#include <string>

#include "base/Expected.h"
#include "render/PlotRenderer.h"

namespace kest::render {

enum class PictureFormat { Png, Svg, Pdf };

// By the name's extension, in any case: ".png", ".svg", ".pdf"; none for anything else.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);

// The plot fitted to its curves on a width x height picture (pixels for PNG, points for
// SVG and PDF). Fails with the drawing library's reason (a size it cannot take).
Expected<std::string> PlotPicture(const Plot& plot, int width, int height, PictureFormat format);

// The drawing library's reason for a failed drawing.
Unexpected<std::string> DrawingFailure(cairo_status_t status);

// What cairo writes into a stream, collected as bytes.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length);

}  // namespace kest::render
