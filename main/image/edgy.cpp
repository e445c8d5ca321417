/*
 * Finds edges and corners in a 16-bit image. ComputeGradients runs separable smoothing and
 * derivative kernels and fills the magnitude and direction maps, which must happen before Detect.
 * Detect then grows chains of sub-pixel points from local maxima, fits a straight line to both
 * ends of each chain, extends those ends to meet other chains, and merges repeated sightings into
 * one corner per pair. The used map keeps chains from overlapping, and corners refer to chains by
 * index, so the order of those steps matters. The results go out as 24-bit pictures or as 32-byte
 * corner records.
 */
#include "image/edgy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/cpufeatures.h"
#include "core/kernels.h"

namespace {

constexpr int kCell = 64;  // search grid cell, pixels
// Neighbour k lies in direction 32·k of the 256-step turn, so adding 2 to an index is a quarter
// turn and masking with 7 wraps it.
constexpr int kOffsets[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Directions are bytes in 1/256 of a turn, from +x towards +y (rows grow
// downward).
uint8_t DirectionByte(double angle) {
  // The mask wraps negative angles: -π/2 gives -64, which is stored as 192.
  return static_cast<uint8_t>(static_cast<int>(std::rint(angle * 128 / M_PI)) & 255);
}
int DegreesToTurns(double degrees) { return static_cast<int>(std::rint(degrees * 256 / 360)); }

// The neighbour index nearest to a direction.
int Octant(int d) {
  // c is the position within a quarter turn and e the eighth. Directions within 15 steps of an
  // axis take the even index, the rest the odd diagonal. For d = 60, c is 60 and e is 1, so (1 +
  // 2) & 6 gives 2, straight down; for d = 250 the result wraps to 0.
  int c = d & 63, e = d >> 5;
  if (c >= 49) return (e + 2) & 6;
  if (c < 16) return e & 6;
  return e | 1;
}

// The sign tells on which side of the line along a the vector b lies, and zero means parallel. The
// corner search uses both facts.
float Cross(EdgePoint a, EdgePoint b) { return a.x * b.y - a.y * b.x; }
EdgePoint Sub(EdgePoint a, EdgePoint b) { return {a.x - b.x, a.y - b.y}; }

// The colour wheel of the displays: q in [0, 3) to blue, green, red.
void WheelColour(int dir, double scale, uint8_t* bgr) {
  // The squares of the three components add up to 1 at every q. Direction 0 is pure red; direction
  // 128 gives q = 1.5, equal blue and green, each 180 at scale 255.
  double q = std::fmod(dir * 3.0 / 256, 3.0);
  if (q < 0) q += 3;
  double c[3];
  if (q < 1) {
    c[0] = 0, c[1] = std::sqrt(q), c[2] = std::sqrt(1 - q);
  } else if (q < 2) {
    c[0] = std::sqrt(q - 1), c[1] = std::sqrt(2 - q), c[2] = 0;
  } else {
    c[0] = std::sqrt(3 - q), c[1] = 0, c[2] = std::sqrt(q - 2);
  }
  for (int i = 0; i < 3; i++) bgr[i] = static_cast<uint8_t>(std::rint(c[i] * scale));
}

// One filter tap over a row of signed samples: dst += high half of w·src.
void TapRow(bool plainKernels, int16_t* dst, int16_t w, const int16_t* src, int n) {
  if (plainKernels) return plain::ScaleRow16s(dst, w, src, n);
  if (ProcessorFeatures() & PF_AVX2) return Scale16Add(dst, w, src, n);
  ScaleRow16s(dst, w, src, n);
}

// The filters take signed samples, so unsigned ones are shifted by half the range. The
// antisymmetric derivative taps cancel that constant offset, up to rounding.
void FlipRow(bool plainKernels, uint16_t* dst, const uint16_t* src, int n) {
  if (!plainKernels && (ProcessorFeatures() & PF_AVX2)) return Flip16Sign(dst, src, n);
  plain::Flip16Sign(dst, src, n);
}

}  // namespace

// On entry *size is the requested size, on return the tap count, which is odd. Size 3 gives sigma
// 1.33 and 13 taps for storeFormat 0, but 11 for other formats.
void MakeEdgeKernel(int* size, bool derivative, int storeFormat, Tab<int16_t>* taps) {
  double sigma = ((*size - 1) / 2 + 1) * 2.0 / 3.0;
  int n = storeFormat == 0 ? static_cast<int>(std::rint(sigma * 3.8 + 0.499))
                           : static_cast<int>(std::rint(sigma * 4.1));
  *size = 2 * n + 1;
  std::vector<double> raw(2 * n + 1);
  double sum = 0, largest = 0;
  for (int i = 0; i <= 2 * n; i++) {
    double x = (i - n) / sigma;
    // The derivative taps are negative left of the centre and positive right of it, so the
    // response is positive where samples grow along the axis and the gradient points to the
    // brighter side.
    raw[i] = derivative ? x * std::exp(-x * x) : std::exp(-x * x);
    sum += std::fabs(raw[i]);
    largest = std::max(largest, std::fabs(raw[i]));
  }
  // Bounds the sum of the absolute taps near 32767, so the accumulated 16-bit response to
  // full-scale samples stays in range.
  double scale = std::min(32767 / sum, 32767 / largest);
  taps->SetCount(2 * n + 1);
  int psum = 0, msum = 0;
  for (int i = 0; i <= 2 * n; i++) {
    int t = static_cast<int>(std::rint(scale * raw[i]));
    (*taps)[i] = static_cast<int16_t>(t);
    // Worst case per tap: a sample of 32767 under a positive tap, -32768 under a negative one.
    // Products keep their high half as in TapRow, so a tap of 1000 adds 499 to psum and takes 500
    // from msum.
    if (t >= 0) {
      psum += (32767 * t) >> 16;
      msum -= t >> 1;
    } else {
      msum += (32767 * t) >> 16;
      psum -= t >> 1;
    }
  }
  // The largest and most negative responses to 16-bit samples must fit.
  if (!(psum <= 32767 && msum <= 32767)) AssertFail("psum <= 32767 && msum <= 32767");
}

EdgeDetector::EdgeDetector(const EdgeSettings& s, int w, int h, double pixelAspect, int storeFormat)
    : width(w), height(h), settings(s) {
  int requestX = s.size | 1;
  // Scales the vertical size so the kernel covers the same distance on screen. Size 5 at pixel
  // aspect 2 gives 2.5, rounded to 2 and made odd as 3.
  int requestY = static_cast<int>(std::rint(requestX / pixelAspect)) | 1;
  // Both kernels of an axis are built from the requested size, which each
  // build replaces by the tap count.
  kx = ky = requestX;
  MakeEdgeKernel(&kx, false, storeFormat, &smoothX);
  MakeEdgeKernel(&requestX, true, storeFormat, &derivX);
  ky = requestY;
  MakeEdgeKernel(&ky, false, storeFormat, &smoothY);
  MakeEdgeKernel(&requestY, true, storeFormat, &derivY);
  // Half the tap count rounded up, 9 for 17 taps. These are the distances used for the seed
  // window, the contrast test and the border that chains may not enter.
  hx = (kx + 1) / 2;
  hy = (ky + 1) / 2;
  thresholdLevel = static_cast<int>(s.threshold * 32767);
  curvatureTurns = DegreesToTurns(s.curvature);
  sharpnessTurns = DegreesToTurns(s.sharpness);
  size_t n = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  // The extra element keeps the request above zero bytes for an empty frame. Zero filling matters:
  // border pixels that the kernels cannot reach keep magnitude 0.
  magnitude = static_cast<uint16_t*>(calloc(n + 1, sizeof(uint16_t)));
  direction = static_cast<uint8_t*>(calloc(n + 1, 1));
  used = static_cast<uint8_t*>(calloc(n + 1, 1));
  QM_ASSERT(magnitude && direction && used);
  for (int i = 0; i < 256; i++) {
    cosTable[i] = static_cast<float>(std::cos(2 * M_PI * i / 256));
    sinTable[i] = static_cast<float>(std::sin(2 * M_PI * i / 256));
  }
  chains.Reserve(5000);
}

EdgeDetector::~EdgeDetector() {
  for (int i = 0; i < chains.Count(); i++) delete chains[i];
  free(magnitude);
  free(direction);
  free(used);
}

// stride counts samples, not bytes. Results are written for pixels whose whole kernel fits in the
// frame; 100 pixels and 17 taps leave 84 columns, starting at column 8.
void EdgeDetector::ComputeGradients(const uint16_t* pixels, int stride) {
  int netw = width - (kx - 1), neth = height - (ky - 1);
  // A frame no larger than the kernels (a small frame, or a large edge size
  // in the settings) has no gradient rather than a failure.
  if (netw <= 0 || neth <= 0) return;
  // A power of two at least ky lets a row number be masked into a ring slot. With 17 taps the ring
  // has 32 rows, so the ky rows in use never overwrite each other.
  int ring = 1;
  while (ring < ky) ring *= 2;
  std::vector<int16_t> dxRows(static_cast<size_t>(ring) * netw),
      sxRows(static_cast<size_t>(ring) * netw);
  std::vector<uint16_t> flipped(width);
  std::vector<int16_t> gx(netw), gy(netw);
  // Runs the horizontal pass for one row and stores both the derivative and the smoothed version,
  // so each source row is filtered once however many output rows use it.
  auto filterRow = [&](int y) {
    FlipRow(plainKernels, flipped.data(), pixels + static_cast<size_t>(y) * stride, width);
    const int16_t* s = reinterpret_cast<const int16_t*>(flipped.data());
    int16_t* dx = &dxRows[static_cast<size_t>(y & (ring - 1)) * netw];
    int16_t* sx = &sxRows[static_cast<size_t>(y & (ring - 1)) * netw];
    std::fill(dx, dx + netw, 0);
    std::fill(sx, sx + netw, 0);
    for (int j = 0; j < kx; j++) {
      TapRow(plainKernels, dx, derivX[j], s + j, netw);
      TapRow(plainKernels, sx, smoothX[j], s + j, netw);
    }
  };
  // Primes all but one of the rows for the first output row; the loop below then adds one new row
  // per output row.
  for (int y = 0; y < ky - 1; y++) filterRow(y);
  for (int i = 0; i < neth; i++) {
    filterRow(i + ky - 1);
    std::fill(gx.begin(), gx.end(), 0);
    std::fill(gy.begin(), gy.end(), 0);
    for (int j = 0; j < ky; j++) {
      size_t r = static_cast<size_t>((i + j) & (ring - 1)) * netw;
      // Each component is a derivative along its own axis and smoothing along the other: gx
      // smooths the x derivatives vertically, gy differentiates the smoothed rows.
      TapRow(plainKernels, gx.data(), smoothY[j], &dxRows[r], netw);
      TapRow(plainKernels, gy.data(), derivY[j], &sxRows[r], netw);
    }
    size_t out = static_cast<size_t>(i + ky / 2) * width + kx / 2;
    for (int x = 0; x < netw; x++) {
      double fx = gx[x], fy = gy[x];
      // Two 16-bit components give at most about 46341, which fits an unsigned 16-bit value.
      magnitude[out + x] = static_cast<uint16_t>(std::sqrt(fx * fx + fy * fy));
      direction[out + x] = DirectionByte(std::atan2(fy, fx));
    }
  }
}

bool EdgeDetector::PassesContrast(int x, int y, int m, int ox, int oy) const {
  int side = std::max(Magnitude(x + ox, y + oy), Magnitude(x - ox, y - oy));
  return m - side > m * settings.contrast;
}

int EdgeDetector::UsedNeighbours(int x, int y) const {
  int n = 0;
  for (const auto& o : kOffsets) n += Used(x + o[0], y + o[1]);
  return n;
}

// A seed is a maximum of its window, equal values allowed, that stands out across the edge and
// touches no used pixel. The window stays inside the frame because TraceEdges keeps kx and ky
// pixels from the border.
bool EdgeDetector::IsSeed(int x, int y) const {
  int m = Magnitude(x, y);
  if (m < thresholdLevel) return false;
  for (int dy = -hy; dy <= hy; dy++)
    for (int dx = -hx; dx <= hx; dx++)
      if (Magnitude(x + dx, y + dy) > m) return false;
  int d = Direction(x, y);
  int ox = static_cast<int>(std::rint(hx * cosTable[d])),
      oy = static_cast<int>(std::rint(hy * sinTable[d]));
  if (!PassesContrast(x, y, m, ox, oy)) return false;
  return !Used(x, y) && UsedNeighbours(x, y) == 0;
}

// Walks from (x, y) until a test fails, appending points. d is the seed's gradient direction and b
// the walking octant; neither changes on the way, so turning is measured from the seed and not
// from step to step.
void EdgeDetector::FollowEdge(int x, int y, int d, int b, int ox, int oy, EdgeChain* chain) {
  int px = static_cast<int>(std::rint(hx * 0.6 * cosTable[d]));
  int py = static_cast<int>(std::rint(hy * 0.6 * sinTable[d]));
  for (;;) {
    int best = -1, bx = 0, by = 0;
    for (int k = b - 1; k <= b + 1; k++) {
      const int* o = kOffsets[k & 7];
      int m = Magnitude(x + o[0], y + o[1]);
      if (m > best) best = m, bx = x + o[0], by = y + o[1];
    }
    // Must come before the contrast and parabola reads below, which look up to hx and hy pixels
    // away.
    if (bx < hx || bx >= width - hx || by < hy || by >= height - hy) return;
    // The last two pixels of this chain may both touch the candidate, so two used neighbours are
    // accepted; more means it is running into another chain or itself.
    if (Used(bx, by) || UsedNeighbours(bx, by) > 2) return;
    // Allows half the curvature to either side, with wrap-around. A setting of 90 degrees is 64
    // steps and accepts -32 to 32, that is 45 degrees each way.
    if (((Direction(bx, by) - d + curvatureTurns / 2) & 255) > curvatureTurns) return;
    if (best < thresholdLevel || !PassesContrast(bx, by, best, ox, oy)) return;
    x = bx, y = by;
    used[static_cast<size_t>(y) * width + x] = 1;
    // Sub-pixel: the vertex of a parabola through three samples across the edge.
    double a = Magnitude(x - px, y - py), c = best, e = Magnitude(x + px, y + py);
    double den = a + e - 2 * c;
    EdgePoint p{static_cast<float>(x), static_cast<float>(y)};
    if (den != 0) {
      // t is in units of (px, py). Samples 600, 1000, 800 give den = -600 and t = 1/6, a small
      // shift towards the stronger side. A shift of 2 or more is not believed and the whole pixel
      // is kept.
      double t = (a - e) / (2 * den);
      if (std::fabs(t) < 2) p = {static_cast<float>(x + t * px), static_cast<float>(y + t * py)};
    }
    chain->points.Add(p);
  }
}

void EdgeDetector::TraceEdges() {
  for (int y = ky; y < height - ky; y++) {
    for (int x = kx; x < width - kx; x++) {
      if (!IsSeed(x, y)) continue;
      int d = Direction(x, y);
      int ox = static_cast<int>(std::rint(hx * cosTable[d])),
          oy = static_cast<int>(std::rint(hy * sinTable[d]));
      // Marked before following, so neither walk can step back onto the seed.
      used[static_cast<size_t>(y) * width + x] = 1;
      auto* chain = new EdgeChain();
      chain->points.Add({static_cast<float>(x), static_cast<float>(y)});
      int o = Octant(d);
      FollowEdge(x, y, d, (o + 2) & 7, ox, oy, chain);
      // The first walk leaves the seed at the front. Reversing puts it last, so the second walk
      // continues from it and the chain runs in one direction, with the gradient a quarter turn
      // ahead of the direction of travel.
      std::reverse(chain->points.Items(), chain->points.Items() + chain->points.Count());
      FollowEdge(x, y, d, (o - 2) & 7, ox, oy, chain);
      // A short chain is dropped, but its pixels stay used so no later seed
      // grows over them.
      if (chain->points.Count() >= settings.minLength) {
        chains.Add(chain);
      } else {
        delete chain;
      }
    }
  }
}

// Fits a line through points i0 to i1, then projects the extreme point onto it to get the end.
// Needs i0 <= i1, which FitChainEnds ensures.
void EdgeDetector::FitChainEnd(const EdgeChain* chain, int i0, int i1, EdgePoint extreme,
                               EdgeChainEnd* end) const {
  int n = i1 - i0 + 1;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, mag = 0;
  for (int i = i0; i <= i1; i++) {
    EdgePoint p = chain->points[i];
    sx += p.x, sy += p.y, sxx += p.x * p.x, syy += p.y * p.y, sxy += p.x * p.y;
    int px = std::clamp(static_cast<int>(std::rint(p.x)), 0, width - 1);
    int py = std::clamp(static_cast<int>(std::rint(p.y)), 0, height - 1);
    mag += Magnitude(px, py);
  }
  double mx = sx / n, my = sy / n;
  double vx = sxx / n - mx * mx, vy = syy / n - my * my, cxy = sxy / n - mx * my;
  double ux, uy;
  // Dividing by the larger variance keeps the slope bounded for vertical as well as horizontal
  // edges.
  if (std::fabs(vx) > std::fabs(vy)) {
    double s = cxy / vx;
    ux = 1 / std::sqrt(s * s + 1), uy = s / std::sqrt(s * s + 1);
  } else {
    double s = vy != 0 ? cxy / vy : 0;  // a single point: any direction
    ux = s / std::sqrt(s * s + 1), uy = 1 / std::sqrt(s * s + 1);
  }
  double t = ux * (extreme.x - mx) + uy * (extreme.y - my);
  // Makes the unit vector point outwards, towards the extreme, so inner lies one pixel back into
  // the chain.
  if (t < 0) ux = -ux, uy = -uy, t = -t;
  end->end = {static_cast<float>(mx + t * ux), static_cast<float>(my + t * uy)};
  end->inner = {static_cast<float>(end->end.x - ux), static_cast<float>(end->end.y - uy)};
  // The normal of the outward direction. At end b it matches the gradient, at end a it is half a
  // turn away, so comparisons of end directions work modulo a half turn.
  end->direction = DirectionByte(std::atan2(uy, ux) + M_PI / 2);
  end->magnitude = static_cast<float>(mag / n);
}

// Also drops chains and closes the gaps, so it has to run before corners store chain indices.
void EdgeDetector::FitChainEnds() {
  int kept = 0;
  for (int i = 0; i < chains.Count(); i++) {
    EdgeChain* chain = chains[i];
    int c = chain->points.Count() - 1, u = settings.usable, k = settings.cutoff;
    // A chain no longer than its cut-off has no points to fit its ends to.
    if (c < k) {
      delete chain;
      continue;
    }
    // The outermost k points are left out of the fit. With cutoff 2, usable 5 and 12 points, end a
    // uses points 2 to 7 and end b points 4 to 9.
    int reach = std::min(c, k + u);
    FitChainEnd(chain, k, reach, chain->points[0], &chain->a);
    FitChainEnd(chain, c - reach, c - k, chain->points[c], &chain->b);
    chains[kept++] = chain;
  }
  chains.SetCount(kept);
}

// Extends one end of chain q along its fitted line and records a corner with the chain in this
// cell that it meets after the shortest extension, if there is one.
void EdgeDetector::FindCornerAtEnd(int q, const EdgeChainEnd& qe, const Tab<int>& cell) {
  EdgePoint P = qe.end;
  EdgePoint v = Sub(qe.inner, P);
  int u = settings.usable;
  float bestGap = 0;
  int best = -1;
  uint8_t bestDir = 0;
  float bestMag = 0;
  for (int ci = 0; ci < cell.Count(); ci++) {
    int si = cell[ci];
    if (si == q) continue;
    const EdgeChain* s = chains[si];
    float f = Cross(v, Sub(s->b.end, P)), g = Cross(v, Sub(s->a.end, P));
    EdgePoint o, l;
    int h;
    float mag;
    int j = -1;
    // The ends of s lie on opposite sides of the extended line, so s may cross it in the middle.
    // The first point on the far side from end a then gives the local segment and direction.
    if ((f > 0) != (g > 0)) {
      int n = s->points.Count();
      for (int k = 1; k < n; k++) {
        if ((Cross(v, Sub(s->points[k], P)) > 0) != (g > 0)) {
          j = k;
          break;
        }
      }
      if (j > 0) {
        o = s->points[j - 1], l = s->points[j];
        EdgePoint from = s->points[std::max(j - u, 0)], to = s->points[std::min(j + u, n - 1)];
        h = DirectionByte(std::atan2(to.y - from.y, to.x - from.x) + M_PI / 2);
        mag = std::sqrt(s->a.magnitude * s->b.magnitude);
      }
    }
    // No crossing found: use the fitted line of whichever end of s lies nearer to the extended
    // line.
    if (j <= 0) {
      const EdgeChainEnd& se = std::fabs(g) > std::fabs(f) ? s->b : s->a;
      o = se.end, l = se.inner, h = se.direction, mag = se.magnitude;
    }
    // Edges closer to parallel (modulo a half turn) than the sharpness allow.
    if (((h - qe.direction + sharpnessTurns / 2) & 127) <= sharpnessTurns) continue;
    EdgePoint r = Sub(l, o);
    float den = Cross(v, r);
    if (den == 0) continue;
    float along = Cross(Sub(o, P), r) / den;  // X = P + along·v
    EdgePoint X{P.x + along * v.x, P.y + along * v.y};
    float w = along * (v.x * v.x + v.y * v.y);
    // v points into the chain, so a positive value means the lines meet within or behind q, not
    // beyond its end.
    if (w > 0) continue;
    float gap = -w;
    EdgePoint xo = Sub(X, o);
    if (gap > settings.intersect || std::sqrt(xo.x * xo.x + xo.y * xo.y) > settings.intersect)
      continue;
    if (best < 0 || gap < bestGap)
      best = si, bestGap = gap, bestDir = static_cast<uint8_t>(h), bestMag = mag;
  }
  if (best < 0) return;
  EdgePoint c{P.x - bestGap * v.x, P.y - bestGap * v.y};
  if (!(c.x >= kx && c.x < width - kx && c.y >= ky && c.y < height - ky)) return;
  EdgeCorner corner;
  // The lower index goes first, with its direction, so a corner seen from either chain gets the
  // same key for MergeCorners.
  bool qFirst = q < best;
  corner.chains[0] = qFirst ? q : best;
  corner.chains[1] = qFirst ? best : q;
  corner.directions[0] = qFirst ? qe.direction : bestDir;
  corner.directions[1] = qFirst ? bestDir : qe.direction;
  corner.point = c;
  corner.strength = std::sqrt(qe.magnitude * bestMag);
  corners.Add(corner);
}

void EdgeDetector::FindCorners() {
  int gw = (width + kCell - 1) / kCell, gh = (height + kCell - 1) / kCell;
  if (gw <= 0 || gh <= 0) return;
  std::vector<Tab<int>> grid(static_cast<size_t>(gw) * gh);
  // Each end is pushed out by this distance, and the chain is listed in every cell of the box
  // around the two pushed ends. A pair sharing several cells is therefore sighted several times.
  float reach = static_cast<float>(settings.intersect + settings.intersectMargin);
  for (int i = 0; i < chains.Count(); i++) {
    const EdgeChain* c = chains[i];
    auto pushed = [reach](const EdgeChainEnd& e) {
      return EdgePoint{e.end.x + reach * (e.end.x - e.inner.x),
                       e.end.y + reach * (e.end.y - e.inner.y)};
    };
    EdgePoint a = pushed(c->a), b = pushed(c->b);
    auto cellOf = [](float v, int n) {
      return std::clamp(static_cast<int>(std::floor(v / kCell)), 0, n - 1);
    };
    int x0 = cellOf(std::min(a.x, b.x), gw), x1 = cellOf(std::max(a.x, b.x), gw);
    int y0 = cellOf(std::min(a.y, b.y), gh), y1 = cellOf(std::max(a.y, b.y), gh);
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) grid[static_cast<size_t>(y) * gw + x].Add(i);
  }
  corners.Reserve(10000);
  for (const Tab<int>& cell : grid) {
    for (int ci = 0; ci < cell.Count(); ci++) {
      FindCornerAtEnd(cell[ci], chains[cell[ci]]->a, cell);
      FindCornerAtEnd(cell[ci], chains[cell[ci]]->b, cell);
    }
  }
}

// One corner per pair of chains, at the mean of its sightings; the first
// sighting supplies the directions and strength.
void EdgeDetector::MergeCorners() {
  EdgeCorner* first = corners.Items();
  // The sort must be stable, so that the sighting found first leads its group. Sightings at x = 10
  // and x = 12 merge to 11.
  std::stable_sort(first, first + corners.Count(), [](const EdgeCorner& a, const EdgeCorner& b) {
    return a.chains[0] != b.chains[0] ? a.chains[0] < b.chains[0] : a.chains[1] < b.chains[1];
  });
  int kept = 0;
  for (int i = 0; i < corners.Count();) {
    int j = i;
    double sx = 0, sy = 0;
    while (j < corners.Count() && corners[j].chains[0] == corners[i].chains[0] &&
           corners[j].chains[1] == corners[i].chains[1]) {
      sx += corners[j].point.x, sy += corners[j].point.y;
      j++;
    }
    EdgeCorner merged = corners[i];
    merged.point = {static_cast<float>(sx / (j - i)), static_cast<float>(sy / (j - i))};
    corners[kept++] = merged;
    i = j;
  }
  corners.SetCount(kept);
}

// Expects filled gradient maps. Nothing here clears the used map, the chains or the corners, so
// results add to what the detector already holds.
void EdgeDetector::Detect() {
  TraceEdges();
  FitChainEnds();
  FindCorners();
  MergeCorners();
}

// The caller gets the pixel block and must release it with free. Rows are padded to four bytes
// (width 5 takes 16), and the positive height means bottom-up, hence the flipped row index in the
// drawing methods.
int EdgeDetector::MakePicture(BITMAPINFOHEADER* header, uint8_t** pixels, int* rowBytes) const {
  *rowBytes = (3 * width + 3) & ~3;
  std::memset(header, 0, sizeof(*header));
  header->biSize = 40;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  *pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(*rowBytes) * height + 1, 1));
  return *pixels != nullptr;
}

