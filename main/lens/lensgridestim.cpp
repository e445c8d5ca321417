// A trial's starting lens from its own frame: the central row and column
// give spacing, slope and a first centre; the grid lines that stay straight
// locate the lens centre; a linear fit of the radial bend completes it.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/base/errorlog.h"
#include "core/varmet.h"
#include "lens/lensgrid.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Solves the n x n system a x = b (n <= 5) in place by elimination with
// partial pivoting; false when singular.
bool SolveSmall(double a[5][5], double b[5], int n) {
  for (int col = 0; col < n; ++col) {
    int best = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[best][col])) best = r;
    // The negated test refuses a NaN pivot as well as a vanishing one.
    if (!(std::fabs(a[best][col]) > 1e-300)) return false;
    if (best != col) {
      for (int j = 0; j < n; ++j) std::swap(a[col][j], a[best][j]);
      std::swap(b[col], b[best]);
    }
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r][col] / a[col][col];
      for (int j = col; j < n; ++j) a[r][j] -= f * a[col][j];
      b[r] -= f * b[col];
    }
  }
  // Back substitution from the last row up; b ends as the solution, while a is left in its
  // eliminated form.
  for (int r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int j = r + 1; j < n; ++j) s -= a[r][j] * b[j];
    b[r] = s / a[r][r];
  }
  return true;
}

// The root of a x^2 + b x + c of the smaller magnitude; false without one.
bool SmallerRoot(double a, double b, double c, double* t) {
  // Without a square term the equation is linear, and the division by 2a below would fail.
  if (a == 0) {
    if (b == 0) return false;
    *t = -c / b;
    return true;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return false;
  const double s = std::sqrt(disc);
  const double r1 = (-b + s) / (2 * a), r2 = (-b - s) / (2 * a);
  *t = std::fabs(r1) < std::fabs(r2) ? r1 : r2;
  return true;
}

// Where the fitted line polynomial crosses the image centre.
class QuinticRootVarMet : public VarMet {
 public:
  QuinticRootVarMet(double aspect, int width, const GridLineFit& f) : aspect(aspect), width(width), f(f) {}
  double ParamLow(int) override { return -aspect; }
  double ParamHigh(int) override { return aspect; }
  int DerivMode(int) override { return 2; }
  double Evaluate() override {
    const double x = params[0];
    // The absolute value turns a crossing into a minimum of 0, which lets a minimiser serve as the
    // root finder.
    return std::fabs((((f.a4 * x + f.a3) * x + f.a2) * x + f.a1) * x + f.a0) * width;
  }
  int MaxIterations() override { return 120; }
  int Restarts() override { return 5; }
  double DerivStep() override { return 5e-6; }

 private:
  double aspect;
  int width;
  GridLineFit f;
};

struct Vec2 {
  double x, y;
};

bool Point(const LensGridState& st, int fi, int col, int row, Vec2* p) {
  const double* o = FindGridPoint(st, fi, col, row);
  if (!o) return false;
  *p = {o[0], o[1]};
  return true;
}

// Bow of p against the chord from a to b.
double Bow(Vec2 p, Vec2 a, Vec2 b) {
  // The sign tells the side of the chord, and the search for the straightest line relies on it.
  // With a at (0, 0), b at (1, 0) and p at (0.5, 0.02) the bow is 0.02; with p at (0.5, -0.02) it
  // is -0.02. Coinciding ends give 0.
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  const double ex = len > 0 ? dx / len : 0, ey = len > 0 ? dy / len : 0;
  return (p.y - a.y) * ex - (p.x - a.x) * ey;
}

// The chord ends of cell c along d: the last points found n steps ahead
// and behind while both exist (ahead may be one step beyond the last pair).
bool ChordEnds(const LensGridState& st, int fi, int col, int row, int dc, int dr, Vec2* ahead, Vec2* behind) {
  bool any = false;
  // A gap ends the search even when points follow beyond it. With three points ahead and two
  // behind, ahead ends at step 3 and behind at step 2.
  for (int n = 1;; ++n) {
    Vec2 a, b;
    if (!Point(st, fi, col + n * dc, row + n * dr, &a)) break;
    *ahead = a;
    if (!Point(st, fi, col - n * dc, row - n * dr, &b)) break;
    *behind = b;
    any = true;
  }
  return any;
}

}  // namespace

