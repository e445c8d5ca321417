// RectiFit: a rational polynomial (numerators up to degree 6 over a shared
// denominator up to degree 3) fitted to the grid points by re-weighted
// linear least squares, then drawn as a dense synthetic grid over the image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <set>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/matrix.h"
#include "lens/rectifygrid.h"

namespace {

// The 65 unknowns are 28 numerator coefficients for X (columns 0..27), 28 for Y (28..55) and 9
// shared denominator coefficients (56..64). The denominator's constant term is fixed at 1 and has
// no column.
constexpr int kCols = 65, kNum = 28, kDen = 9;

// Exponents of the 28 monomials, by total degree and falling power of h.
struct Exps {
  int i[kNum], j[kNum];
  Exps() {
    int k = 0;
    // Gives the order 1, h, l, h^2, h l, l^2 and so on, so index 1 is h and index 2 is l; RectiFit
    // relies on this for its starting model.
    for (int d = 0; d <= 6; ++d)
      for (int a = d; a >= 0; --a) i[k] = a, j[k] = d - a, ++k;
  }
};
const Exps kExp;
const int kDenI[kDen] = {1, 0, 2, 1, 0, 3, 2, 1, 0}, kDenJ[kDen] = {0, 1, 0, 1, 2, 0, 1, 2, 3};

// Bit 0 switches the constant and both linear terms together; degree d from 2 to 6 has bit d - 1,
// so degree 3 is tested with value 4.
bool NumEnabled(int flags, int k) {
  const int d = kExp.i[k] + kExp.j[k];
  if (d <= 1) return flags & 1;
  return (flags >> (d - 1)) & 1;
}
// Denominator degrees 1, 2 and 3 sit on bits 8, 9 and 10, the values 256, 512 and 1024 that
// RectiFit tests.
bool DenEnabled(int flags, int k) {
  const int d = kDenI[k] + kDenJ[k];
  return (flags >> (7 + d)) & 1;
}

double Pow(double x, int n) {
  double r = 1;
  while (n-- > 0) r *= x;
  return r;
}
double Mono(int i, int j, double h, double l) { return Pow(h, i) * Pow(l, j); }
double MonoDh(int i, int j, double h, double l) { return i ? i * Pow(h, i - 1) * Pow(l, j) : 0; }
double MonoDl(int i, int j, double h, double l) { return j ? j * Pow(h, i) * Pow(l, j - 1) : 0; }

}  // namespace

// Sums the enabled terms into two numerators and one denominator, D, which starts at its fixed
// constant 1. Terms switched off are skipped, whatever their coefficient holds.
void EvalRectiFitModel(const double* x, int flags, double h, double l, double* X, double* Y, double* dXdh,
                       double* dYdl) {
  double nx = 0, ny = 0, nxh = 0, nyl = 0, D = 1, Dh = 0, Dl = 0;
  for (int k = 0; k < kNum; ++k) {
    if (!NumEnabled(flags, k)) continue;
    const int i = kExp.i[k], j = kExp.j[k];
    nx += x[k] * Mono(i, j, h, l), ny += x[kNum + k] * Mono(i, j, h, l);
    nxh += x[k] * MonoDh(i, j, h, l), nyl += x[kNum + k] * MonoDl(i, j, h, l);
  }
  for (int k = 0; k < kDen; ++k) {
    if (!DenEnabled(flags, k)) continue;
    const int i = kDenI[k], j = kDenJ[k];
    D += x[56 + k] * Mono(i, j, h, l), Dh += x[56 + k] * MonoDh(i, j, h, l), Dl += x[56 + k] * MonoDl(i, j, h, l);
  }
  *X = nx / D, *Y = ny / D;
  // Quotient rule with X = N / D already known: (N / D)' = (N' - X D') / D.
  if (dXdh) *dXdh = (nxh - *X * Dh) / D;
  if (dYdl) *dYdl = (nyl - *Y * Dl) / D;
}

