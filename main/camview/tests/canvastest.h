// A Cairo image that is the current graphics context while it lives, with
// a device context on it: the software painter's target in the tests.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "platform/dc.h"

class Canvas {
 public:
  explicit Canvas(int w = 100, int h = 100) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    PushGraphicsContext(cr_);
    dc_ = GetDC(nullptr);
  }
  ~Canvas() {
    ReleaseDC(nullptr, dc_);
    PopGraphicsContext();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  // Premultiplied 0xAARRGGBB.
  uint32_t At(int x, int y) {
    cairo_surface_flush(surface_);
    const uint8_t* row = cairo_image_surface_get_data(surface_) +
                         static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  HDC dc_;
};