int EdgeDetector::DrawGradient(BITMAPINFOHEADER* header, uint8_t** pixels) {
  int rowBytes;
  if (!MakePicture(header, pixels, &rowBytes)) return 0;
  // The magnitude shown at full brightness; with a setting of 0 or less, every pixel is drawn at
  // full brightness.
  double full = settings.saturated * 32767;
  for (int y = 0; y < height; y++) {
    uint8_t* row = *pixels + static_cast<size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; x++) {
      double level = full > 0 ? std::min(1.0, Magnitude(x, y) / full) : 1.0;
      WheelColour(Direction(x, y), 255 * level, row + 3 * x);
    }
  }
  return 1;
}

int EdgeDetector::DrawEdgeChains(BITMAPINFOHEADER* header, uint8_t** pixels) {
  int rowBytes;
  if (!MakePicture(header, pixels, &rowBytes)) return 0;
  auto pixelAt = [&](EdgePoint p) -> uint8_t* {
    int x = static_cast<int>(std::rint(p.x)), y = static_cast<int>(std::rint(p.y));
    if (x < 0 || x >= width || y < 0 || y >= height) return nullptr;
    return *pixels + static_cast<size_t>(height - 1 - y) * rowBytes + 3 * x;
  };
  for (int i = 0; i < chains.Count(); i++) {
    const Tab<EdgePoint>& pts = chains[i]->points;
    EdgePoint span = Sub(pts[pts.Count() - 1], pts[0]);
    uint8_t colour[3];
    // The quarter turn converts the chain's overall direction of travel to its gradient direction,
    // so the colours agree with DrawGradient.
    WheelColour(DirectionByte(std::atan2(span.y, span.x) + M_PI / 2), 229.5, colour);
    for (int k = 0; k < pts.Count(); k++)
      if (uint8_t* p = pixelAt(pts[k])) std::memcpy(p, colour, 3);
  }
  // Drawn after the chains so the grey corner dots stay visible on top of them.
  for (int i = 0; i < corners.Count(); i++)
    if (uint8_t* p = pixelAt(corners[i].point)) std::memset(p, 240, 3);
  return 1;
}

