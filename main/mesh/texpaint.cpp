/*
 * Replays brush strokes onto the alpha channel of a float texture, one stroke after another. For
 * each stroke SetupSpots turns the key points into a dense path in texels and has Segments derive
 * directions and lengths, SetupBlocks lists the tiles within reach, and Run paints them, on the
 * pool when it has threads. The steps must keep this order, because each reads members the
 * previous one filled. During painting the path and tile records are only read and each tile
 * writes just its own texels, so tiles can run in any order.
 */
#include "mesh/texpaint.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A natural cubic spline through (x[i], y[i]), x strictly rising: the
// second derivatives.
void NaturalSpline(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>* y2) {
  // Solves the tridiagonal system in two sweeps: forward, y2 holds the elimination factor and u
  // the reduced right side; backward, y2 becomes the second derivative. Both end values stay 0. An
  // empty x must not get here, since n - 1 would wrap.
  size_t n = x.size();
  y2->assign(n, 0.0);
  std::vector<double> u(n, 0.0);
  for (size_t i = 1; i + 1 < n; i++) {
    double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    double p = sig * (*y2)[i - 1] + 2;
    (*y2)[i] = (sig - 1) / p;
    double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  for (size_t k = n - 1; k-- > 1;) (*y2)[k] = (*y2)[k] * (*y2)[k + 1] + u[k];
}

double SplineAt(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y2,
                double at) {
  size_t hi = std::lower_bound(x.begin(), x.end(), at) - x.begin();
  // Keeps lo and hi inside the knots: at the first knot lower_bound gives 0, which becomes the
  // segment from 0 to 1, and a position past the last knot extends the final segment.
  hi = std::min(std::max<size_t>(hi, 1), x.size() - 1);
  size_t lo = hi - 1;
  double h = x[hi] - x[lo], a = (x[hi] - at) / h, b = (at - x[lo]) / h;
  return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * h * h / 6;
}

// A double as a tile-range int, kept far from int overflow.
int ClampInt(double v) { return int(std::min(std::max(v, -1e9), 1e9)); }

}  // namespace

MTGPaintTask::MTGPaintTask(float* tex, int width, int height)
    : texture(tex), W(width), H(height), tilesX((width + 15) / 16), tilesY((height + 15) / 16) {}

