// What the oval and polygon rasterisers share: coverage masks as runs of
// pixels, the merging of runs as they are emitted, the coverage of a
// boundary pixel from the signed distances at its corners, and the
// conversion of pixel positions to columns and rows that never leaves the
// image's range (a shape far outside it, or not finite, must not reach an
// undefined float-to-int conversion).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ml/nerova/nerovaexport.h"

// One run of pixels of equal coverage: row y, columns [x0, x1).
struct pixelRun {
  int32_t y;
  int32_t x0;
  int32_t x1;      // exclusive
  float coverage;  // in (0, 1]
};
static_assert(sizeof(pixelRun) == 16);

// The polygon rasteriser's runs have the same fields.
using pixelRun2 = pixelRun;

// Appends the run, or extends the last run when it has the same row and
// coverage and starts where that one ends. A coverage not above 0 (or NaN)
// adds nothing.
NEROVA_EXPORT void push_or_merge_run(std::vector<pixelRun>& runs, const pixelRun& run);

namespace ML::Raster {

// The same, inlined where the rasterisers emit every pixel.
[[gnu::always_inline]] inline void appendRun(std::vector<pixelRun>& runs, const pixelRun& run) {
  if (!(run.coverage > 0.0f)) return;
  if (!runs.empty()) {
    pixelRun& last = runs.back();
    if (last.y == run.y && last.coverage == run.coverage && last.x1 == run.x0) {
      last.x1 = run.x1;
      return;
    }
  }
  runs.push_back(run);
}

// Signed distances at the four corners of a pixel, negative inside.
struct CornerDistances {
  float tl, bl, tr, br;  // (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1)
};

// Indices of shapes in ascending order (a group's distance starts from its
// earliest shape); a row holds few at once.
class IndexSet {
public:
  bool contains(int32_t i) const { return std::binary_search(items.begin(), items.end(), i); }
  void insert(int32_t i) {
    auto at = std::lower_bound(items.begin(), items.end(), i);
    if (at == items.end() || *at != i) items.insert(at, i);
  }
  void erase(int32_t i) {
    auto at = std::lower_bound(items.begin(), items.end(), i);
    if (at != items.end() && *at == i) items.erase(at);
  }
  bool empty() const { return items.empty(); }
  void clear() { items.clear(); }
  const std::vector<int32_t>& all() const { return items; }

private:
  std::vector<int32_t> items;
};

// The corners of consecutive boundary pixels of one row: the right-hand
// corners of one are the left-hand corners of the next, so with the same
// group of shapes their distances are taken over instead of evaluated
// again (half the distance evaluations along a long boundary).
class CornerSampler {
public:
  // distance(x, y): the group's signed distance at that point.
  template <class Distance>
  CornerDistances corners(const std::vector<int32_t>& group, int32_t px, int32_t py,
                          const Distance& distance) {
    const float x = float(px), y = float(py);
    CornerDistances d;
    if (px == lastX + 1 && py == lastY && group == lastGroup) {
      d.tl = lastTR, d.bl = lastBR;
    } else {
      d.tl = distance(x, y), d.bl = distance(x, y + 1);
      lastGroup = group;
    }
    d.tr = distance(x + 1, y), d.br = distance(x + 1, y + 1);
    lastX = px, lastY = py, lastTR = d.tr, lastBR = d.br;
    return d;
  }

private:
  std::vector<int32_t> lastGroup;
  int32_t lastX = -2, lastY = -2;
  float lastTR = 0, lastBR = 0;
};

// The length of (dx, dy) as hypot gives it, without its call: the float
// squares are exact in double.
inline double lengthSquared(float dx, float dy) { return double(dx) * dx + double(dy) * dy; }

// The case number: 1 TL + 2 BL + 4 TR + 8 BR for each corner inside.
inline int cornerCase(const CornerDistances& d) {
  return (d.tl < 0 ? 1 : 0) | (d.bl < 0 ? 2 : 0) | (d.tr < 0 ? 4 : 0) | (d.br < 0 ? 8 : 0);
}

// The fraction of the side from p to q at which the distance changes sign.
inline float signChangeAt(float dp, float dq) { return dp / (dp - dq); }

// The coverage of a pixel whose corners are partly inside (cases 1 to 14),
// from where the outline crosses its sides. Inline: it runs for every
// boundary pixel.
inline float partialCoverage(int caseNumber, const CornerDistances& d) {
  const auto f = signChangeAt;
  const float tl = d.tl, bl = d.bl, tr = d.tr, br = d.br;
  switch (caseNumber) {
    case 1:
      return 0.5f * f(tl, tr) * f(tl, bl);
    case 2:
      return 0.5f * f(bl, br) * f(bl, tl);
    case 4:
      return 0.5f * f(tr, br) * f(tr, tl);
    case 8:
      return 0.5f * f(br, tr) * f(br, bl);
    case 3:
      return (f(bl, br) + f(tl, tr)) / 2;
    case 5:
      return (f(tr, br) + f(tl, bl)) / 2;
    case 10:
      return (f(br, tr) + f(bl, tl)) / 2;
    case 12:
      return (f(br, bl) + f(tr, tl)) / 2;
    case 6:
      return 0.5f * f(bl, br) * f(bl, tl) + 0.5f * f(tr, tl) * f(tr, br);
    case 9:
      return 0.5f * f(tl, bl) * f(tl, tr) + 0.5f * f(br, tr) * f(br, bl);
    case 7:
      return 1 - 0.5f * f(br, tr) * f(br, bl);
    case 11:
      return 1 - 0.5f * f(tr, br) * f(tr, tl);
    case 13:
      return 1 - 0.5f * f(bl, br) * f(bl, tl);
    case 14:
      return 1 - 0.5f * f(tl, tr) * f(tl, bl);
    default:
      return caseNumber == 15 ? 1.0f : 0.0f;
  }
}

// floor or ceil of v as an int within [lo, hi]; NaN gives lo. Inline: the
// rasterisers convert every edge of every row. Between the bounds v fits
// an int, and its truncation, stepped once, is the floor or ceil: cheaper
// than rounding the float first without SSE4.1, and the same.
inline int32_t floorClamped(float v, int32_t lo, int32_t hi) {
  if (!(v > float(lo))) return lo;  // NaN too
  if (!(v < float(hi))) return hi;
  const int32_t t = int32_t(v);
  return float(t) > v ? t - 1 : t;
}
inline int32_t ceilClamped(float v, int32_t lo, int32_t hi) {
  if (!(v > float(lo))) return lo;
  if (!(v < float(hi))) return hi;
  const int32_t t = int32_t(v);
  return float(t) < v ? t + 1 : t;
}

}  // namespace ML::Raster
