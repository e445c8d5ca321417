// GDI drawing primitives on Cairo.
#include "platform/draw.h"

#include <cairo.h>
#include <glib.h>

#include <cmath>

#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/gdi.h"

namespace {

void SetSource(cairo_t* cr, const MacColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// A missing pen and widths of 0 or 1 all give a one-pixel line.
double LineWidth(const MacDC* dc) { return dc->pen && dc->pen->width > 1 ? dc->pen->width : 1.0; }

// A null pen strokes nothing: shapes drawn with it are only filled.
bool NullPen(const MacDC* dc) { return dc->pen && dc->pen->penStyle == PS_NULL; }

void Stroke(cairo_t* cr, MacDC* dc) {
  if (NullPen(dc)) {
    // Callers arrive here with their path still set after cairo_fill_preserve, and cairo_restore
    // does not bring back an earlier path. Left in place, it would join the rectangle DrawPicture
    // clips to.
    cairo_new_path(cr);
    return;
  }
  SetSource(cr, StrokeColor());
  cairo_set_line_width(cr, LineWidth(dc));
  cairo_stroke(cr);
}

// Draws `source` (a top-row-first picture) from its rectangle into the
// destination rectangle, scaled, source over, at the given opacity.
void DrawPicture(cairo_t* cr, cairo_surface_t* source, double x, double y, double width,
                 double height, double xs, double ys, double ws, double hs, double alpha) {
  // Besides skipping empty rectangles, this keeps the divisions below from zero and the scale
  // invertible; a zero scale would put the Cairo context into a lasting error state.
  if (ws <= 0 || hs <= 0 || width <= 0 || height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  // Source point (xs, ys) lands on (x, y). With xs 10, ws 20, x 100 and width 40 the scale is 2,
  // so source column 10 falls at 100 and column 30 at 140.
  cairo_translate(cr, x, y);
  cairo_scale(cr, width / ws, height / hs);
  cairo_set_source_surface(cr, source, -xs, -ys);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = POINT{dc->posX, dc->posY};
  dc->posX = x;
  dc->posY = y;
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  if (cairo_t* cr = DrawingTarget(dc)) {
    cairo_save(cr);
    cairo_new_path(cr);
    if (dc->posX == x && dc->posY == y && !NullPen(dc)) {
      // Cairo leaves a degenerate segment with square caps undrawn; a
      // zero-length stroke leaves a square dot of the pen's width, on
      // whole pixels.
      const double w = LineWidth(dc);
      // Width 1 at x 5 gives floor(5.0) = 5, just that pixel; width 3 gives floor(4.0) = 4, pixels
      // 4 to 6.
      const double left = std::floor(x + 0.5 - w / 2), top = std::floor(y + 0.5 - w / 2);
      cairo_rectangle(cr, left, top, w, w);
      SetSource(cr, StrokeColor());
      cairo_fill(cr);
    } else if (dc->posX != x || dc->posY != y) {
      // Half a pixel in, a one-pixel line fills whole pixels instead of smearing over two rows.
      // From 2 to 5 it runs 2.5 to 5.5, and the square caps stretch it to 2 to 6, so pixels 2 to 5
      // are covered.
      cairo_move_to(cr, dc->posX + 0.5, dc->posY + 0.5);
      cairo_line_to(cr, x + 0.5, y + 0.5);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      Stroke(cr, dc);
    }
    cairo_restore(cr);
  }
  // The position moves on even when there is no target to draw to, so a chain of calls stays
  // connected.
  dc->posX = x;
  dc->posY = y;
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count <= 0) return FALSE;
  cairo_t* cr = DrawingTarget(dc);
  if (!cr) return TRUE;
  cairo_save(cr);
  cairo_new_path(cr);
  // With the path empty, the first cairo_line_to acts as a move, so the first point needs no case
  // of its own.
  for (int i = 0; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  // Filled as a closed shape, stroked open: the closing edge is not drawn.
  SetSource(cr, dc->brush->nsColor);
  cairo_fill_preserve(cr);
  Stroke(cr, dc);
  cairo_restore(cr);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !brush || !rect) return 0;
  auto* b = static_cast<MacBrush*>(brush);
  // Has to come before the fill, whose SOURCE operator would overwrite the pixels; the call still
  // counts as a success.
  if (b->color.alpha == 0) return 1;
  if (cairo_t* cr = DrawingTarget(dc)) {
    cairo_save(cr);
    cairo_new_path(cr);
    // Right and bottom are exclusive: left 2 and right 5 cover columns 2, 3 and 4.
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    // Replaces the pixels, alpha included (a clear brush clears them).
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSource(cr, b->nsColor);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return 1;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return FALSE;
  cairo_t* cr = DrawingTarget(dc);
  if (!cr) return TRUE;
  double w = right - left, h = bottom - top;
  cairo_save(cr);
  cairo_new_path(cr);
  // An empty or reversed box adds no path, so the fill and stroke below draw nothing.
  if (w > 0 && h > 0) {
    cairo_save(cr);
    cairo_translate(cr, left + w / 2, top + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
    // Undoes the scale before stroking while the path keeps its shape; otherwise the pen would be
    // stretched too, 50 times across for a box 100 wide.
    cairo_restore(cr);
  }
  if (dc->brush->color.alpha != 0) {
    SetSource(cr, dc->brush->nsColor);
    cairo_fill_preserve(cr);
  }
  Stroke(cr, dc);
  cairo_restore(cr);
  return TRUE;
}

BOOL ExtTextOut(HDC dc, int, int, UINT, const RECT* rect, LPCSTR, UINT, const int*) {
  if (!dc) return FALSE;
  cairo_t* cr = rect ? DrawingTarget(dc) : nullptr;
  if (cr) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSource(cr, dc->bkColor);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource,
            DWORD) {
  if (!dest || !source || !source->bitmap || source->bitmap->stock) return FALSE;
  cairo_t* cr = DrawingTarget(dest);
  // Looked up even without a target, so a bitmap that yields no picture answers FALSE either way.
  cairo_surface_t* picture = BitmapSurfaceForTarget(source->bitmap, cr);
  if (!picture) return FALSE;
  if (cr) DrawPicture(cr, picture, x, y, width, height, xSource, ySource, width, height, 1.0);
  return TRUE;
}

int SetStretchBltMode(HDC, int) { return 0; }

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int xSource,
                int ySource, int widthSource, int heightSource, BLENDFUNCTION blend) {
  if (!dest || !source || !source->bitmap || !source->bitmap->header || source->bitmap->stock) {
    return FALSE;
  }
  cairo_t* cr = DrawingTarget(dest);
  cairo_surface_t* picture = BitmapSurfaceForTarget(source->bitmap, cr);
  if (!picture) return FALSE;
  if (cr) {
    // The constant alpha maps 255 to fully opaque and 51 to 0.2.
    DrawPicture(cr, picture, x, y, width, height, xSource, ySource, widthSource, heightSource,
                blend.SourceConstantAlpha / 255.0);
  }
  return TRUE;
}

BOOL ImageList_Draw(void*, int, HDC, int, int, UINT) {
  MessageBox(nullptr, "ImageList_Draw", "Unsupported", MB_ICONEXCLAMATION);
  return FALSE;
}