const double* FindGridPoint(const LensGridState& st, int fi, int col, int row) {
  // Several slots can share a cell; one without a valid observation in this frame is passed over
  // for the next.
  for (size_t j = 0; j < st.slots.size(); ++j)
    if (st.slots[j].col == col && st.slots[j].row == row)
      if (const double* o = st.Obs(fi, static_cast<int>(j))) return o;
  return nullptr;
}

// Fits the coordinate along the line as a polynomial of the grid index through the normal
// equations, and the coordinate across it as a straight line. Indices are divided by gridScale to
// keep high powers moderate: 100 slots give a scale of 5, so index 5 becomes 1, where its eighth
// power would otherwise be 390625.
bool FitGridLine(const LensGridState& st, int mode, int fi, GridLineFit* out) {
  const int deg = st.opt.higherOrder ? 4 : 3;
  const double s = st.gridScale;
  double a[5][5] = {}, b[5] = {};
  double sy = 0, syy = 0, sz = 0, syz = 0;
  int n = 0;
  for (size_t j = 0; j < st.slots.size(); ++j) {
    const GridSlot& g = st.slots[j];
    if ((mode == 0 ? g.row : g.col) != 0) continue;
    const double* o = st.Obs(fi, static_cast<int>(j));
    if (!o) continue;
    const double t = (mode == 0 ? g.col : g.row) / s;
    const double y = mode == 0 ? o[0] : o[1], z = mode == 0 ? o[1] : o[0];
    // a[r][c] sums t to the power r + c, so a quartic needs the powers 0 to 8.
    double pw[9];
    pw[0] = 1;
    for (int i = 1; i <= 2 * deg; ++i) pw[i] = pw[i - 1] * t;
    for (int r = 0; r <= deg; ++r) {
      for (int c = 0; c <= deg; ++c) a[r][c] += pw[r + c];
      b[r] += pw[r] * y;
    }
    sy += y, syy += y * y, sz += z, syz += y * z;
    ++n;
  }
  *out = GridLineFit();
  // A cubic has four coefficients and so needs four points, a quartic five.
  if (n <= deg || !SolveSmall(a, b, deg + 1)) {
    out->rms = kNaN;
    return false;
  }
  GridLineFit& f = *out;
  f.a0 = b[0], f.a1 = b[1], f.a2 = b[2], f.a3 = b[3], f.a4 = deg == 4 ? b[4] : 0;
  auto poly = [&f](double t) { return (((f.a4 * t + f.a3) * t + f.a2) * t + f.a1) * t + f.a0; };
  auto deriv = [&f](double t) { return ((4 * f.a4 * t + 3 * f.a3) * t + 2 * f.a2) * t + f.a1; };
  double ss = 0;
  for (size_t j = 0; j < st.slots.size(); ++j) {
    const GridSlot& g = st.slots[j];
    if ((mode == 0 ? g.row : g.col) != 0) continue;
    const double* o = st.Obs(fi, static_cast<int>(j));
    if (!o) continue;
    const double e = poly((mode == 0 ? g.col : g.row) / s) - (mode == 0 ? o[0] : o[1]);
    ss += e * e;
  }
  f.rms = std::sqrt(ss / n);
  // Zero when the points share one coordinate along the line; the slope is then taken as 0.
  const double den = n * syy - sy * sy;
  f.slope = den != 0 ? (n * syz - sy * sz) / den : 0;
  f.intercept = (sz - f.slope * sy) / n;

  // t becomes the centre in scaled grid units. With noCentre it is where the line crosses
  // coordinate 0; otherwise it is where the second derivative vanishes, because radial distortion
  // is odd about the lens centre and its bend changes sign there. For a cubic with a2 0.03 and a3
  // -0.1 that gives t = -0.03 / -0.3 = 0.1.
  double t = 0;
  if (st.opt.noCentre) {
    // Leaves out the cubic and quartic terms, so this root is only the starting point for the
    // minimiser.
    if (!SmallerRoot(f.a2, f.a1, f.a0, &t)) return false;
    QuinticRootVarMet root(st.aspect, st.width, f);
    root.Setup(1);
    double u = t / st.aspect;
    root.Minimize(&u);
    t = root.params[0];
  } else if (st.opt.higherOrder) {
    if (!SmallerRoot(12 * f.a4, 6 * f.a3, 2 * f.a2, &t)) return false;
  } else {
    t = -f.a2 / (3 * f.a3);
  }
  // A cubic with a3 at 0 has no inflection; its division gives infinity or NaN and is refused
  // here.
  if (!std::isfinite(t)) return false;
  f.centre = t * s;
  f.value = poly(t);
  // The derivative is per scaled index, so dividing by s gives the spacing per column or row.
  f.spacing = deriv(t) / s;
  if (mode == 0)
    DebugLog("HX: %lg hpix grid_ctr %lg u0 %lg spacing %lg u_space %lg slp %lg\n", st.ToHpix(f.rms), f.centre,
             f.value / st.aspect, f.spacing, f.spacing / st.aspect, f.slope);
  else
    DebugLog("HY: %lg vpix grid_ctr %lg u0 %lg spacing %lg slp %lg\n", f.rms * st.height / 2, f.centre, f.value,
             f.spacing, f.slope);
  return true;
}

