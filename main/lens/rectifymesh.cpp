// The grid mesh: every row and column of grid points a pair of natural
// splines; a grid position maps through the curve crossing the rows at its
// grid x and the one crossing the columns at its grid y, intersected.
#include <algorithm>
#include <cmath>

#include "core/spline.h"
#include "lens/rectifygrid.h"

// Keeps params strictly increasing, as the spline setup needs. A second point at the same position
// replaces the first. The second derivatives are not updated here, so Prepare has to follow the
// last Insert.
void GridLine::Insert(double position, double x, double y) {
  auto it = std::lower_bound(params.begin(), params.end(), position);
  const size_t i = static_cast<size_t>(it - params.begin());
  if (it != params.end() && *it == position) {
    xs[i] = x, ys[i] = y;
    return;
  }
  params.insert(it, position);
  xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(i), x);
  ys.insert(ys.begin() + static_cast<std::ptrdiff_t>(i), y);
}

// Computes the second derivatives of x and y as two splines over the same parameter. Lines with
// fewer than two points are left alone, and Eval handles them without derivatives.
void GridLine::Prepare() {
  const int n = Count();
  if (n < 2) return;
  xs2.resize(static_cast<size_t>(n));
  ys2.resize(static_cast<size_t>(n));
  SplineSetup(params.data(), xs.data(), n, xs2.data());
  SplineSetup(params.data(), ys.data(), n, ys2.data());
}

void GridLine::Eval(double p, double* x, double* y, double* dx, double* dy) const {
  const int n = Count();
  // A single point gives a constant position with zero slope, an empty line gives the origin.
  if (n < 2) {
    *x = n ? xs[0] : 0, *y = n ? ys[0] : 0, *dx = *dy = 0;
    return;
  }
  SplineEvalSlope(params.data(), xs.data(), xs2.data(), n, x, dx, p);
  SplineEvalSlope(params.data(), ys.data(), ys2.data(), n, y, dy, p);
}

// Lines stay sorted by key. Use the returned reference before the next call, since an insertion
// can move the lines.
GridLine& GridLineSet::FindOrAdd(int key) {
  auto it = std::lower_bound(lines.begin(), lines.end(), static_cast<double>(key),
                             [](const GridLine& l, double k) { return l.key < k; });
  if (it != lines.end() && it->key == key) return *it;
  GridLine line;
  line.key = key;
  return *lines.insert(it, std::move(line));
}

// Raising the generation makes each CrossCurves built on the old mesh rebuild at its next use.
void RectifyGrid::ClearPoints() {
  ++meshGeneration;
  gridPoints.clear();
  imagePoints.clear();
  columns.lines.clear();
  rows.lines.clear();
  bitmap.clear();
  cellIndex.clear();
  bitMinX = bitMinY = 0, bitMaxX = bitMaxY = -1, bytesPerRow = 0;
  // Minimum above maximum marks an empty grid, which PlanOutput's range test then refuses.
  gridMinX = gridMinY = 1073741824;
  gridMaxX = gridMaxY = -1073741824;
}

