/*
 * Draws a strip of square icon cells into a 32-bit bitmap from simple shapes. PaintIconStrip
 * visits each pixel, asks InIconShape about every shape of its cell and colours it by the last one
 * that covers it. Pixels are either fully covered or fully clear, without smoothed edges. The
 * strip is painted once; later calls return it as it is.
 */
#include "ui/panels/iconpaint.h"

#include <cmath>
#include <cstdlib>

#include "ui/buttimage.h"

namespace {

constexpr double kStroke = 1.0;  // half the width of a stroke

// Distance from p to the segment a-b.
double ToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // A segment of length 0 counts as a point, which avoids dividing by zero.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

bool InIconShape(const IconShape& s, int x, int y) {
  // Tests the pixel's centre, so pixel 3 is tested at 3.5.
  const double px = x + 0.5, py = y + 0.5;
  if (px < s.x0 || px > s.x1 || py < s.y0 || py > s.y1) return false;
  const double midX = (s.x0 + s.x1) / 2.0, midY = (s.y0 + s.y1) / 2.0;
  const double halfW = (s.x1 - s.x0) / 2.0, halfH = (s.y1 - s.y0) / 2.0;
  switch (s.kind) {
    // Full height at x0, narrowing to a point at x1: with x from 2 to 10 and half height 4, the
    // limit at 8.5 is 0.75.
    case '>': return std::fabs(py - midY) <= halfH * (s.x1 - px) / (s.x1 - s.x0);
    case '<': return std::fabs(py - midY) <= halfH * (px - s.x0) / (s.x1 - s.x0);
    case '^': return std::fabs(px - midX) <= halfW * (py - s.y0) / (s.y1 - s.y0);
    case 'v': return std::fabs(px - midX) <= halfW * (s.y1 - py) / (s.y1 - s.y0);
    case 'x':
      return ToSegment(px, py, s.x0, s.y0, s.x1, s.y1) <= kStroke || ToSegment(px, py, s.x0, s.y1, s.x1, s.y0) <= kStroke;
    case '+': return std::fabs(px - midX) <= kStroke || std::fabs(py - midY) <= kStroke;
    case '-': return std::fabs(py - midY) <= kStroke;
    case 'O': return std::hypot(px - midX, py - midY) <= (halfW < halfH ? halfW : halfH);
    case 'o': {
      // The radius is reduced by half a stroke so that the ring's outer edge stays inside the box.
      const double r = (halfW < halfH ? halfW : halfH) - kStroke;
      return std::fabs(std::hypot(px - midX, py - midY) - r) <= kStroke;
    }
    case 's': return px - s.x0 <= 2 * kStroke || s.x1 - px <= 2 * kStroke || py - s.y0 <= 2 * kStroke || s.y1 - py <= 2 * kStroke;
    default: return true;  // '|'
  }
}

ButtBitmap* PaintIconStrip(ButtBitmap* strip, const IconCell* cells, int count, uint8_t grey) {
  // Different cells or another grey have no effect once pixels exist.
  if (strip->pixels) return strip;
  const int width = count * kIconCell;
  auto* px = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * kIconCell, 4));
  if (!px) return nullptr;
  for (int y = 0; y < kIconCell; ++y)
    for (int x = 0; x < width; ++x) {
      const IconCell& c = cells[x / kIconCell];
      const IconShape* top = nullptr;
      for (int i = 0; i < c.count; ++i)
        if (InIconShape(c.shapes[i], x % kIconCell, y)) top = &c.shapes[i];
      uint8_t* p = px + 4 * ((kIconCell - 1 - y) * width + x);  // bottom row first
      p[0] = p[1] = p[2] = grey;
      if (top && top->rgb) {
        // Colour is scaled by the grey level: 200 at grey 128 gives 100. Colour 0 keeps the plain
        // grey.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(((top->rgb >> (16 - 8 * k)) & 0xFF) * grey / 255);
      }
      p[3] = top ? 255 : 0;
    }
  strip->header.biWidth = width;
  strip->header.biHeight = kIconCell;
  strip->header.biBitCount = 32;
  strip->pixels = px;
  strip->byteLength = width * kIconCell * 4;
  return strip;
}
