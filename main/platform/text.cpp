// TextOut and DrawText with Pango. Text is UTF-8; invalid text is never
// handed to Pango.
#include "platform/text.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dc.h"

namespace {

// The shift to the right for each unit of height above the baseline: a point 10 units up moves by
// about 2.5.
constexpr double kSlantTan = 0.2493;  // tan 14 degrees

// Made at the first call and shared from then on, so callers must neither change nor free it.
PangoFontDescription* DefaultFont() {
  // The window system's default text font: 12 points.
  static PangoFontDescription* font = [] {
    PangoFontDescription* d = pango_font_description_from_string("Sans");
    // An absolute size is in device units and is not scaled by the font map's resolution.
    pango_font_description_set_absolute_size(d, 12 * PANGO_SCALE);
    return d;
  }();
  return font;
}

// A layout for measuring and drawing; on a scratch context when there is no
// target (DT_CALCRECT outside drawing passes).
PangoLayout* MakeLayout(cairo_t* cr, MacDC* dc, const char* text, int length) {
  // The caller owns the layout and must unref it. `length` counts bytes, not characters.
  PangoLayout* layout;
  if (cr) {
    layout = pango_cairo_create_layout(cr);
  } else {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    layout = pango_layout_new(context);
    // The layout keeps its own reference to the context, so this one can go.
    g_object_unref(context);
  }
  PangoFontDescription* font = dc->font && dc->font->nsFont ? dc->font->nsFont : DefaultFont();
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, length);
  return layout;
}

// Sizes are the logical extents, spacing included, rather than the ink, and fractions are cut off:
// 10.9 becomes 10.
void MeasureLayout(PangoLayout* layout, int* width, int* height) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  *width = static_cast<int>(std::trunc(logical.width / static_cast<double>(PANGO_SCALE)));
  *height = static_cast<int>(std::trunc(logical.height / static_cast<double>(PANGO_SCALE)));
}

void ShowLayout(cairo_t* cr, MacDC* dc, PangoLayout* layout, double x, double y) {
  cairo_save(cr);
  cairo_move_to(cr, x, y);
  if (dc->font && dc->font->slanted) {
    // The family has no italic face: shear about the baseline.
    double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    cairo_matrix_t shear;
    // Maps x to x + kSlantTan * (y + baseline - Y) for a point at height Y, so points on the
    // baseline stay put, those above lean right and those below lean left.
    cairo_matrix_init(&shear, 1, 0, -kSlantTan, 1, kSlantTan * (y + baseline), 0);
    cairo_transform(cr, &shear);
    // The current point was set under the old matrix, so it is set again to start the text in
    // sheared coordinates.
    cairo_move_to(cr, x, y);
  }
  const MacColor& c = dc->textNSColor;
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  // Tells Pango of the context's present matrix, which the shear may have changed since the layout
  // was made.
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

}  // namespace

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  if (!dc) return FALSE;
  if (!text) return FALSE;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Checked before the target is sought, so invalid text answers FALSE even when there is nowhere
  // to draw, while valid text then answers TRUE.
  if (!g_utf8_validate(text, static_cast<gssize>(n), nullptr)) return FALSE;
  cairo_t* cr = DrawingTarget(dc);
  if (!cr) return TRUE;
  SetStrokeColor(dc->textNSColor);
  PangoLayout* layout = MakeLayout(cr, dc, text, static_cast<int>(n));
  double px = x, py = y;
  if (dc->textAlign & 0x1E) {
    int width, height;
    MeasureLayout(layout, &width, &height);
    // TA_CENTER includes the TA_RIGHT bit, so it is compared whole and tested first. With x 100
    // and width 15, centred text starts at 93 and right-aligned text at 85.
    if ((dc->textAlign & TA_CENTER) == TA_CENTER) {
      px = x - width / 2;
    } else if (dc->textAlign & TA_RIGHT) {
      px = x - width;
    }
    if (dc->textAlign & TA_BOTTOM) py = y - height;
  }
  ShowLayout(cr, dc, layout, px, py);
  g_object_unref(layout);
  // The stroke colour was lent to the text; it goes back to the pen's, or to black without a pen.
  SetStrokeColor(dc->pen ? dc->pen->nsColor : MacColor{0, 0, 0, 1});
  return TRUE;
}

int DrawText(HDC dc, LPCSTR text, int length, RECT* rect, UINT format) {
  if (!dc || !text || !rect) return 0;
  const char* end = length < 0 ? text + std::strlen(text) : text + length;
  // Lines end at each carriage return; line feeds are dropped; the rest after
  // the last carriage return is a line only when it is not empty.
  std::vector<std::string> lines;
  std::string current;
  // A zero byte ends the text even when `length` reaches further. "a\r\nb" gives the lines "a" and
  // "b", "a\r" gives just "a", and "\r" gives one empty line.
  for (const char* p = text; p < end && *p; ++p) {
    if (*p == '\r') {
      lines.push_back(current);
      current.clear();
    } else if (*p != '\n') {
      current += *p;
    }
  }
  if (!current.empty()) lines.push_back(current);
  for (std::string& line : lines) {
    // Each line is checked by itself, so a bad one is replaced and the others still show.
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) line = "((BAD STRING))";
  }

  bool calc = (format & DT_CALCRECT) != 0;
  cairo_t* cr = calc ? nullptr : DrawingTarget(dc);
  if (!calc) SetStrokeColor(dc->textNSColor);
  std::vector<PangoLayout*> layouts;
  std::vector<int> widths;
  int widest = 0, tallest = 0, advance = 0;
  for (const std::string& line : lines) {
    PangoLayout* layout = MakeLayout(cr, dc, line.c_str(), static_cast<int>(line.size()));
    int w, h;
    MeasureLayout(layout, &w, &h);
    // An empty line still has the font's line height.
    if (line.empty()) {
      // A space is measured for the height alone, then the layout is made empty again and the
      // width set to 0.
      pango_layout_set_text(layout, " ", 1);
      int unused;
      MeasureLayout(layout, &unused, &h);
      pango_layout_set_text(layout, "", 0);
      w = 0;
    }
    layouts.push_back(layout);
    widths.push_back(w);
    if (w > widest) widest = w;
    if (h > tallest) tallest = h;
    advance = h;
  }

  if (calc) {
    *rect = RECT{0, 0, widest, tallest};
  } else if (cr) {
    int top = rect->top;
    // DT_BOTTOM wins over DT_VCENTER. The first line is placed by the height of a single line:
    // between 0 and 40 with height 16 it starts at 24 or at 12, and further lines follow below.
    if (format & DT_BOTTOM) {
      top = rect->bottom - tallest;
    } else if (format & DT_VCENTER) {
      top = rect->top + (rect->bottom - rect->top - tallest) / 2;
    }
    for (size_t i = 0; i < layouts.size(); ++i) {
      int x = rect->left;
      if (format & DT_RIGHT) {
        x = rect->right - widths[i];
      } else if (format & DT_CENTER) {
        x = rect->left + (rect->right - rect->left - widths[i]) / 2;
      }
      ShowLayout(cr, dc, layouts[i], x, top);
      top += advance;
    }
  }
  // The layouts are released here whether they were drawn or only measured.
  for (PangoLayout* layout : layouts) g_object_unref(layout);
  if (!calc) SetStrokeColor(dc->pen ? dc->pen->nsColor : MacColor{0, 0, 0, 1});
  // Text without any lines, such as an empty string, answers 0.
  return tallest;
}