bool MTGPaintTask::SetupSpots(const StrokeHeader& s, const double* points, int pointCount) {
  path.clear();
  if (W < 1 || H < 1) return false;
  if (s.keyType != 0 && s.keyType != 1) return false;
  if (!std::isfinite(s.density) || !std::isfinite(s.size) || !std::isfinite(s.sharpness)) return false;
  int start = std::max(s.firstKey, 0);
  if (start >= pointCount) return false;
  int count = int(std::min<int64_t>(s.keyCount, int64_t(pointCount) - start));
  if (count <= 0) return false;
  density = s.density;
  sharpness = s.sharpness;
  // The brush size is a fraction of the longer side: 0.01 on a 2048 x 1024 texture is a radius of
  // 20.48 texels, which makes the spacing below 4.096.
  radius = double(std::max(W, H)) * s.size;
  if (!(radius >= 1e-3) || !std::isfinite(radius)) return false;
  radiusCeil = int(std::ceil(radius));
  invRadius = 1 / radius;
  // Infinite for a sharpness of 1, but PaintBlock then never takes the soft branch that uses it,
  // because w <= sharpness catches everything up to the rim.
  invSoft = 1 / (1 - sharpness);
  std::vector<double> pts;
  for (int i = 0; i < count; i++) {
    double x = points[2 * (start + i)] * (W - 1), y = points[2 * (start + i) + 1] * (H - 1);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    pts.push_back(x);
    pts.push_back(y);
  }
  const double spacing = 0.2 * radius;
  double total = 0;
  for (int i = 1; i < count; i++) total += std::hypot(pts[2 * i] - pts[2 * i - 2], pts[2 * i + 1] - pts[2 * i - 1]);
  if (total / spacing + count > double(kMaxPaintPathPoints)) return false;
  if (s.keyType == 1) {
    path.assign(pts.begin(), pts.begin() + 2);
    double carry = spacing;  // along the path to the next extra point
    for (int i = 1; i < count; i++) {
      double ax = pts[2 * i - 2], ay = pts[2 * i - 1], bx = pts[2 * i], by = pts[2 * i + 1];
      double L = std::hypot(bx - ax, by - ay), pos = carry;
      for (; pos < L; pos += spacing) {
        path.push_back(ax + (bx - ax) * pos / L);
        path.push_back(ay + (by - ay) * pos / L);
      }
      // The distance left over carries into the next segment, so extra points stay evenly spaced
      // along the path across corners. With spacing 4, a first segment of 10 gets points at 4 and
      // 8 and passes on 2; one of 8 gets a point at 4 only, as its end is added below anyway.
      carry = pos - L > 0 ? pos - L : spacing;
      path.push_back(bx);
      path.push_back(by);
    }
  } else if (count == 1) {
    path = pts;
  } else {
    // Chord lengths; repeated points add no knot (the curve is the same).
    std::vector<double> c{0}, xs{pts[0]}, ys{pts[1]};
    for (int i = 1; i < count; i++) {
      double d = std::hypot(pts[2 * i] - xs.back(), pts[2 * i + 1] - ys.back());
      if (d == 0) continue;
      c.push_back(c.back() + d);
      xs.push_back(pts[2 * i]);
      ys.push_back(pts[2 * i + 1]);
    }
    // Rounds up so that a step along the chord length does not exceed the spacing: length 10 and
    // spacing 4 give 3 steps of 3.33. When all points coincide m is 0, the path stays empty and
    // the stroke is refused.
    int m = int(std::ceil(c.back() / spacing));
    if (m >= 1) {
      std::vector<double> x2, y2;
      NaturalSpline(c, xs, &x2);
      NaturalSpline(c, ys, &y2);
      for (int k = 1; k <= m; k++) {
        double at = c.back() * k / m;
        path.push_back(SplineAt(c, xs, x2, at));
        path.push_back(SplineAt(c, ys, y2, at));
      }
    }
  }
  Segments();
  return !path.empty();
}

void MTGPaintTask::Segments() {
  dir.clear();
  len.clear();
  size_t n = path.size() / 2;
  // A lone point becomes one segment of zero length, so PaintBlock measures the plain distance to
  // it and paints a dot.
  if (n == 1) {
    dir = {1, 0};
    len = {0};
    return;
  }
  for (size_t k = 0; k + 1 < n; k++) {
    double dx = path[2 * k + 2] - path[2 * k], dy = path[2 * k + 3] - path[2 * k + 1], l = std::hypot(dx, dy);
    dir.push_back(l > 0 ? dx / l : 0);
    dir.push_back(l > 0 ? dy / l : 0);
    len.push_back(l);
  }
}

void MTGPaintTask::SetupBlocks() {
  tileRec.assign(size_t(tilesX) * tilesY, Tile{INT_MAX, INT_MIN, 0});
  tiles.clear();
  int n = int(path.size() / 2);
  if (n == 0) return;
  bool closed = n >= 3 && path[0] == path[2 * n - 2] && path[1] == path[2 * n - 1];
  int rc0 = INT_MAX, rc1 = INT_MIN, rr0 = INT_MAX, rr1 = INT_MIN;
  for (int i = 0; i < n; i++) {
    double x = path[2 * i], y = path[2 * i + 1];
    int c0 = std::max(0, ClampInt(std::floor(x - radiusCeil))) / 16;
    int c1 = std::min(std::max(0, ClampInt(std::ceil(x + radiusCeil)) + 15) / 16, tilesX - 1);
    int r0 = std::max(0, ClampInt(std::floor(y - radiusCeil))) / 16;
    int r1 = std::min(std::max(0, ClampInt(std::ceil(y + radiusCeil)) + 15) / 16, tilesY - 1);
    c0 = std::min(c0, tilesX - 1);
    r0 = std::min(r0, tilesY - 1);
    rc0 = std::min(rc0, c0), rc1 = std::max(rc1, c1), rr0 = std::min(rr0, r0), rr1 = std::max(rr1, r1);
    for (int r = r0; r <= r1; r++)
      for (int c = c0; c <= c1; c++) {
        Tile& t = tileRec[size_t(r) * tilesX + c];
        t.first = std::min(t.first, i);
        t.last = std::max(t.last, i);
      }
  }
  if (closed)
    for (int r = rr0; r <= rr1; r++)
      for (int c = rc0; c <= rc1; c++) tileRec[size_t(r) * tilesX + c].fill = 1;
  for (int t = 0; t < tilesX * tilesY; t++)
    if (tileRec[t].first <= tileRec[t].last || tileRec[t].fill) tiles.push_back(t);
}

