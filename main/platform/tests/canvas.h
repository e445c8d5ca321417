// Test support: a memory device context with a w x h bitmap cleared to
// transparent, its pixels read back.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/dc.h"
#include "platform/gdi.h"

struct Canvas {
  Canvas(int w, int h) : width(w), height(h) {
    screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    std::memset(BitmapPixels(static_cast<MacBitmap*>(bitmap)), 0, static_cast<size_t>(w) * h * 4);
    previous = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // RGBA of the pixel at (x, y), y from the top.
  const uint8_t* At(int x, int y) {
    uint8_t* p = BitmapPixels(static_cast<MacBitmap*>(bitmap));
    return p + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
  }
  // The same as a GDI colour, 0x00BBGGRR.
  COLORREF ColourAt(int x, int y) {
    const uint8_t* p = At(x, y);
    return static_cast<COLORREF>(p[2]) << 16 | p[1] << 8 | p[0];
  }
  int width, height;
  HDC screen, dc;
  HGDIOBJ bitmap, previous;
};
