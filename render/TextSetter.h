// Text in one pango font on one cairo context, measured and drawn by the same layout so
// that what was measured is what is drawn. Shared by the plot and the report.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace kest::render {

struct FontDeleter {
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
using Font = std::unique_ptr<PangoFontDescription, FontDeleter>;
struct ObjectDeleter {
    void operator()(void* o) const { g_object_unref(o); }
};
using Layout = std::unique_ptr<PangoLayout, ObjectDeleter>;

// Text set in one font on one context: measured and drawn by the same layout, so what
// was measured is what is drawn.
class TextSetter {
public:
    TextSetter(cairo_t* cr, const std::string& font)
        : m_cr(cr),
          m_font(pango_font_description_from_string(font.c_str())),
          m_layout(pango_cairo_create_layout(cr)) {
        pango_layout_set_font_description(m_layout.get(), m_font.get());
    }
    // Width and height in the context's units.
    std::pair<int, int> Size(const std::string& text) {
        pango_layout_set_text(m_layout.get(), text.empty() ? "0" : text.c_str(), -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(m_layout.get(), &w, &h);
        return {w, h};
    }
    // Top left corner of the text at (x, y).
    void Draw(const std::string& text, double x, double y) {
        pango_layout_set_text(m_layout.get(), text.c_str(), -1);
        cairo_move_to(m_cr, x, y);
        pango_cairo_show_layout(m_cr, m_layout.get());
    }
    // Rotated a quarter turn anticlockwise, reading upwards; (x, y) is the bottom left corner
    // of the upright text's box as it ends up on the page.
    void DrawUpwards(const std::string& text, double x, double y) {
        cairo_save(m_cr);
        cairo_translate(m_cr, x, y);
        cairo_rotate(m_cr, -M_PI / 2.0);
        pango_cairo_update_layout(m_cr, m_layout.get());
        Draw(text, 0, 0);
        cairo_restore(m_cr);
        pango_cairo_update_layout(m_cr, m_layout.get());
    }

private:
    cairo_t* m_cr;
    Font m_font;
    Layout m_layout;
};

}  // namespace kest::render
