// The image map: bilinear lookups and the undistort search.
#include "lens/imagemapcali.h"

#include <algorithm>
#include <cmath>

#include "image/imgbuffer.h"

namespace {

using Map = ImageMapCali::Map;

// The cell and fraction of one axis; an index below 0 becomes 0 with
// fraction 0, one at or past n - 1 becomes n - 2 with fraction 1 (so a NaN
// lands on the first cell).
inline void Cell(double p, int n, int* index, double* frac) {
  if (!(p >= 0)) {
    *index = 0;
    *frac = 0;
  } else if (p >= n - 1) {
    *index = n - 2;
    *frac = 1;
  } else {
    const double f = std::floor(p);
    *index = static_cast<int>(f);
    *frac = p - f;
  }
}

void Lookup(const Map& m, double x, double y, double* ox, double* oy) {
  int ix, iy;
  double tx, ty;
  Cell((x + 1) / 2 * m.width - 0.5, m.width, &ix, &tx);
  Cell((y + 1) / 2 * m.height - 0.5, m.height, &iy, &ty);
  const float* p = &m.uv[2 * (static_cast<size_t>(iy) * m.width + ix)];
  const float* q = p + 2 * static_cast<size_t>(m.width);
  const double top = 1 - tx, bottom = 1 - ty;
  const double u = bottom * (top * p[0] + tx * p[2]) + ty * (top * q[0] + tx * q[2]);
  const double v = bottom * (top * p[1] + tx * p[3]) + ty * (top * q[1] + tx * q[3]);
  *ox = 2 * u - 1;
  *oy = 1 - 2 * v;
}

// The undistort search of U for the pixel whose stored pair is nearest the
// target: a descent from the centre in steps of width / 8 that halve when
// no neighbour at that step is nearer, then a parabola through the
// neighbours for the part of a pixel.
class Search {
 public:
  Search(const Map& m, double tu, double tv) : m(m), tu(tu), tv(tv) {}

  bool Run(double* ox, double* oy) {
    const int W = m.width, H = m.height;
    if (W <= 0 || H <= 0) return false;
    int cx = W / 2, cy = H / 2;
    if (!Usable(cx, cy)) return false;
    double d0 = Dist(cx, cy);
    int sx = W / 8, sy = W / 8, moves = 0;
    for (;;) {
      double dA, dB;
      if (Probe(cx, cy, &sx, 0, d0, &dA) && Probe(cx, cy, 0, &sy, d0, &dB) && std::min(dA, dB) < d0) {
        if (dB > dA)
          cx += sx;
        else
          cy += sy;
        d0 = std::min(dA, dB);
        if (++moves >= 2000) return false;
        continue;
      }
      if (sx == 1 || sx == -1 || sx == 0) break;
      sx >>= 1;  // arithmetic: a negative step rounds towards minus infinity
      sy >>= 1;
    }
    const double offX = Offset(Near(cx - 1, cy, d0) - d0, Near(cx + 1, cy, d0) - d0);
    const double offY = Offset(Near(cx, cy - 1, d0) - d0, Near(cx, cy + 1, d0) - d0);
    *ox = 2 * (cx + offX + 0.5) / W - 1;
    *oy = 2 * (cy + offY + 0.5) / H - 1;
    return true;
  }

 private:
  bool Usable(int x, int y) const {
    return x >= 0 && y >= 0 && x < m.width && y < m.height && m.usable[static_cast<size_t>(y) * m.width + x];
  }
  double Dist(int x, int y) const {
    const float* p = &m.uv[2 * (static_cast<size_t>(y) * m.width + x)];
    return (p[0] - tu) * (p[0] - tu) + (p[1] - tv) * (p[1] - tv);
  }
  // The distance of a neighbour, d0 when it is outside or unusable.
  double Near(int x, int y, double d0) const { return Usable(x, y) ? Dist(x, y) : d0; }
  // Probes along one axis (the step given by pointer): the step's pixel,
  // or the opposite one (the step negated) when the first is farther than
  // d0. False when the pixel probed is outside or unusable.
  bool Probe(int cx, int cy, int* sx, int* sy, double d0, double* d) const {
    int* s = sx ? sx : sy;
    for (int pass = 0; pass < 2; ++pass) {
      const int x = sx ? cx + *s : cx, y = sy ? cy + *s : cy;
      if (!Usable(x, y)) return false;
      *d = Dist(x, y);
      if (pass == 1 || *d <= d0) return true;
      *s = -*s;
    }
    return true;
  }
  static double Offset(double before, double after) {
    const double sum = before + after;
    if (sum == 0) return 0;
    return std::clamp((before - after) * 0.5 / sum, -1.0, 1.0);
  }

  const Map& m;
  double tu, tv;
};

}  // namespace

bool ImageMapCali::SetImage(int which, ImgBuffer* image) {
  Map& m = maps[which];
  m = Map();
  const int W = image->Wid(), H = image->Hei();
  if (W < kImageMapMinSize || H < kImageMapMinSize) return false;
  const int alpha = image->GetAlphaFormat();
  m.uv.resize(2 * static_cast<size_t>(W) * H);
  m.usable.resize(static_cast<size_t>(W) * H);
  std::vector<float> row(3 * static_cast<size_t>(W));
  std::vector<uint8_t> alphaRow(static_cast<size_t>(W));
  for (int y = 0; y < H; ++y) {
    image->GetRowFloat(0, y, W, row.data());
    if (alpha == kAlphaPlane) image->GetAlphaRow(0, y, W, alphaRow.data());
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      m.uv[2 * i] = row[3 * x];
      m.uv[2 * i + 1] = row[3 * x + 1];
      m.usable[i] = alpha == kAlphaPlane ? alphaRow[x] >= 128 : !(row[3 * x + 2] > 0.5f);
    }
  }
  m.width = W;
  m.height = H;
  m.alphaFormat = alpha;
  return true;
}

void ImageMapCali::DistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  if (!HasImage(kUndistort)) {
    *ox = x;
    *oy = y;
    return;
  }
  Lookup(maps[kUndistort], x, y, ox, oy);
  if (ok) *ok = 1;
}

void ImageMapCali::UndistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  if (HasImage(kRedistort)) {
    Lookup(maps[kRedistort], x, y, ox, oy);
    if (ok) *ok = 1;
    return;
  }
  if (!HasImage(kUndistort)) {
    *ox = x;
    *oy = y;
    if (ok) *ok = 0;
    return;
  }
  Search search(maps[kUndistort], (x + 1) / 2, (1 - y) / 2);
  const bool found = search.Run(ox, oy);
  if (!found) *ox = *oy = 0;
  if (ok) *ok = found;
}