// Turns each point into two linear equations. X = N / D is multiplied out to N - X (D - 1) = X,
// which is linear in the coefficients; the Y row does the same and shares the denominator columns.
// Both sides carry the weight w, and the current weights return to the base weights, which
// discards earlier re-weighting.
void RectifyGrid::BuildFitSystem() {
  const int flags = opt.fitFlags;
  std::fill(fitA.begin(), fitA.end(), 0.0);
  for (int p = 0; p < fitRows / 2; ++p) {
    const double X = imagePoints[2 * p], Y = imagePoints[2 * p + 1];
    const double h = (gridPoints[2 * p] - fitCx) * fitSx, l = (gridPoints[2 * p + 1] - fitCy) * fitSy;
    double w = 1;
    // Modes 1 and 2 make points count for more the farther they lie from the image centre. At
    // (1.2, 0.9) with offset 1 the radius is 1.5, so mode 1 gives 2.5 and mode 2 gives 3.25; other
    // modes give 1.
    if (opt.weightMode == 2) w = X * X + Y * Y + opt.weightOffset;
    else if (opt.weightMode == 1) w = std::sqrt(X * X + Y * Y) + opt.weightOffset;
    double* rx = &fitA[static_cast<size_t>(2 * p) * kCols];
    double* ry = rx + kCols;
    for (int k = 0; k < kNum; ++k)
      if (NumEnabled(flags, k)) rx[k] = ry[kNum + k] = w * Mono(kExp.i[k], kExp.j[k], h, l);
    for (int k = 0; k < kDen; ++k)
      if (DenEnabled(flags, k)) {
        const double n = Mono(kDenI[k], kDenJ[k], h, l);
        rx[56 + k] = -w * X * n, ry[56 + k] = -w * Y * n;
      }
    fitB[2 * p] = w * X, fitB[2 * p + 1] = w * Y;
    baseWeight[2 * p] = baseWeight[2 * p + 1] = curWeight[2 * p] = curWeight[2 * p + 1] = w;
  }
}

// Measures the current coefficients against the current points, using the same normalisation as
// the fit. It must therefore run before the points or fitCx..fitSy are replaced.
void RectifyGrid::ReportFitErrors(int stage) {
  const int n = fitRows / 2;
  std::vector<double> e(static_cast<size_t>(n));
  double sum = 0, mx = 0;
  for (int p = 0; p < n; ++p) {
    // The linearised residual N - X (D - 1) - X of each row, from the model
    // itself: the same as the weighted row's residual over its weight, and
    // defined for a row whose weight is 0.
    const double X = imagePoints[2 * p], Y = imagePoints[2 * p + 1];
    const double h = (gridPoints[2 * p] - fitCx) * fitSx, l = (gridPoints[2 * p + 1] - fitCy) * fitSy;
    double nx = 0, ny = 0, dn = 0;
    for (int k = 0; k < kNum; ++k)
      if (NumEnabled(opt.fitFlags, k)) {
        const double m = Mono(kExp.i[k], kExp.j[k], h, l);
        nx += fitX[k] * m, ny += fitX[kNum + k] * m;
      }
    for (int k = 0; k < kDen; ++k)
      if (DenEnabled(opt.fitFlags, k)) dn += fitX[56 + k] * Mono(kDenI[k], kDenJ[k], h, l);
    const double rho[2] = {nx - X * dn - X, ny - Y * dn - Y};
    e[p] = (rho[0] * inverseAspect) * (rho[0] * inverseAspect) + (rho[1] * inverseAspect) * (rho[1] * inverseAspect);
    sum += e[p], mx = std::max(mx, e[p]);
  }
  // Dividing by the aspect brought errors to units where the image width spans 2, so half the
  // width converts them to horizontal pixels.
  const double half = 0.5 * sourceWidth;
  fitRms = std::sqrt(sum / n) * half;
  fitMax = std::sqrt(mx) * half;
  // Leaves out about half the square root of n of the worst points. With n = 100, k is 5, the
  // percentage is 95 and the sorted index is 94, the 95th smallest error.
  const int k = static_cast<int>(std::floor(std::sqrt(static_cast<double>(n)) * 0.5));
  fitPercent = (n - k) * 100.0 / n;
  std::sort(e.begin(), e.end());
  fitPercentile = std::sqrt(e[static_cast<size_t>(std::max(0, n - k - 1))]) * half;
  char text[256];
  CFormat(text, sizeof text, "RectiFit %s errors: RMS: %.3f, %.2f%%: %.3f, max: %.3f hpix\n",
                stage < 0 ? "initial" : stage == 0 ? "intermediate" : "final", fitRms, fitPercent, fitPercentile,
                fitMax);
  DebugLog("%s", text);
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, text);
  report += text;
}

// Merges two steps into one line per axis: pixel to grid (gridPerPixel, gridAtPixel0), then grid
// to the fit's normalised coordinate (fitCx, fitSx). The result is what the logged coefficients
// take as x and y.
void RectifyGrid::ReportFitScale() {
  char text[256];
  CFormat(text, sizeof text, "Xp = Xe * %.8e + %.8e (Xe in edge-edge pixels)\n", fitSx * gridPerPixel[0],
                fitSx * (gridAtPixel0[0] - fitCx));
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, text);
  CFormat(text, sizeof text, "Yp = Ye * %.8e + %.8e (Ye in edge-edge pixels)\n", fitSy * gridPerPixel[1],
                fitSy * (gridAtPixel0[1] - fitCy));
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, text);
}

