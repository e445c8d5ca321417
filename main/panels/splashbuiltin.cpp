// The start window's built-in pictures, drawn rather than stored: five
// landscapes at dusk and dawn under a sky of scattered marker dots, and the
// product name as the logo.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "panels/splashimages.h"

namespace {

struct Rgb {
  float r, g, b;
};

// Colours run from the sky to the nearest hill, hills[2]. sunX and sunY are fractions of the width
// and height from the top left; phase shifts the ridges and also enters the hash of the marker
// dots.
struct Scene {
  Rgb skyTop, skyHorizon, sun, hills[3];
  float sunX, sunY, phase;
};

const Scene kScenes[kBuiltInSplashCount] = {
    {{0.10f, 0.16f, 0.36f}, {0.95f, 0.62f, 0.40f}, {1.0f, 0.90f, 0.70f},
     {{0.36f, 0.26f, 0.34f}, {0.22f, 0.16f, 0.24f}, {0.10f, 0.08f, 0.12f}}, 0.70f, 0.55f, 0.3f},
    {{0.20f, 0.42f, 0.72f}, {0.78f, 0.88f, 0.96f}, {1.0f, 1.0f, 0.92f},
     {{0.40f, 0.56f, 0.44f}, {0.24f, 0.40f, 0.30f}, {0.12f, 0.24f, 0.16f}}, 0.25f, 0.30f, 1.7f},
    {{0.05f, 0.05f, 0.14f}, {0.30f, 0.20f, 0.42f}, {0.92f, 0.92f, 1.0f},
     {{0.18f, 0.16f, 0.30f}, {0.10f, 0.10f, 0.20f}, {0.04f, 0.04f, 0.10f}}, 0.82f, 0.22f, 2.9f},
    {{0.36f, 0.22f, 0.30f}, {1.0f, 0.74f, 0.48f}, {1.0f, 0.86f, 0.52f},
     {{0.58f, 0.38f, 0.30f}, {0.40f, 0.24f, 0.20f}, {0.20f, 0.12f, 0.10f}}, 0.45f, 0.62f, 4.1f},
    {{0.12f, 0.30f, 0.40f}, {0.66f, 0.84f, 0.82f}, {1.0f, 0.98f, 0.86f},
     {{0.30f, 0.46f, 0.50f}, {0.18f, 0.30f, 0.34f}, {0.08f, 0.16f, 0.18f}}, 0.58f, 0.40f, 5.3f},
};

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Limits to 0..1 and rounds to nearest: 0.5 becomes 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The ridge of hill layer k at column fraction x, as a fraction of the
// height from the top.
float Ridge(const Scene& s, int k, float x) {
  // Bases of 0.58, 0.69 and 0.80 set each nearer layer lower. The three waves add up to at most
  // 0.107 either way, so the ridges stay between 0.473 and 0.907 of the height.
  const float base = 0.58f + 0.11f * k, p = s.phase + 1.3f * k;
  return base - 0.06f * std::sin(6.1f * x + p) - 0.035f * std::sin(17.0f * x + 2.1f * p) -
         0.012f * std::sin(53.0f * x + 0.7f * p);
}

// A faint field of marker dots in the sky, on a jittered grid.
float Marker(int x, int y, float phase) {
  const int cell = 96, cx = x / cell, cy = y / cell;
  const uint32_t hash = static_cast<uint32_t>(cx * 73856093) ^ static_cast<uint32_t>(cy * 19349663) ^
                        static_cast<uint32_t>(phase * 1000);
  // Only cells whose hash divides by five get a dot; the others stay empty.
  if (hash % 5 != 0) return 0;
  // The centre lies 20 to 75 pixels into its 96-pixel cell, so a dot of radius 3 cannot reach a
  // neighbour and looking at the pixel's own cell is enough. A wider jitter or a bigger dot would
  // be cut at the cell edge.
  const float mx = cx * cell + 20 + (hash >> 8) % 56, my = cy * cell + 20 + (hash >> 16) % 56;
  const float d2 = (x - mx) * (x - mx) + (y - my) * (y - my);
  return d2 < 9 ? 0.35f : 0;
}

}  // namespace

