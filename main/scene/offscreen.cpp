#include "scene/offscreen.h"

#include "platform/dc.h"
#include "platform/geometry.h"

void OffscreenDC::Begin(HWND hwnd) {
  window = hwnd;
  RECT r;
  GetClientRect(hwnd, &r);
  width = r.right - r.left;
  height = r.bottom - r.top;
  HDC windowDC = GetDC(hwnd);
  dc = CreateCompatibleDC(windowDC);
  bitmap = CreateCompatibleBitmap(windowDC, width, height);
  // An empty client area has no bitmap (the layer refuses a 0 x 0 one);
  // SelectObject of none changes nothing and End still cleans up.
  previous = SelectObject(dc, bitmap);
  ReleaseDC(hwnd, windowDC);
}

void OffscreenDC::End() {
  if (dc && previous) SelectObject(dc, previous);
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
  dc = nullptr;
  bitmap = nullptr;
  previous = nullptr;
}
