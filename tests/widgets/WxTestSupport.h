// Helpers shared by the tests that draw real controls (waiting is in tests/support/).
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <functional>

namespace kest::test {

// Draws a control with its Render(dc, size) into a fresh image.
template <typename Control>
wxImage Snapshot(Control& control, const wxSize& size) {
    wxBitmap bitmap(size, 24);
    {
        wxMemoryDC dc(bitmap);
        control.Render(dc, size);
    }
    return bitmap.ConvertToImage();
}

struct Rgb {
    int r, g, b;
};
inline Rgb PixelAt(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Counts pixels in the rectangle (clipped to the image) that satisfy the test.
inline int CountPixels(const wxImage& image, wxRect rect, const std::function<bool(Rgb)>& test) {
    rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    int n = 0;
    for (int y = rect.y; y < rect.GetBottom() + 1; ++y)
        for (int x = rect.x; x < rect.GetRight() + 1; ++x)
            if (test(PixelAt(image, x, y))) ++n;
    return n;
}

inline bool IsReddish(Rgb c) { return c.r > 150 && c.g < 100 && c.b < 100; }
inline bool IsGreenish(Rgb c) { return c.g > 150 && c.r < 100 && c.b < 100; }
inline bool IsBluish(Rgb c) { return c.b > 150 && c.r < 100 && c.g < 100; }

}  // namespace kest::test
