#include "tracker/matchlost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tracker/limatch.h"
#include "tracker/patsearch.h"
#include "tracker/trackimages.h"

double PatternSpreadLI(const LIRegion& p) {
  if (p.width <= 0 || p.height <= 0) return 0;
  double s1 = 0, s2 = 0;
  for (int y = p.rect.top; y < p.rect.bottom; ++y) {
    const float* row = p.Row(y);
    for (int x = 0; x < p.width; ++x) s1 += row[x], s2 += double(row[x]) * row[x];
  }
  const double n = double(p.width) * p.height, var = s2 / n - (s1 / n) * (s1 / n);
  return var > 0 ? std::sqrt(var) : 0;
}

double ResidualShare(const ImageRegion8& p, const ImageRegion8& q) {
  const int w = p.Width(), h = p.Height();
  if (w <= 0 || h <= 0 || q.Width() != w || q.Height() != h) return 1;
  // Whole sums, exact: 255^2 times a pattern of a million samples fits.
  uint64_t sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = p.Row(p.y0 + y);
    const uint8_t* b = q.Row(q.y0 + y);
    for (int i = 0; i < 3 * w; ++i) {
      const uint32_t x = a[i], z = b[i];
      sp += x, sq += z, spp += x * x, sqq += z * z, spq += x * z;
    }
  }
  const double n = 3.0 * w * h;
  const double vp = n * double(spp) - double(sp) * double(sp);
  const double vq = n * double(sqq) - double(sq) * double(sq);
  const double c = n * double(spq) - double(sp) * double(sq);
  if (vp <= 0 || vq <= 0 || c <= 0) return 1;
  return std::sqrt(std::max(0.0, 1 - c / vp * (c / vq)));
}

double ResidualShareAt(const ImageRegion8& pattern, const TrackImages& images, int frame, int width,
                       int height, int channel, const double found[2]) {
  const int pw = pattern.Width(), ph = pattern.Height();
  // The pattern's rectangle laid about the found place, as the search lays
  // it about the reference point (within half a pixel).
  const double fx = width * (1 + found[0]) / 2 - 0.5, fy = height * (1 + found[1]) / 2 - 0.5;
  const int left = static_cast<int>(std::nearbyint(fx - (pw - 1) / 2.0));
  const int top = static_cast<int>(std::nearbyint(fy - (ph - 1) / 2.0));
  if (left < 0 || top < 0 || left + pw > width || top + ph > height) return -1;
  ImageRegion8 area;
  if (!GetRegion8(images, frame, RECT{left, top, left + pw, top + ph}, &area)) return -1;
  ExtractChannel8(&area, channel);
  return ResidualShare(pattern, area);
}
