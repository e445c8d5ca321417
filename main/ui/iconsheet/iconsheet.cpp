// Build tool: draws the built-in tool icon strip of the OpenGL views with
// Cairo and writes it as a C++ source holding two 32-bit BMP file images,
// the double-resolution strip (64-pixel cells) and the single one (32-pixel
// cells), each drawn at its own size from the same shapes.
//
//   qm_iconsheet OUT.cpp [OUT_2x.bmp OUT_1x.bmp]
//
// Column s holds symbol s, row l its look (normal, hot, checked, disabled).
// Every symbol is a light shape with a dark rim, so it reads over bright and
// dark pictures alike; nothing is drawn on the outer pixels of a cell, so
// filtering never mixes neighbouring icons.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/sheetout.h"
#include "ui/toolicons.h"

namespace {

// Shapes are drawn in cell units (0 to 1, y down). A symbol has a part that
// is filled and a part that is stroked; either may be empty.
using Path = void (*)(cairo_t*);

void Triangle(cairo_t* cr, double x0, double x1) {  // pointing from x0 to x1
  cairo_move_to(cr, x0, 0.26);
  cairo_line_to(cr, x1, 0.5);
  cairo_line_to(cr, x0, 0.74);
  cairo_close_path(cr);
}
void Box(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}
void Segment(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}
void Circle(cairo_t* cr, double x, double y, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
}
void ArrowHead(cairo_t* cr, double x, double y, double dx,
               double dy) {  // tip at (x, y), pointing along (dx, dy)
  const double s = 0.1;
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x - dx * s - dy * s, y - dy * s + dx * s);
  cairo_line_to(cr, x - dx * s + dy * s, y - dy * s - dx * s);
  cairo_close_path(cr);
}

void PlayFill(cairo_t* cr) { Triangle(cr, 0.3, 0.76); }
void PlayBackwardsFill(cairo_t* cr) { Triangle(cr, 0.7, 0.24); }
void StopFill(cairo_t* cr) { Box(cr, 0.28, 0.28, 0.72, 0.72); }
void StepForwardFill(cairo_t* cr) {
  Triangle(cr, 0.24, 0.62);
  Box(cr, 0.64, 0.26, 0.74, 0.74);
}
void StepBackFill(cairo_t* cr) {
  Triangle(cr, 0.76, 0.38);
  Box(cr, 0.26, 0.26, 0.36, 0.74);
}
void Magnifier(cairo_t* cr) {
  Circle(cr, 0.42, 0.42, 0.2);
  Segment(cr, 0.57, 0.57, 0.76, 0.76);
  Segment(cr, 0.32, 0.42, 0.52, 0.42);
}
void ZoomInStroke(cairo_t* cr) {
  Magnifier(cr);
  Segment(cr, 0.42, 0.32, 0.42, 0.52);
}
void ZoomFitStroke(cairo_t* cr) {
  const double a = 0.24, b = 0.76, c = 0.14;
  for (int i = 0; i < 4; ++i) {
    const double x = i & 1 ? b : a, y = i & 2 ? b : a, sx = i & 1 ? -c : c, sy = i & 2 ? -c : c;
    cairo_move_to(cr, x + sx, y);
    cairo_line_to(cr, x, y);
    cairo_line_to(cr, x, y + sy);
  }
}
void PanStroke(cairo_t* cr) {
  Segment(cr, 0.5, 0.28, 0.5, 0.72);
  Segment(cr, 0.28, 0.5, 0.72, 0.5);
}
void PanFill(cairo_t* cr) {
  ArrowHead(cr, 0.5, 0.18, 0, -1);
  ArrowHead(cr, 0.5, 0.82, 0, 1);
  ArrowHead(cr, 0.18, 0.5, -1, 0);
  ArrowHead(cr, 0.82, 0.5, 1, 0);
}
void GammaStroke(cairo_t* cr) {
  Box(cr, 0.24, 0.24, 0.76, 0.76);
  cairo_move_to(cr, 0.24, 0.76);
  cairo_curve_to(cr, 0.3, 0.4, 0.5, 0.28, 0.76, 0.24);
}
void ExposureFill(cairo_t* cr) { Circle(cr, 0.5, 0.5, 0.13); }
void ExposureStroke(cairo_t* cr) {
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4, c = std::cos(a), s = std::sin(a);
    Segment(cr, 0.5 + 0.21 * c, 0.5 + 0.21 * s, 0.5 + 0.3 * c, 0.5 + 0.3 * s);
  }
}
void MaskOpacityFill(cairo_t* cr) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0.5, 0.5, 0.24, M_PI / 2, 3 * M_PI / 2);
  cairo_close_path(cr);
}
void MaskOpacityStroke(cairo_t* cr) { Circle(cr, 0.5, 0.5, 0.24); }
void OrbitStroke(cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, 0.5, 0.5);
  cairo_scale(cr, 1, 0.45);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 0.28, 0.3, 2 * M_PI - 0.5);
  cairo_restore(cr);
}
void OrbitFill(cairo_t* cr) {
  Circle(cr, 0.5, 0.5, 0.07);
  ArrowHead(cr, 0.76, 0.57, 0.2, 1);
}
void LockFill(cairo_t* cr) { Box(cr, 0.3, 0.46, 0.7, 0.76); }
void LockStroke(cairo_t* cr) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0.5, 0.4, 0.12, M_PI, 2 * M_PI);
  cairo_line_to(cr, 0.62, 0.48);
  cairo_move_to(cr, 0.38, 0.48);
  cairo_line_to(cr, 0.38, 0.4);
}
void TrackerStroke(cairo_t* cr) {
  Box(cr, 0.26, 0.26, 0.74, 0.74);
  Segment(cr, 0.5, 0.4, 0.5, 0.6);
  Segment(cr, 0.4, 0.5, 0.6, 0.5);
}
void CrosshairStroke(cairo_t* cr) {
  Circle(cr, 0.5, 0.5, 0.19);
  Segment(cr, 0.5, 0.2, 0.5, 0.4);
  Segment(cr, 0.5, 0.6, 0.5, 0.8);
  Segment(cr, 0.2, 0.5, 0.4, 0.5);
  Segment(cr, 0.6, 0.5, 0.8, 0.5);
}