namespace {

void LogCoefficients(const std::vector<double>& x) {
  std::string t;
  char line[128];
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kNum; ++k) {
      CFormat(line, sizeof line, "%s coef for x^%d * y^%d : %.10g\n", c ? "Y" : "X", kExp.i[k], kExp.j[k],
                    x[c * kNum + k]);
      t += line;
    }
  for (int k = 0; k < kDen; ++k) {
    CFormat(line, sizeof line, "DEN coef for x^%d * y^%d : %.10g\n", kDenI[k], kDenJ[k], x[56 + k]);
    t += line;
  }
  t += "DENOM";
  for (int k = 0; k < kDen; ++k) CFormat(line, sizeof line, " %.10g", x[56 + k]), t += line;
  t += "\n";
  DebugLog("%s", t.c_str());
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, t.c_str());
}

// The 16-bit casts come first so that a negative y does not spread sign bits over x: (-1, 2) packs
// to 0xFFFF0002.
uint32_t Pack(int x, int y) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}

}  // namespace

// Fits the model by repeated weighted solves, then replaces the input points by a grid sampled
// from the model and rebuilds the mesh. Returns 0 below 4 points, leaving them untouched. A failed
// fill or mesh still returns 1, so callers must check meshError.
int RectifyGrid::RectiFit() {
  const int n = static_cast<int>(gridPoints.size() / 2);
  if (n < 4) return 0;
  const int flags = opt.fitFlags;
  if (!fromFile) {
    // Centres the grid and scales both axes by one factor, the geometric mean of the two fitting
    // scales, which keeps powers up to 6 moderate. A range 20 wide and 10 high gives sqrt(0.1 *
    // 0.2) = 0.141, so x runs to about 1.41 and y to 0.71.
    fitCx = (gridMinX + gridMaxX) / 2.0, fitCy = (gridMinY + gridMaxY) / 2.0;
    fitSx = fitSy = std::sqrt((2.0 / (gridMaxX - gridMinX)) * (2.0 / (gridMaxY - gridMinY)));
  }
  fitRows = 2 * n;
  fitA.assign(static_cast<size_t>(fitRows) * kCols, 0.0);
  fitB.assign(static_cast<size_t>(fitRows), 0.0);
  fitX.assign(kCols, 0.0);
  baseWeight.assign(static_cast<size_t>(fitRows), 1.0);
  curWeight.assign(static_cast<size_t>(fitRows), 1.0);
  BuildFitSystem();
  if (fromFile) {
    // Starts from the identity, X = h and Y = l, so the initial report shows how far the file's
    // pairs are apart before fitting.
    fitX[1] = 1, fitX[kNum + 2] = 1;
    ReportFitErrors(-1);
  }
  std::vector<double> prev = fitX;
  // The decomposition needs at least as many rows as unknowns: fewer than
  // 33 points are padded with zero rows, which leave the least squares
  // as they are.
  const int solveRows = std::max(fitRows, kCols);
  Matrix A(solveRows, kCols), x(kCols, 1), b(solveRows, 1);
  for (fitPasses = 0; fitPasses < 50;) {
    const int p = fitPasses;
    // On passes 4, 9, 14 and so on the rows are built afresh, dropping the scaling that the loop
    // below has piled up in place. The coefficients stay, so the new weights still follow from the
    // last solution.
    if (p % 5 == 4) BuildFitSystem();
    for (int r = 0; r < fitRows; ++r) {
      double* row = &fitA[static_cast<size_t>(r) * kCols];
      const double q = curWeight[r];
      double s = q;
      // The denominator columns already carry the factor q, so dividing by q below leaves a ratio
      // free of the weight. On the first pass these coefficients are 0, the ratio is 1 and the row
      // keeps its weight.
      for (int k = 0; k < kDen; ++k) s += row[56 + k] * fitX[56 + k];
      // A vanishing or broken denominator term would spread inf and NaN
      // through the solve: such a row keeps its weight.
      const double ratio = s / q;
      if (ratio == 0 || !std::isfinite(ratio)) continue;
      // The new weight derives from the base weight, not the current one, so corrections do not
      // compound. The row, its right side and curWeight must change together, or the next pass
      // would rescale from a wrong weight.
      const double fresh = baseWeight[r] / ratio;
      const double f = fresh / q;
      for (int k = 0; k < kCols; ++k) row[k] *= f;
      fitB[r] *= f;
      curWeight[r] = fresh;
    }
    std::copy(fitA.begin(), fitA.end(), A.data);
    std::copy(fitB.begin(), fitB.end(), b.data);
    Matrix::SolveSVD(A, x, b, nullptr, -1e-6);
    std::copy(x.data, x.data + kCols, fitX.begin());
    LogCoefficients(fitX);
    double dist = 0;
    for (int k = 0; k < kCols; ++k) dist += (fitX[k] - prev[k]) * (fitX[k] - prev[k]);
    dist = std::sqrt(dist);
    DebugLog("Pass %d xdist %g\n", p, dist);
    ++fitPasses;
    // Converged once the 65 coefficients together moved less than this; otherwise at most 50
    // passes run.
    if (dist < 5e-12) break;
    prev = fitX;
    // Further passes are made only with denominator terms of degree 1 or 2 enabled.
    if (!(flags & (256 | 512))) break;
  }
  ReportFitErrors(1);
  if (fromFile) {
    // File points have no chart cells, so a grid is laid over the image, after the report that
    // needed the old scale. With 18 rows, y runs from -9 to 9 at a spacing of 2 / 19; at aspect 16
    // / 9, 1.778 / 0.1053 = 16.9 gives columns -16 to 16.
    const int ng = opt.synthRows;
    gridMinY = -(ng / 2), gridMaxY = ng / 2;
    fitCx = fitCy = 0;
    fitSx = fitSy = 2.0 / (ng % 2 ? ng : ng + 1);
    const int f = static_cast<int>(std::floor(aspect / fitSx));
    gridMinX = -f, gridMaxX = f;
  }
  FillSyntheticGrid();
  if (!meshError.empty() || !BuildMesh()) return 1;
  std::string en = "Rectifit enables: ";
  for (int d = 2; d <= 6; ++d)
    if ((flags >> (d - 1)) & 1) en += std::to_string(d);
  if (flags & (256 | 512 | 1024)) {
    en += "D";
    for (int d = 1; d <= 3; ++d)
      if ((flags >> (7 + d)) & 1) en += std::to_string(d);
  }
  report += en;
  Add("  grid %d %d %d %d\n", gridMinX, gridMaxX, gridMinY, gridMaxY);
  return 1;
}

