// Screen contents for window tests: a client rectangle as the X server
// shows it, read back from the root window after the paint.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <ostream>

#include "platform/geometry.h"
#include "platform/window.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The screen contents of a client rectangle, straight from the root window
// (what the server shows, children and all).
class Shot {
public:
  Shot(HWND hwnd, int width, int height) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    gdk_display_sync(gdk_display_get_default());
    pixbuf_ = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y, width, height);
  }
  ~Shot() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  bool Valid() const { return pixbuf_ != nullptr; }
  Rgb At(int x, int y) const {
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                      x * gdk_pixbuf_get_n_channels(pixbuf_);
    return Rgb{p[0], p[1], p[2]};
  }
  bool Dark(int x, int y) const {
    Rgb c = At(x, y);
    return c.r < 100 && c.g < 100 && c.b < 100;
  }

private:
  GdkPixbuf* pixbuf_ = nullptr;
};

// Pixels of clear colour (not grey) inside the field, away from its edges
// (where the theme draws a focus frame): the selection highlight, where the
// field's own colours are both grey.
inline int ColouredPixels(const Shot& s, int width, int height) {
  constexpr int kMargin = 4;
  int n = 0;
  for (int y = kMargin; y < height - kMargin; ++y) {
    for (int x = kMargin; x < width - kMargin; ++x) {
      Rgb c = s.At(x, y);
      n += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60;
    }
  }
  return n;
}