struct Symbol {
  Path fill, stroke;
};
const Symbol kSymbols[kToolSymbolCount] = {
    {PlayFill, nullptr},
    {PlayBackwardsFill, nullptr},
    {StopFill, nullptr},
    {StepForwardFill, nullptr},
    {StepBackFill, nullptr},
    {nullptr, ZoomInStroke},
    {nullptr, Magnifier},
    {nullptr, ZoomFitStroke},
    {PanFill, PanStroke},
    {nullptr, GammaStroke},
    {ExposureFill, ExposureStroke},
    {MaskOpacityFill, MaskOpacityStroke},
    {OrbitFill, OrbitStroke},
    {LockFill, LockStroke},
    {nullptr, TrackerStroke},
    {nullptr, CrosshairStroke},
};

struct Look {
  double r, g, b, a;
};
const Look kLooks[kToolLookCount] = {
    {0.82, 0.82, 0.82, 1},    // normal
    {1, 1, 1, 1},             // hot
    {1, 0.72, 0.25, 1},       // checked
    {0.55, 0.55, 0.55, 0.5},  // disabled
};

constexpr double kLine = 0.08, kRim = 0.035;

// Drawn as a group laid down at the look's opacity, so that where the rim
// and the shape overlap nothing grows more opaque than the look.
void DrawSymbol(cairo_t* cr, const Symbol& s, const Look& look) {
  cairo_push_group(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The dark rim first, then the shape in the look's colour over it.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.65);
  if (s.fill) {
    s.fill(cr);
    cairo_set_line_width(cr, 2 * kRim);
    cairo_stroke(cr);
  }
  if (s.stroke) {
    s.stroke(cr);
    cairo_set_line_width(cr, kLine + 2 * kRim);
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, look.r, look.g, look.b);
  if (s.fill) {
    s.fill(cr);
    cairo_fill(cr);
  }
  if (s.stroke) {
    s.stroke(cr);
    cairo_set_line_width(cr, kLine);
    cairo_stroke(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, look.a);
}

// The strip at one cell size as straight (not premultiplied) blue, green,
// red, alpha pixels, top row first.
std::vector<unsigned char> DrawStrip(int cell, int* width, int* height) {
  *width = cell * kToolSymbolCount;
  *height = cell * kToolLookCount;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *width, *height);
  cairo_t* cr = cairo_create(surface);
  for (int l = 0; l < kToolLookCount; ++l) {
    for (int s = 0; s < kToolSymbolCount; ++s) {
      cairo_save(cr);
      cairo_rectangle(cr, s * cell + 1, l * cell + 1, cell - 2,
                      cell - 2);  // the outer pixels stay clear
      cairo_clip(cr);
      cairo_translate(cr, s * cell, l * cell);
      cairo_scale(cr, cell, cell);
      DrawSymbol(cr, kSymbols[s], kLooks[l]);
      cairo_restore(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<unsigned char> px(static_cast<size_t>(*width) * *height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      uint32_t argb;
      std::memcpy(&argb, data + static_cast<size_t>(y) * stride + x * 4, 4);
      const unsigned a = argb >> 24;
      unsigned char* p = &px[(static_cast<size_t>(y) * *width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const unsigned v = argb >> (8 * c) & 255;  // blue, green, red
        p[c] = static_cast<unsigned char>(a ? (v * 255 + a / 2) / a : 0);
      }
      p[3] = static_cast<unsigned char>(a);
    }
  }
  cairo_surface_destroy(surface);
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.cpp [OUT_2x.bmp OUT_1x.bmp]\n", argv[0]);
    return 2;
  }
  int w2, h2, w1, h1;
  const std::vector<unsigned char> px2 = DrawStrip(kToolIconCell, &w2, &h2);
  const std::vector<unsigned char> px1 = DrawStrip(kToolIconCell / 2, &w1, &h1);
  const std::vector<unsigned char> bmp2 = BmpFileImage(w2, h2, 32, {}, px2),
                                   bmp1 = BmpFileImage(w1, h1, 32, {}, px1);
  return WriteImagePair("iconsheet", argv[1], "kToolIconStrip2x", bmp2, "kToolIconStrip1x", bmp1,
                        argc == 4 ? argv[2] : nullptr, argc == 4 ? argv[3] : nullptr);
}