bool MeasureLineBow(const LensGridState& st, int col, int row, int dc, int dr, int fi, double* bow) {
  Vec2 p, ahead{}, behind{};
  if (!Point(st, fi, col, row, &p)) return false;
  if (!ChordEnds(st, fi, col, row, dc, dr, &ahead, &behind)) return false;
  *bow = Bow(p, ahead, behind);
  return true;
}

bool InterpolateStraightLine(const LensGridState& st, const int c1[2], const int c2[2], int dc, int dr, int fi,
                             double grid[2], double image[2]) {
  Vec2 p1, p2;
  if (!Point(st, fi, c1[0], c1[1], &p1) || !Point(st, fi, c2[0], c2[1], &p2)) return false;
  Vec2 a1{}, b1{}, a2{}, b2{};
  bool any = false;
  // Both chords grow by the same n and stop together, so the two bows are compared over equal
  // numbers of steps.
  for (int n = 1;; ++n) {
    Vec2 q[4];
    if (!Point(st, fi, c1[0] + n * dc, c1[1] + n * dr, &q[0])) break;
    if (!Point(st, fi, c1[0] - n * dc, c1[1] - n * dr, &q[1])) break;
    if (!Point(st, fi, c2[0] + n * dc, c2[1] + n * dr, &q[2])) break;
    if (!Point(st, fi, c2[0] - n * dc, c2[1] - n * dr, &q[3])) break;
    a1 = q[0], b1 = q[1], a2 = q[2], b2 = q[3];
    any = true;
  }
  if (!any) return false;
  const double bow1 = Bow(p1, a1, b1), bow2 = Bow(p2, a2, b2);
  // Equal bows show no crossing and would divide by zero; the same cell given twice ends here too.
  if (bow1 == bow2) return false;
  // The bow is taken as linear between the two lines. Bows 0.02 and -0.03 give x = 0.02 / 0.05 =
  // 0.4, which between columns -2 and 3 is column 0.
  const double x = bow1 / (bow1 - bow2);
  image[0] = p1.x + (p2.x - p1.x) * x;
  image[1] = p1.y + (p2.y - p1.y) * x;
  grid[0] = c1[0] + (c2[0] - c1[0]) * x;
  grid[1] = c1[1] + (c2[1] - c1[1]) * x;
  return true;
}

namespace {

// One side's straightest line: scanning from `start` towards the far end
// `stop` (exclusive of the far side of 0) in steps of `dir`, the first
// measurable line, then onwards to a zero bow or a sign change. Lines are
// cells (i, 0) stepped (0, 1) for columns, (0, i) stepped (1, 0) for rows.
bool StraightestLine(const LensGridState& st, int fi, bool columns, int start, int last, int dir, int* out) {
  auto bowAt = [&](int i, double* b) {
    return columns ? MeasureLineBow(st, i, 0, 0, 1, fi, b) : MeasureLineBow(st, 0, i, 1, 0, fi, b);
  };
  double b1 = 0;
  int i = start;
  bool found = false;
  for (;; i += dir) {
    if (bowAt(i, &b1)) {
      found = true;
      break;
    }
    if (i == 0 || i == last) break;
  }
  if (!found) return false;
  *out = i;
  if (b1 == 0) return true;
  for (int j = i + dir;; j += dir) {
    double b;
    if (!bowAt(j, &b)) return true;
    if (b == 0) {
      *out = j;
      return true;
    }
    // Keeps the line before the crossing. With bows 0.02, 0.01 and -0.01 at columns -2, -1 and 0,
    // the scan from the left returns -1 and one from the right returns 0, so the two enclose the
    // crossing.
    if ((b > 0) != (b1 > 0)) {
      *out = j - dir;
      return true;
    }
    *out = j;
  }
}

}  // namespace