// Rebuilds the splines and the cell tables from gridPoints and imagePoints. It has to run after
// any change to those arrays, because the lookups read only what is built here.
bool RectifyGrid::BuildMesh() {
  ++meshGeneration;
  columns.lines.clear();
  rows.lines.clear();
  const size_t n = gridPoints.size() / 2;
  int minX = 1073741824, minY = 1073741824, maxX = -1073741824, maxY = -1073741824;
  for (size_t i = 0; i < n; ++i) {
    const double X = std::rint(gridPoints[2 * i]), Y = std::rint(gridPoints[2 * i + 1]);
    // Written as a negated comparison so that NaN is refused too, and done before the casts so
    // that they stay within int.
    if (!(std::fabs(X) < 1e9) || !(std::fabs(Y) < 1e9)) {
      meshError = "The grid spans over 4096 cells on an axis: check the grid trackers' names.";
      return false;
    }
    minX = std::min(minX, static_cast<int>(X)), maxX = std::max(maxX, static_cast<int>(X));
    minY = std::min(minY, static_cast<int>(Y)), maxY = std::max(maxY, static_cast<int>(Y));
  }
  // The tables below take one entry per cell of the bounding rectangle, so two stray points far
  // apart would demand a huge allocation.
  if (n && (static_cast<int64_t>(maxX) - minX >= kMaxGridCellsPerAxis ||
            static_cast<int64_t>(maxY) - minY >= kMaxGridCellsPerAxis)) {
    meshError = "The grid spans over 4096 cells on an axis: check the grid trackers' names.";
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const int X = static_cast<int>(std::rint(gridPoints[2 * i])), Y = static_cast<int>(std::rint(gridPoints[2 * i + 1]));
    const double x = imagePoints[2 * i], y = imagePoints[2 * i + 1];
    // Each point lies on two curves: its column, with grid y as the parameter, and its row, with
    // grid x as the parameter.
    columns.FindOrAdd(X).Insert(Y, x, y);
    rows.FindOrAdd(Y).Insert(X, x, y);
  }
  gridMinX = minX, gridMinY = minY, gridMaxX = maxX, gridMaxY = maxY;
  // Only after all insertions, because every point of a line affects its second derivatives.
  for (GridLine& l : columns.lines) l.Prepare();
  for (GridLine& l : rows.lines) l.Prepare();
  bitMinX = minX, bitMinY = minY, bitMaxX = maxX, bitMaxY = maxY;
  bitmap.clear();
  cellIndex.clear();
  if (!n) return true;
  // Rounds up to whole bytes: X from 0 to 8 is 9 cells, and (8 + 8) / 8 = 2 bytes.
  bytesPerRow = (maxX - minX + 8) / 8;
  const int width = maxX - minX + 1, height = maxY - minY + 1;
  bitmap.assign(static_cast<size_t>(bytesPerRow) * height, 0);
  cellIndex.assign(static_cast<size_t>(width) * height, -1);
  for (size_t i = 0; i < n; ++i) {
    const int X = static_cast<int>(std::rint(gridPoints[2 * i])) - minX;
    const int Y = static_cast<int>(std::rint(gridPoints[2 * i + 1])) - minY;
    // Cell offset 10 is bit 2 of byte 1. When two points share a cell the later index stays in
    // cellIndex, matching the point that Insert kept.
    bitmap[static_cast<size_t>(Y) * bytesPerRow + X / 8] |= static_cast<uint8_t>(1u << (X % 8));
    cellIndex[static_cast<size_t>(Y) * width + X] = static_cast<int>(i);
  }
  return true;
}

bool RectifyGrid::Occupied(int x, int y) const {
  if (bitmap.empty() || x < bitMinX || x > bitMaxX || y < bitMinY || y > bitMaxY) return false;
  const int X = x - bitMinX;
  return (bitmap[static_cast<size_t>(y - bitMinY) * bytesPerRow + X / 8] >> (X % 8)) & 1;
}

// Gives the point's number, or -1 for an empty or outside cell. The coordinates are at twice that
// number in gridPoints and imagePoints.
int RectifyGrid::CellIndex(int x, int y) const {
  if (cellIndex.empty() || x < bitMinX || x > bitMaxX || y < bitMinY || y > bitMaxY) return -1;
  return cellIndex[static_cast<size_t>(y - bitMinY) * (bitMaxX - bitMinX + 1) + (x - bitMinX)];
}

// Builds the curve of constant grid x (throughRows) or constant grid y by evaluating each crossing
// line at p. The samples are keyed by the line's own number, so the result runs along the other
// axis. Fewer than two samples make the curve unusable.
int RectifyGrid::BuildCross(GridLine* cross, bool throughRows, double p) const {
  cross->Clear();
  cross->key = p;
  const GridLineSet& set = throughRows ? rows : columns;
  const int lo = static_cast<int>(std::floor(p)), hi = static_cast<int>(std::ceil(p));
  for (const GridLine& line : set.lines) {
    // A line may be extrapolated past its end points, but by no more than margin.
    if (!line.Count() || p < line.params.front() - margin || p > line.params.back() + margin) continue;
    const int k = static_cast<int>(line.key);
    // Skips a line where neither whole cell beside p is tracked, so its spline does not supply
    // positions across a wide gap. For p = 2.3 on row 4, cell (2, 4) or (3, 4) must be tracked.
    const bool near = throughRows ? Occupied(lo, k) || Occupied(hi, k) : Occupied(k, lo) || Occupied(k, hi);
    if (!near) continue;
    double x, y, dx, dy;
    line.Eval(p, &x, &y, &dx, &dy);
    cross->Insert(line.key, x, y);
  }
  cross->Prepare();
  return cross->Count();
}

