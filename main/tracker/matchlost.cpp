#include "tracker/matchlost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/cpufeatures.h"
#include "tracker/limatch.h"
#include "tracker/patsearch.h"
#include "tracker/trackimages.h"

namespace {

// The sums of the fit over pairs (p, q) of samples.
struct FitSums {
  double n = 0, sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
  double Share() const {
    const double vp = n * spp - sp * sp, vq = n * sqq - sq * sq, c = n * spq - sp * sq;
    if (vp <= 0 || vq <= 0 || c <= 0) return 1;
    return std::sqrt(std::max(0.0, 1 - c / vp * (c / vq)));
  }
};

// The area of the whole-pixel places that bracket the found one, the
// pattern's rectangle laid as the search lays it about the reference
// point: from the place left of and above it to the one right of and below
// it, clipped to the frame. False when not one place fits in the frame.
// *at is the nearest place's offset in the area.
bool AreaAbout(int pw, int ph, int width, int height, const double found[2], RECT* out, int at[2]) {
  const double fx = width * (1 + found[0]) / 2 - 0.5 - (pw - 1) / 2.0;
  const double fy = height * (1 + found[1]) / 2 - 0.5 - (ph - 1) / 2.0;
  const int left = static_cast<int>(std::floor(fx)), top = static_cast<int>(std::floor(fy));
  if (pw <= 0 || ph <= 0 || left < 0 || top < 0 || left + pw > width || top + ph > height)
    return false;
  *out = RECT{left, top, std::min(width, left + pw + 1), std::min(height, top + ph + 1)};
  at[0] = std::min(static_cast<int>(out->right - left - pw), fx - left > 0.5 ? 1 : 0);
  at[1] = std::min(static_cast<int>(out->bottom - top - ph), fy - top > 0.5 ? 1 : 0);
  return true;
}

// The smallest share of the places the area holds, the nearest first: a
// match that explains the pattern there is kept without the others.
template <typename ShareAt>
double SmallestNear(const int at[2], int slackX, int slackY, ShareAt shareAt) {
  double best = shareAt(at[0], at[1]);
  for (int dy = 0; dy <= slackY && best > kLostResidualShare; ++dy)
    for (int dx = 0; dx <= slackX && best > kLostResidualShare; ++dx)
      if (dx != at[0] || dy != at[1]) best = std::min(best, shareAt(dx, dy));
  return best;
}

// The fit of pattern p onto the area q at offset (dx, dy) of q.
double Share8(const ImageRegion8& p, const ImageRegion8& q, int dx, int dy) {
  const int w = p.Width(), h = p.Height();
  // Whole sums, exact: 255^2 times a pattern of a million samples fits.
  uint64_t sums[5];
  auto fit = (ProcessorFeatures() & PF_AVX2) ? matchlost_pvt::FitSums8Avx2 : matchlost_pvt::FitSums8Plain;
  fit(p.Row(p.y0), 3 * p.stride, q.Row(q.y0 + dy) + 3 * dx, 3 * q.stride, 3 * w, h, sums);
  return FitSums{3.0 * w * h, double(sums[0]), double(sums[1]), double(sums[2]), double(sums[3]),
                 double(sums[4])}
      .Share();
}

double ShareF(const LIRegion& p, const LIRegion& q, int dx, int dy) {
  FitSums s;
  s.n = double(p.width) * p.height;
  for (int y = 0; y < p.height; ++y) {
    const float* a = p.Row(p.rect.top + y);
    const float* b = q.Row(q.rect.top + dy + y) + dx;
    for (int x = 0; x < p.width; ++x) {
      const double u = a[x], v = b[x];
      s.sp += u, s.sq += v, s.spp += u * u, s.sqq += v * v, s.spq += u * v;
    }
  }
  return s.Share();
}

}  // namespace

namespace matchlost_pvt {
void FitSums8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                   uint64_t out[5]) {
  uint64_t sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride)
    for (int i = 0; i < n; ++i) {
      const uint32_t x = a[i], z = b[i];
      sp += x, sq += z, spp += x * x, sqq += z * z, spq += x * z;
    }
  out[0] = sp, out[1] = sq, out[2] = spp, out[3] = sqq, out[4] = spq;
}
}  // namespace matchlost_pvt

double ResidualShare(const ImageRegion8& p, const ImageRegion8& q) {
  if (p.Width() <= 0 || p.Height() <= 0 || q.Width() != p.Width() || q.Height() != p.Height())
    return 1;
  return Share8(p, q, 0, 0);
}

double ResidualShare(const LIRegion& p, const LIRegion& q) {
  if (p.width <= 0 || p.height <= 0 || q.width != p.width || q.height != p.height) return 1;
  return ShareF(p, q, 0, 0);
}

double ResidualShareNear(const ImageRegion8& pattern, const TrackImages& images, int frame,
                         int width, int height, int channel, const double found[2]) {
  const int pw = pattern.Width(), ph = pattern.Height();
  RECT rect;
  int at[2];
  if (!AreaAbout(pw, ph, width, height, found, &rect, at)) return -1;
  ImageRegion8 area;
  if (!GetRegion8(images, frame, rect, &area)) return -1;
  ExtractChannel8(&area, channel);
  return SmallestNear(at, area.Width() - pw, area.Height() - ph,
                      [&](int dx, int dy) { return Share8(pattern, area, dx, dy); });
}

double ResidualShareNear(const LIRegion& pattern, const TrackImages& images, int frame, int width,
                         int height, int channel, const double found[2]) {
  RECT rect;
  int at[2];
  if (!AreaAbout(pattern.width, pattern.height, width, height, found, &rect, at)) return -1;
  LIRegion* area = FetchLIRegion(images, width, height, frame, rect, channel);
  if (!area) return -1;
  const double share = SmallestNear(at, area->width - pattern.width, area->height - pattern.height,
                                    [&](int dx, int dy) { return ShareF(pattern, *area, dx, dy); });
  FreeLIRegion(area);
  return share;
}