void EdgeDetector::StoreCornerBlips(Tab<uint8_t>* out) const {
  // Rounds 256 steps to 32 and wraps: 252 becomes 32, which is 0.
  auto steps32 = [](int d) { return static_cast<int>(std::floor(d / 8.0 + 0.5)) & 31; };
  for (int i = 0; i < corners.Count(); i++) {
    const EdgeCorner& c = corners[i];
    uint8_t blip[32];
    // Bytes that no field below overwrites stay 0xFF: 0 to 7, 16 to 23, 30 and 31.
    std::memset(blip, 0xFF, sizeof(blip));
    // Pixel centres map to the range -1 to 1; at width 100, x = 49.5 gives 0.
    float uv[2] = {static_cast<float>(2 * (c.point.x + 0.5) / width - 1),
                   static_cast<float>(2 * (c.point.y + 0.5) / height - 1)};
    std::memcpy(blip + 8, uv, 8);
    int a = steps32(c.directions[0]), b = steps32(c.directions[1]);
    int p = a, r = b;
    // Orders the pair so that going from p to r takes at most half a turn. Directions 4 and 30, in
    // either order, give p = 30 and r = 4, six steps apart, and the code 0x23C4.
    if (((b - a) & 31) > 16) p = b, r = a;
    uint16_t code = static_cast<uint16_t>(0x2000 + 32 * p + r);
    uint16_t zero = 0;
    uint16_t strength =
        static_cast<uint16_t>(std::min(65535.0, std::rint(static_cast<double>(c.strength))));
    std::memcpy(blip + 24, &code, 2);
    std::memcpy(blip + 26, &zero, 2);
    std::memcpy(blip + 28, &strength, 2);
    int at = out->Count();
    out->SetCount(at + 32);
    std::memcpy(&(*out)[at], blip, 32);
  }
}
