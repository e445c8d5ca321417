#include "graph/editor/greditpix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

enum Shape {
  kTriRight,
  kTriDown,
  kDisc,
  kRing,
  kHalf,
  kSquare,
  kFrame,
  kLockShut,
  kLockOpen,
  kZoomBar,
  kPanCross
};

struct Icon {
  Shape shape;
  uint32_t rgb;  // 0xRRGGBB
};

const Icon kIcons[22] = {
    {kTriRight, 0xC8C8C8}, {kTriDown, 0xC8C8C8},  {kDisc, 0xF0F0F0},     {kRing, 0xF0F0F0},
    {kDisc, 0x40D040},     {kRing, 0x40D040},     {kSquare, 0xE0E0E0},   {kFrame, 0xE0E0E0},
    {kLockShut, 0xE0C040}, {kLockOpen, 0xA0A0A0}, {kHalf, 0xF0F0F0},     {kDisc, 0xF09030},
    {kRing, 0xF09030},     {kDisc, 0x40C8F0},     {kHalf, 0x40C8F0},     {kRing, 0x40C8F0},
    {kZoomBar, 0xE0E0E0},  {kZoomBar, 0xFFE040},  {kPanCross, 0xE0E0E0}, {kPanCross, 0xFFE040},
    {kZoomBar, 0x707070},  {kPanCross, 0x707070},
};

// Whether the point (cell pixels from the cell's centre, y downwards)
// lies in the shape.
bool Inside(Shape s, double x, double y) {
  const double r = std::hypot(x, y), ax = std::fabs(x), ay = std::fabs(y);
  switch (s) {
    case kTriRight:
      return x >= -6 && x <= 8 && ay <= (8 - x) * 0.6;
    case kTriDown:
      return y >= -6 && y <= 8 && ax <= (8 - y) * 0.6;
    case kDisc:
      return r <= 9;
    case kRing:
      return r <= 9 && r >= 6.5;
    case kHalf:
      return (r <= 9 && r >= 6.5) || (r <= 9 && x <= 0);
    case kSquare:
      return ax <= 8 && ay <= 8;
    case kFrame:
      return ax <= 8 && ay <= 8 && (ax >= 5.5 || ay >= 5.5);
    case kLockShut:
    case kLockOpen: {
      if (y >= 0 && y <= 10 && ax <= 9) return s == kLockShut || ax >= 6.5 || y >= 7.5;
      const double arc = std::hypot(x, y + 1);
      return y < 0 && arc <= 7 && arc >= 4.5 && (s == kLockShut || x <= 0);
    }
    case kZoomBar:
      return (ax <= 1.5 && ay <= 11) || (ay >= 9 && ay <= 11 && ax <= 6);
    case kPanCross:
      return (ax <= 1.5 && ay <= 11) || (ay <= 1.5 && ax <= 11);
  }
  return false;
}

// A key mark (icons 32 to 63), in cell pixels from the centre, y down.
bool InsideKeyMark(int n, double x, double y, uint32_t* rgb) {
  const int b = n - 32, direction = b & 3, look = b & 0xC;
  static const uint32_t kLooks[4] = {0xE8E8E8, 0xFF4030, 0xFFA030, 0x202020};
  *rgb = kLooks[look >> 2];
  const double ax = std::fabs(x), ay = std::fabs(y);
  if ((b & 0x13) == 0x13) return ay <= 4;  // the middle, stretched by the caller
  bool in = false, inner = false;
  switch (direction) {
    case 1: in = x >= -7 && x <= 7 && ay <= (7 - x) * 0.6; inner = x >= -5 && ay <= (4.5 - x) * 0.6; break;
    case 2: in = x >= -7 && x <= 7 && ay <= (7 + x) * 0.6; inner = x <= 5 && ay <= (4.5 + x) * 0.6; break;
    default: in = ax + ay <= 7; inner = ax + ay <= 4.5; break;
  }
  return look == 0xC ? in && !inner : in;
}

void Put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