void MTGPaintTask::PaintBlock(int tile) {
  const Tile& rec = tileRec[tile];
  int n = int(path.size() / 2);
  // Segment k joins points k and k + 1, so points 3 to 5 touch segments 2 to 5, and the final
  // point starts none. A tile listed only for the fill still has first above last, which leaves
  // the range empty.
  int segFirst = std::max(rec.first - 1, 0), segLast = rec.last;
  if (n > 1 && segLast == n - 1) segLast--;
  bool fill = rec.fill && n > 1;
  int x0 = 16 * (tile % tilesX), y0 = 16 * (tile / tilesX);
  for (int y = y0; y < std::min(y0 + 16, H); y++)
    for (int x = x0; x < std::min(x0 + 16, W); x++) {
      double o = 0;
      if (segFirst <= segLast) {
        double best = INFINITY;
        for (int k = segFirst; k <= segLast; k++) {
          if (n > 1 && len[k] == 0) continue;
          double px = x - path[2 * k], py = y - path[2 * k + 1];
          double along = std::min(std::max(px * dir[2 * k] + py * dir[2 * k + 1], 0.0), len[k]);
          best = std::min(best, std::hypot(px - along * dir[2 * k], py - along * dir[2 * k + 1]));
        }
        double w = best * invRadius;
        // With sharpness 0.5, a texel at 0.75 of the radius gets (1 - 0.75) * 2 = 0.5 of the
        // density.
        double a = w <= sharpness ? 1 : w < 1 ? (1 - w) * invSoft : 0;
        o = density >= 0 ? std::max(density * a, 0.0) : std::min(density * a, 0.0);
      }
      if (fill) {
        int wind = 0;
        // Sums signed crossings over the whole path, not just the tile's range, since any edge may
        // help enclose the texel. The half-open tests on y count a vertex shared by two edges
        // once.
        for (int k = 0; k + 1 < n; k++) {
          double ax = path[2 * k], ay = path[2 * k + 1], bx = path[2 * k + 2], by = path[2 * k + 3];
          double c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
          if (ay <= y && y < by && c > 0) wind++;
          else if (by <= y && y < ay && c < 0) wind--;
        }
        if (wind != 0) o = density >= 0 ? std::max(o, density) : std::min(o, density);
      }
      float& A = texture[(size_t(y) * W + x) * 4 + 3];
      // From alpha 0.4, o = 0.5 gives 0.7 and o = -0.5 gives 0.2.
      A = density >= 0 ? float(A * (1 - o) + o) : float(A * (1 + o));
    }
}

void MTGPaintTask::Run(int first, int count, int) {
  for (int i = first; i < first + count; i++) PaintBlock(tiles[i]);
}

void PaintStrokes(const StrokeHeader* strokes, int strokeCount, const double* points, int pointCount,
                  float* texture, int W, int H, int onlyLast, ParallelPool* pool) {
  if (strokeCount <= 0 || W < 1 || H < 1) return;
  MTGPaintTask task(texture, W, H);
  // Strokes go in list order because each blends with the alpha the one before it left.
  for (int i = onlyLast ? strokeCount - 1 : 0; i < strokeCount; i++) {
    if (!task.SetupSpots(strokes[i], points, pointCount)) continue;
    task.SetupBlocks();
    if (task.tiles.empty()) continue;
    if (pool && pool->threads > 0)
      ParallelPool::Run(pool, &task, 0, int(task.tiles.size()), 1);
    else
      task.Run(0, int(task.tiles.size()), 0);
  }
}
