/*
 * Slides a cosine-weighted window over a grey copy of the search image and picks the placement
 * with the smallest weighted sum. Both searches first have BuildSpotWindow bring the caller's
 * cache to the pattern size, since the weights and the normaliser are read from it afterwards.
 * SearchSpot tries every placement that fits and refines the winner itself, while MatchSpot hands
 * its scores to PickBestCandidate.
 */
#include "tracker/spotsearch.h"

#include <cmath>
#include <cstdlib>

#include "tracker/patsearch.h"

void BuildSpotWindow(SpotWindowCache* cache, int w, int h) {
  if (cache->w == w && cache->h == h) return;
  cache->w = w;
  cache->h = h;
  cache->weights.assign(static_cast<size_t>(w) * h, 0);
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Dividing by w + 1 keeps the outermost pixels inside the unit circle's extent: w = 3 gives
      // dx = -0.5, 0, 0.5, and w = 1 gives 0.
      double dx = (2.0 * x + 2) / (w + 1) - 1, dy = (2.0 * y + 2) / (h + 1) - 1;
      double r = std::sqrt(dx * dx + dy * dy);
      uint16_t weight =
          r <= 1 ? static_cast<uint16_t>(std::lround(65535 * std::cos(r * M_PI / 2))) : 0;
      cache->weights[static_cast<size_t>(y) * w + x] = weight;
      sum += weight;
    }
  cache->normaliser = sum * 65535 / 65536;
}

int SearchSpot(void*, const ImageRegion16* search, const RECT& pattern, double position[2],
               double* level, SpotWindowCache* cache, int polarity) {
  const int w = pattern.right - pattern.left, h = pattern.bottom - pattern.top;
  const int sw = search->width, sh = search->height;
  // A refused size leaves position, level and cache untouched.
  if (w > sw || h > sh || w <= 0 || h <= 0) return 0;
  BuildSpotWindow(cache, w, h);

  std::vector<uint16_t> grey(static_cast<size_t>(sw) * sh);
  for (int y = 0; y < sh; ++y) {
    const uint16_t* p = search->At(search->x0, search->y0 + y);
    for (int x = 0; x < sw; ++x, p += 4)
      grey[static_cast<size_t>(y) * sw + x] = (p[0] + 2 * p[1] + p[2]) / 4;
  }
  const int nx = sw - w + 1, ny = sh - h + 1;
  std::vector<int64_t> sums(static_cast<size_t>(nx) * ny);
  for (int oy = 0; oy < ny; ++oy)
    for (int ox = 0; ox < nx; ++ox) {
      int64_t sum = 0;
      for (int y = 0; y < h; ++y) {
        const uint16_t* g = &grey[static_cast<size_t>(oy + y) * sw + ox];
        const uint16_t* wt = &cache->weights[static_cast<size_t>(y) * w];
        // The cast matters: 65535 x 65535 overflows a signed int but fits 32 unsigned bits.
        for (int x = 0; x < w; ++x) sum += (static_cast<uint32_t>(g[x]) * wt[x]) >> 16;
      }
      sums[static_cast<size_t>(oy) * nx + ox] = polarity < 0 ? -sum : sum;
    }
  int best = 0;
  for (int i = 1; i < nx * ny; ++i)
    if (sums[i] < sums[best]) best = i;
  const int bx = best % nx, by = best / nx;
  *level = cache->normaliser > 0 ? std::llabs(sums[best]) / cache->normaliser : 0;
  position[0] = search->x0 + bx;
  position[1] = search->y0 + by;
  // Position and level are already set here. Past this test the winner has neighbours on all four
  // sides, so the reads at best - 1, + 1, - nx and + nx stay within the table.
  if (bx <= 0 || bx >= nx - 1 || by <= 0 || by >= ny - 1) return 2;
  // Sums 10, 4, 6 give (10 - 6) / 16 = 0.25, a shift towards the smaller neighbour. As c is the
  // minimum, the shift never exceeds half a pixel.
  auto vertex = [](double l, double c, double r) {
    double den = 2 * (l + r - 2 * c);
    return den == 0 ? 0.0 : (l - r) / den;
  };
  const double c = static_cast<double>(sums[best]);
  position[0] +=
      vertex(static_cast<double>(sums[best - 1]), c, static_cast<double>(sums[best + 1]));
  position[1] +=
      vertex(static_cast<double>(sums[best - nx]), c, static_cast<double>(sums[best + nx]));
  return 1;
}

SADMatch MatchSpot(const ImageRegion16& search, int pw, int ph, SpotWindowCache* cache,
                   int polarity) {
  const int cw = search.width - pw, ch = search.height - ph;
  if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) return {};
  BuildSpotWindow(cache, pw, ph);
  const int sw = search.width;
  std::vector<uint16_t> grey(static_cast<size_t>(sw) * search.height);
  for (int y = 0; y < search.height; ++y) {
    const uint16_t* p = search.At(search.x0, search.y0 + y);
    for (int x = 0; x < sw; ++x, p += 4)
      grey[static_cast<size_t>(y) * sw + x] = static_cast<uint16_t>((p[0] + 2 * p[1] + p[2]) / 4);
  }
  std::vector<double> scores(static_cast<size_t>(cw) * ch);
  for (int oy = 0; oy < ch; ++oy)
    for (int ox = 0; ox < cw; ++ox) {
      int64_t sum = 0;
      for (int y = 0; y < ph; ++y) {
        const uint16_t* g = &grey[static_cast<size_t>(oy + y) * sw + ox];
        const uint16_t* wt = &cache->weights[static_cast<size_t>(y) * pw];
        for (int x = 0; x < pw; ++x) sum += (static_cast<uint32_t>(g[x]) * wt[x]) >> 16;
      }
      scores[static_cast<size_t>(oy) * cw + ox] = static_cast<double>(polarity < 0 ? -sum : sum);
    }
  // Divisor 1.0 because the scaling follows below, where fabs also drops the minus sign that
  // polarity -1 put on the scores.
  SADMatch m = PickBestCandidate(scores.data(), cw, ch, 1.0);
  m.merit = cache->normaliser > 0 ? std::fabs(m.merit) / cache->normaliser : 0;
  return m;
}