// Intersects the two cross curves with Newton steps. Returns 0 when either has fewer than two
// samples; otherwise 1, also for extrapolated positions, which only inside tells apart. The pixel,
// detail and inside pointers may be null.
int RectifyGrid::GridToImage(CrossCurves* cc, double* pixel, double* detail, int* inside, double gx,
                             double gy) const {
  GridLine& C = cc->column;
  GridLine& R = cc->row;
  if (cc->mesh != this || cc->generation != meshGeneration) {
    cc->mesh = this, cc->generation = meshGeneration;
    cc->columnBuilt = cc->rowBuilt = false;
  }
  // The keys are compared exactly, so callers gain from the cache only by repeating the very same
  // coordinate.
  if (!cc->columnBuilt || C.key != gx) BuildCross(&C, true, gx), cc->columnBuilt = true;
  if (!cc->rowBuilt || R.key != gy) BuildCross(&R, false, gy), cc->rowBuilt = true;
  if (C.Count() < 2 || R.Count() < 2) return 0;
  // The column curve runs along grid y and the row curve along grid x, so the requested position
  // itself is the first guess.
  double s = gy, t = gx;
  double c[2], cd[2], r[2], rd[2];
  C.Eval(s, &c[0], &c[1], &cd[0], &cd[1]);
  R.Eval(t, &r[0], &r[1], &rd[0], &rd[1]);
  double d = std::hypot(c[0] - r[0], c[1] - r[1]);
  for (int accepted = 0; d >= 1e-8 && accepted < 10; ++accepted) {
    // ds C' - dt R' = R - C
    const double ex = r[0] - c[0], ey = r[1] - c[1];
    // Zero when the tangents are parallel. With C' = (0, 1), R' = (1, 0) and R - C = (0.1, 0.2),
    // det is 1, ds is 0.2 and dt is -0.1.
    const double det = -cd[0] * rd[1] + rd[0] * cd[1];
    if (det == 0) break;
    const double ds = (-ex * rd[1] + rd[0] * ey) / det;
    const double dt = (cd[0] * ey - cd[1] * ex) / det;
    double c2[2], cd2[2], r2[2], rd2[2];
    C.Eval(s + ds, &c2[0], &c2[1], &cd2[0], &cd2[1]);
    R.Eval(t + dt, &r2[0], &r2[1], &rd2[0], &rd2[1]);
    const double d2 = std::hypot(c2[0] - r2[0], c2[1] - r2[1]);
    // A step counts only if it brings the curves closer. The negated test also stops on NaN, and
    // the last accepted position stays in use.
    if (!(d2 < d)) break;
    s += ds, t += dt, d = d2;
    std::copy(c2, c2 + 2, c), std::copy(cd2, cd2 + 2, cd), std::copy(r2, r2 + 2, r), std::copy(rd2, rd2 + 2, rd);
  }
  // Any gap that remains is split evenly between the two curves.
  const double px = (c[0] + r[0]) / 2, py = (c[1] + r[1]) / 2;
  if (pixel) {
    // From image units to source pixels: px = 0 in a source 1920 wide gives 960.
    pixel[0] = (px * inverseAspect + 1) * 0.5 * sourceWidth;
    pixel[1] = (py + 1) * 0.5 * sourceHeight;
  }
  if (detail) {
    // Position, then its derivative along grid x, then along grid y. InvertMesh reads its matrix
    // in this order.
    detail[0] = px, detail[1] = py;
    detail[2] = rd[0], detail[3] = rd[1];
    detail[4] = cd[0], detail[5] = cd[1];
  }
  if (inside)
    *inside = s >= C.params.front() - margin && s <= C.params.back() + margin && t >= R.params.front() - margin &&
              t <= R.params.back() + margin;
  return 1;
}

// Newton's method on the grid position: g carries the seed in and the result out. Returns 0 only
// when the mesh cannot be evaluated at some step. Ending on a singular matrix or after 20 steps
// also returns 1, with g as far as it got.
int RectifyGrid::InvertMesh(CrossCurves* cc, double wantX, double wantY, double g[2], int* inside) const {
  for (int step = 0; step < 20; ++step) {
    double det[6];
    if (!GridToImage(cc, nullptr, det, inside, g[0], g[1])) return 0;
    const double ex = wantX - det[0], ey = wantY - det[1];
    // The error is squared, so this stops within 1e-8 image units.
    if (ex * ex + ey * ey < 1e-16) break;
    // [dx/dgx dx/dgy; dy/dgx dy/dgy] dG = e
    const double a = det[2], b = det[4], c = det[3], d = det[5];
    const double D = a * d - b * c;
    if (D == 0) break;
    g[0] += (ex * d - b * ey) / D;
    g[1] += (a * ey - c * ex) / D;
  }
  return 1;
}