// Each step reads what the one before it set, so the order matters: the line fits give grid
// position, spacing and slope, the straight lines then refine the centre, and the bend is fitted
// about that centre. The trial's index doubles as its entry in the frame list.
void EstimateFrameLens(const LensGridState& st, LensGridTrial* t) {
  const int index = t->index, frame = t->frame;
  *t = LensGridTrial();
  t->index = index;
  t->frame = frame;
  const int fi = index;
  GridLineFit hx, hy;
  if (!FitGridLine(st, 0, fi, &hx) || !FitGridLine(st, 1, fi, &hy)) return;
  t->xg = hx.centre, t->yg = hy.centre;
  t->u0 = hx.value, t->v0 = hy.value;
  t->xs = hx.spacing, t->ys = hy.spacing;
  t->rz = hx.slope;
  if (st.opt.noCentre) {
    t->u0 = t->v0 = 0;
  } else {
    int c1, c2, r1, r2;
    double gv[2], pv[2], gh[2], ph[2];
    const bool ok = StraightestLine(st, fi, true, st.minCol / 2, -1, 1, &c1) &&
                    StraightestLine(st, fi, true, st.maxCol / 2, 1, -1, &c2);
    // c1 and c2 are both set only when ok holds; the zeros keep unset values from being read.
    const int cv1[2] = {ok ? c1 : 0, 0}, cv2[2] = {ok ? c2 : 0, 0};
    if (ok && InterpolateStraightLine(st, cv1, cv2, 0, 1, fi, gv, pv) &&
        StraightestLine(st, fi, false, st.minRow, -1, 1, &r1) &&
        StraightestLine(st, fi, false, st.maxRow, 1, -1, &r2)) {
      const int ch1[2] = {0, r1}, ch2[2] = {0, r2};
      if (InterpolateStraightLine(st, ch1, ch2, 1, 0, fi, gh, ph)) {
        // Columns fix the horizontal part and rows the vertical. Both must succeed before anything
        // is replaced, so the image and grid centres from the line fits are kept or exchanged
        // together.
        t->u0 = pv[0], t->v0 = ph[1];
        t->xg = gv[0], t->yg = gh[1];
      }
    }
  }
  // R - r = k r^3 + c r^4 (+ q r^5), least squares.
  const int m = st.opt.higherOrder ? 3 : 2;
  double a[5][5] = {}, b[5] = {};
  int n = 0;
  for (size_t j = 0; j < st.slots.size(); ++j) {
    const double* o = st.Obs(fi, static_cast<int>(j));
    if (!o) continue;
    const double r = std::hypot((st.slots[j].col - t->xg) * t->xs, (st.slots[j].row - t->yg) * t->ys);
    const double R = std::hypot(o[0] - t->u0, o[1] - t->v0);
    // The unknowns enter linearly, so one solve is enough. For k alone at -0.1 and r 0.8 the bend
    // is -0.0512, which puts R at 0.7488.
    const double pw[3] = {r * r * r, r * r * r * r, r * r * r * r * r};
    for (int i = 0; i < m; ++i) {
      for (int k = 0; k < m; ++k) a[i][k] += pw[i] * pw[k];
      b[i] += pw[i] * (R - r);
    }
    ++n;
  }
  // With too few points or a singular system k, c and q stay 0, and the error below is that of an
  // undistorted lens.
  if (n >= m && SolveSmall(a, b, m)) {
    t->k = b[0], t->c = b[1], t->q = m == 3 ? b[2] : 0;
  }
  double ss = 0;
  for (size_t j = 0; j < st.slots.size(); ++j) {
    const double* o = st.Obs(fi, static_cast<int>(j));
    if (!o) continue;
    const double r = std::hypot((st.slots[j].col - t->xg) * t->xs, (st.slots[j].row - t->yg) * t->ys);
    const double R = std::hypot(o[0] - t->u0, o[1] - t->v0);
    const double e = R - r * (1 + t->k * r * r + t->c * r * r * r + t->q * r * r * r * r);
    ss += e * e;
  }
  // Covers only the radial residual about the estimated centre; without an observation it is NaN,
  // not a perfect 0.
  t->error = n ? std::sqrt(ss / n) : kNaN;
}