namespace {

// A blank 32-bit BMP of w x h pixels.
std::vector<unsigned char> BlankBmp(int w, int h) {
  std::vector<unsigned char> bmp(54 + static_cast<size_t>(w) * h * 4, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(&bmp[2], static_cast<uint32_t>(bmp.size()));
  Put32(&bmp[10], 54);
  Put32(&bmp[14], 40);
  Put32(&bmp[18], static_cast<uint32_t>(w));
  Put32(&bmp[22], static_cast<uint32_t>(h));
  bmp[26] = 1;
  bmp[28] = 32;
  return bmp;
}

}  // namespace

std::vector<unsigned char> GreditKnobStrip(int cell) {
  std::vector<unsigned char> bmp = BlankBmp(2 * cell, cell);
  const double r = cell / 2.0;
  for (int row = 0; row < cell; ++row)
    for (int col = 0; col < 2 * cell; ++col) {
      const double dx = (col % cell) + 0.5 - r, dy = row + 0.5 - r;
      unsigned char* p = &bmp[54 + (static_cast<size_t>(row) * 2 * cell + col) * 4];
      p[0] = p[1] = p[2] = 0xFF;
      p[3] = std::hypot(dx, dy) <= r - 0.5 ? 0xFF : 0;
    }
  return bmp;
}

std::vector<unsigned char> GreditListIcons() {
  const int w = kGreditIconCell * kGreditIconCount, h = kGreditIconCell;
  std::vector<unsigned char> bmp = BlankBmp(w, h);
  for (int n = 0; n < kGreditIconCount; ++n) {
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < kGreditIconCell; ++col) {
        // Four samples per pixel smooth the edges.
        int hits = 0;
        uint32_t rgb = n < 22 ? kIcons[n].rgb : 0;
        for (int sy = 0; sy < 2; ++sy)
          for (int sx = 0; sx < 2; ++sx) {
            const double x = col + 0.25 + 0.5 * sx - 16, y = row + 0.25 + 0.5 * sy - 16;
            if (n < 22)
              hits += Inside(kIcons[n].shape, x, y);
            else if (n >= 32)
              hits += InsideKeyMark(n, x, y, &rgb);
          }
        unsigned char* p =
            &bmp[54 + (static_cast<size_t>(h - 1 - row) * w + n * kGreditIconCell + col) * 4];
        p[0] = rgb & 0xFF;
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
        p[3] = static_cast<unsigned char>(hits * 255 / 4);
      }
    }
  }
  return bmp;
}

namespace {

bool IsButtonFace(int n) {
  switch (n) {
    case 1: case 2: case 4: case 5: case 6: case 19: case 20: case 28: case 33: case 35: return true;
    default: return false;
  }
}

// A button face: a rounded square, grey released, lighter pressed, tinted
// when lit. Pictures: one of the list shapes at twice the size, in a colour
// of their own so that neighbours differ.
void ToolPixel(int n, double x, double y, unsigned char* p) {
  uint32_t rgb = 0;
  bool in = false;
  if (IsButtonFace(n)) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double cx = std::max(0.0, ax - 22), cy = std::max(0.0, ay - 22);
    in = std::hypot(cx, cy) <= 6;
    rgb = n == 1 || n == 19 ? 0x505050 : n == 2 || n == 20 ? 0x808080 : 0x3070C0;
  } else if (n >= 8) {
    static const Shape kPictures[] = {kTriRight, kDisc, kPanCross, kSquare, kRing,
                                      kZoomBar,  kHalf, kFrame,    kTriDown, kLockShut};
    in = Inside(kPictures[n % 10], x / 2, y / 2);
    rgb = 0xE0E0E0 - static_cast<uint32_t>((n % 3) * 0x202000);
  }
  p[0] = rgb & 0xFF;
  p[1] = (rgb >> 8) & 0xFF;
  p[2] = (rgb >> 16) & 0xFF;
  p[3] = in ? 0xFF : 0;
}

// A row of `count` square cells of `cell` pixels; pixel(n, x, y, p) paints
// the pixel of cell n at (x, y) from the cell's centre, y downwards.
template <typename Pixel>
std::vector<unsigned char> CellStrip(int cell, int count, Pixel pixel) {
  const int w = cell * count, h = cell;
  std::vector<unsigned char> bmp = BlankBmp(w, h);
  for (int n = 0; n < count; ++n)
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < cell; ++col)
        pixel(n, col + 0.5 - cell / 2.0, row + 0.5 - cell / 2.0,
              &bmp[54 + (static_cast<size_t>(h - 1 - row) * w + n * cell + col) * 4]);
  return bmp;
}

}  // namespace

std::vector<unsigned char> GreditToolIcons() { return CellStrip(kGreditToolCell, kGreditToolCount, ToolPixel); }

namespace {

// The slider (a line with the current frame's pointer under it) and the
// scroll bar (a frame round a thumb), in cell pixels from the centre, y down.
bool InsideTimePicture(int n, double x, double y) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (n == 2) return (std::fabs(y + 6) <= 3 && ax <= 40) || (y >= -2 && y <= 18 && ax <= (y + 2) * 0.6);
  if (n == 3) return (ax <= 42 && ay <= 16 && !(ax <= 38 && ay <= 12)) || (x >= -10 && x <= 18 && ay <= 8);
  return false;
}

}  // namespace

std::vector<unsigned char> GreditTimeIcons() {
  return CellStrip(kGreditTimeCell, kGreditTimeCount, [](int n, double x, double y, unsigned char* p) {
    p[0] = p[1] = p[2] = 0xE0;
    p[3] = InsideTimePicture(n, x, y) ? 0xFF : 0;
  });
}
