/*
 * Paints small pictures in memory, without OpenGL: the placeholders and the strip of scroll knob
 * caps. Lines and arcs are rows of overlapping discs, so every stroke of a placeholder ends in
 * Dot. The placeholders are built on the first request and kept, while each call for the strip
 * builds a new one that belongs to the caller.
 */
#include "tracker/vidudaicons.h"

#include <cmath>
#include <vector>

namespace {

constexpr int N = kTilePlaceholderSide;
constexpr uint32_t kBack = 0xFF303030, kInk = 0xFFD0D0D0;

struct Picture {
  std::vector<uint32_t> px = std::vector<uint32_t>(N * N, kBack);
  void Dot(double x, double y, double r) {
    // The box is slightly larger than the disc and is clipped to the picture, so a stroke may run
    // over the edge.
    for (int j = static_cast<int>(y - r); j <= static_cast<int>(y + r) + 1; ++j)
      for (int i = static_cast<int>(x - r); i <= static_cast<int>(x + r) + 1; ++i)
        if (i >= 0 && j >= 0 && i < N && j < N && std::hypot(i - x, j - y) <= r) px[j * N + i] = kInk;
  }
  // A stroke of width 2r along a line.
  void Line(double x0, double y0, double x1, double y1, double r) {
    // At least one step, so a line of no length still gives a dot and never divides by zero; dots
    // lie less than a pixel apart.
    const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0)) + 1;
    for (int s = 0; s <= steps; ++s) Dot(x0 + (x1 - x0) * s / steps, y0 + (y1 - y0) * s / steps, r);
  }
  // Part of a circle, angles in degrees clockwise from the top.
  void Arc(double cx, double cy, double radius, double from, double to, double r) {
    // Two degrees at radius 30 is about one pixel, well under the stroke's width.
    for (double a = from; a <= to; a += 2) {
      const double t = a * M_PI / 180;
      Dot(cx + radius * std::sin(t), cy - radius * std::cos(t), r);
    }
  }
};

Picture Clock() {
  Picture p;
  p.Arc(48, 48, 30, 0, 360, 2.5);
  p.Line(48, 48, 48, 26, 2.5);
  p.Line(48, 48, 64, 56, 2.5);
  return p;
}

Picture Switch() {
  Picture p;
  // From 180 to 360 degrees is the left half of the circle; the next arc is the right half.
  p.Arc(36, 48, 14, 180, 360, 2);
  p.Arc(60, 48, 14, 0, 180, 2);
  p.Line(36, 34, 60, 34, 2);
  p.Line(36, 62, 60, 62, 2);
  p.Dot(36, 48, 9);  // the knob at the off end
  return p;
}

Picture Question() {
  Picture p;
  // Runs from the left over the top to the lower right and ends near (55, 48), where the next
  // stroke starts.
  p.Arc(48, 36, 14, -90, 150, 3);
  p.Line(55, 48, 48, 56, 3);
  p.Line(48, 56, 48, 62, 3);
  p.Dot(48, 74, 4);
  return p;
}

}  // namespace

const uint32_t* TilePlaceholderPixels(int which) {
  static const Picture pictures[3] = {Clock(), Switch(), Question()};
  // A number out of range gets the question mark.
  return pictures[which < 0 || which > 2 ? kTileQuestion : which].px.data();
}

std::vector<unsigned char> TileCapStrip(int knobColour, int hiliteColour) {
  constexpr int kCell = kTileCapCell, w = 2 * kCell, h = kCell;
  constexpr double kRadius = 5.5;  // the knob is 11 pixels wide
  // 14 + 40 bytes of headers, then pixels of 4 bytes, whose rows need no padding: 54 + 48 x 24 x 4
  // = 4662 bytes.
  std::vector<unsigned char> bmp(54 + static_cast<size_t>(w) * h * 4, 0);
  auto put32 = [&bmp](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  bmp[26] = 1;
  bmp[28] = 32;
  const int colours[2] = {knobColour, hiliteColour};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Coverage of the pixel by the disc round the centre of pixel (12, 12),
      // 4 x 4 samples.
      const double cx = x % kCell - (kCell / 2 + 0.5), cy = y - (kCell / 2 + 0.5);
      int inside = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) inside += std::hypot(cx + (i + 0.5) / 4, cy + (j + 0.5) / 4) <= kRadius;
      const int rgb = colours[x / kCell];
      // A positive height in the header means the bottom row comes first.
      unsigned char* p = &bmp[54 + (static_cast<size_t>(h - 1 - y) * w + x) * 4];  // rows bottom up
      p[0] = static_cast<unsigned char>(rgb >> 16);  // blue
      p[1] = static_cast<unsigned char>(rgb >> 8);
      p[2] = static_cast<unsigned char>(rgb);
      // Coverage goes into alpha alone, the colour staying at full strength: 8 of 16 samples give
      // 127.
      p[3] = static_cast<unsigned char>(inside * 255 / 16);
    }
  return bmp;
}