SplashBitmap BuiltInSplash(int i) {
  const Scene& s = kScenes[std::clamp(i, 0, kBuiltInSplashCount - 1)];
  const int w = kBuiltInSplashWidth, h = kBuiltInSplashHeight;
  SplashBitmap b = NewSplashBitmap(w, h, 24);
  // A ridge depends on the column alone, so the three layers are worked out once, in pixels,
  // instead of again for each row.
  std::vector<float> ridges(static_cast<size_t>(3) * w);
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < w; ++x) ridges[k * w + x] = Ridge(s, k, static_cast<float>(x) / w) * h;
  const float sunX = s.sunX * w, sunY = s.sunY * h, sunR = 0.05f * h;
  for (int y = 0; y < h; ++y) {
    // The bitmap's rows run bottom-up: y 0, the top of the picture, goes into the last row.
    uint8_t* row = b.Pixels() + static_cast<size_t>(h - 1 - y) * b.RowBytes();
    // The exponent below 1 brings the horizon colour in early: halfway down, the mix is already at
    // about 0.57.
    const Rgb sky = Mix(s.skyTop, s.skyHorizon, std::pow(static_cast<float>(y) / h, 0.8f));
    for (int x = 0; x < w; ++x) {
      Rgb c = sky;
      const float dx = x - sunX, dy = y - sunY, d = std::sqrt(dx * dx + dy * dy);
      // Inside the radius the sun covers the sky fully. Outside, a glow starts at 0.45 on the rim
      // and falls by a factor of e for each quarter of the height.
      c = Mix(c, s.sun, d < sunR ? 1.0f : 0.45f * std::exp(-(d - sunR) / (0.25f * h)));
      const float m = Marker(x, y, s.phase);
      if (m > 0) c = Mix(c, Rgb{1, 1, 1}, m);
      // Back to front: a nearer layer replaces what is behind it, sun and dots included. Haze
      // mixes the sky's colour into the hills, at up to 0.5 for the farthest layer, 0.25 for the
      // middle one and none for the nearest, and fades towards the bottom.
      for (int k = 0; k < 3; ++k)
        if (y >= ridges[k * w + x]) c = Mix(s.hills[k], sky, 0.25f * (2 - k) * (1.0f - static_cast<float>(y) / h));
      // Pixels are stored blue, green, red.
      row[3 * x] = Byte(c.b);
      row[3 * x + 1] = Byte(c.g);
      row[3 * x + 2] = Byte(c.r);
    }
  }
  return b;
}

SplashBitmap SplashLogo(bool doubleSize) {
  const int scale = doubleSize ? 2 : 1, w = kSplashLogoWidth * scale, h = kSplashLogoHeight * scale;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  // An absolute size is in device units, so the letters keep their pixel size whatever the font
  // map's resolution.
  pango_font_description_set_absolute_size(font, 84.0 * scale * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "Quillmere", -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  const double x = 8.0 * scale, y = (h - th) / 2.0;
  // A soft dark edge keeps the white name readable over any picture.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  // Each copy is 45% black, so overlaps darken: where all three of the single size meet, about 83%
  // of the picture is covered.
  for (int d = 1; d <= 3 * scale; ++d) {
    cairo_move_to(cr, x + d, y + d);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Cairo may hold back drawing; the flush must come before the pixels are read directly.
  cairo_surface_flush(surface);
  // Cairo's rows are top-down and premultiplied: the bitmap's are neither.
  SplashBitmap b = NewSplashBitmap(w, h, 32);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int r = 0; r < h; ++r) {
    const uint8_t* in = data + static_cast<size_t>(r) * stride;
    uint8_t* out = b.Pixels() + static_cast<size_t>(h - 1 - r) * b.RowBytes();
    for (int px = 0; px < w; ++px, in += 4, out += 4) {
      const int a = in[3];
      // Dividing by alpha undoes the premultiplying: a stored 128 at alpha 128 becomes 255. Fully
      // transparent pixels are set to black, which also avoids a division by zero.
      for (int c = 0; c < 3; ++c) out[c] = a ? static_cast<uint8_t>(std::min(255, in[c] * 255 / a)) : 0;
      out[3] = static_cast<uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return b;
}