// Breadth-first fill over the model. It spreads only from accepted cells, so if (0, 0) is rejected
// no point is added.
void RectifyGrid::FillSyntheticGrid() {
  const int flags = opt.fitFlags;
  const double cx = fitCx, cy = fitCy, sx = fitSx, sy = fitSy;
  ClearPoints();
  std::deque<std::pair<int, int>> queue{{0, 0}};
  std::set<uint32_t> visited;
  const int* G = opt.window;
  // The fill is connected, so its running span is the span the mesh would
  // refuse: a dense fit (tiny spacing, a wide window) stops there instead of
  // filling billions of cells first.
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    // Rejected cells are marked too, so none is evaluated twice. The span limit below keeps
    // coordinates within a few thousand of 0, where the 16-bit packing is unique.
    if (!visited.insert(Pack(x, y)).second) continue;
    if (x < G[0] || x > G[2] || y < G[1] || y > G[3]) continue;
    double X, Y, dX, dY;
    EvalRectiFitModel(fitX.data(), flags, (x - cx) * sx, (y - cy) * sy, &X, &Y, &dX, &dY);
    // Positive slopes keep the fill on the part of the model that has not folded over, and the
    // bounds keep it inside the image. Written as a negation so that NaN from the model is
    // rejected as well.
    if (!(dX > 0 && dY > 0 && std::fabs(X * inverseAspect) <= 1 && std::fabs(Y) <= 1)) continue;
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    if (maxX - minX >= kMaxGridCellsPerAxis || maxY - minY >= kMaxGridCellsPerAxis) {
      ClearPoints();
      meshError = "The fitted grid spans over 4096 cells on an axis: check the grid spacing and window.";
      return;
    }
    AddPoint(x, y, X, Y);
    DebugLog("Added pt#%d grid %d %d coords %g %g dxqdx %g dyqdy %g\n", static_cast<int>(gridPoints.size() / 2) - 1,
             x, y, X, Y, dX, dY);
    const int nb[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto& d : nb) queue.emplace_back(x + d[0], y + d[1]);
  }
}
