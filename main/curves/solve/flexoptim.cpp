// The flex solver's optimiser: damped Gauss-Newton over the chain's points.
// Each evaluation matches every point to every usable frame's polyline and
// builds block-pentadiagonal normal equations from data terms (across the
// flex and the viewing ray), end terms, stretch and stiffness; accepted
// evaluations take a fraction of the exact solution as the next step,
// rejected ones back up and halve it. See flexsolver.h.
#include <algorithm>
#include <cmath>

#include "core/base/errorlog.h"
#include "curves/solve/flexsolver.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Also the starting best error, so the first evaluation is accepted unless its error is larger
// than this or NaN.
constexpr double kStartError = 1e10;
constexpr double kFirstStepSize = 0.1;
constexpr double kMinStepSize = 1e-6;
constexpr double kStepGrowth = 1.4;
constexpr int kAcceptsBeforeGrowth = 6;
constexpr int kMaxIterations = 100;
// A match within this squared image distance (0.015) is kept for the next
// search, which then looks only near it.
constexpr double kCacheDistanceSq = 0.000225;
constexpr double kSearchSlack = 0.005;
// Foot points at least this far off the curve's ends are no match.
constexpr double kMaxEndFoot = 10;
constexpr double kNoFoot = 100;

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Mul(const Vector& a, double k) { return Vector{a.x * k, a.y * k, a.z * k}; }
double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
Vector Cross(const Vector& a, const Vector& b) {
  return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The unit vector, or zero for the zero vector.
Vector Unit(const Vector& a) {
  const double l = Length(a);
  return l > 0 ? Mul(a, 1 / l) : Vector{0, 0, 0};
}

// Points are row vectors multiplied from the left, so the translation sits in m[9] to m[11].
// Rotated leaves it out, as directions must not shift.
Vector Through(const Transform& x, const Vector& p) {
  const double* m = x.m;
  return Vector{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}
Vector Rotated(const Transform& x, const Vector& d) {
  const double* m = x.m;
  return Vector{d.x * m[0] + d.y * m[3] + d.z * m[6], d.x * m[1] + d.y * m[4] + d.z * m[7],
                d.x * m[2] + d.y * m[5] + d.z * m[8]};
}

double DistSq(const Point& a, const Point& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// block += k·a·bᵀ.
void AddOuter(Mat3* block, const Vector& a, const Vector& b, double k) {
  const double av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) block->m[3 * i + j] += k * av[i] * bv[j];
}
void AddTo(Vector* v, const Vector& a, double k) { *v = Add(*v, Mul(a, k)); }

// The nearest sample to q, searched near the cached match when there is
// one, and its squared distance.
int NearestSample(const CurveSamples& s, const Point& q, const CurveMatch& cache, double* distSq) {
  const int m = s.Count();
  int lo = 0, hi = m - 1;
  if (cache.index >= 0 && cache.index < m) {
    // The window reaches as far along the curve as q has moved since the match was cached, plus
    // the slack: a move of 0.01 searches at least 0.015 of arc each way, unless the curve ends
    // first.
    const double slack = std::sqrt(DistSq(q, cache.at)) + kSearchSlack;
    lo = hi = cache.index;
    for (double arc = 0; lo > 0 && arc < slack;) arc += s.seg[--lo];
    for (double arc = 0; hi < m - 1 && arc < slack;) arc += s.seg[hi++];
  }
  double best = kStartError;
  int j = lo;
  for (int k = lo; k <= hi; ++k) {
    const double d = DistSq(s.at[k], q);
    if (d < best) best = d, j = k;
  }
  // A best sample on the window's edge may not be the nearest, so the search walks on outwards for
  // as long as the distance falls.
  if (j == lo)
    while (j > 0 && DistSq(s.at[j - 1], q) < best) best = DistSq(s.at[--j], q);
  if (j == hi)
    while (j < m - 1 && DistSq(s.at[j + 1], q) < best) best = DistSq(s.at[++j], q);
  *distSq = best;
  return j;
}

// The foot of q on the segment a-b and its distance; false when the
// segment has no length or the foot falls outside it.
bool SegmentFoot(const Point& a, const Point& b, const Point& q, Point* foot, double* dist) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  if (len == 0) return false;
  const Point e{(b.x - a.x) / len, (b.y - a.y) / len};
  // The direction e has unit length, so t is a distance along the segment and is compared with
  // len, not with 1.
  const double t = (q.x - a.x) * e.x + (q.y - a.y) * e.y;
  if (t < 0 || t > len) return false;
  *foot = Point{a.x + t * e.x, a.y + t * e.y};
  *dist = std::sqrt(DistSq(q, *foot));
  return true;
}

// The point of the polyline that q is matched to, near sample j; false
// when q lies beyond either end of the curve.
bool FootPoint(const CurveSamples& s, int j, const Point& q, Point* m) {
  const int n = s.Count();
  double dist = 0;
  // An end sample has one segment. A foot outside it means no match, so points past the curve's
  // end are not dragged back to its tip.
  if (j == 0 || j == n - 1) {
    const int a = j == 0 ? 0 : n - 2;
    return SegmentFoot(s.at[a], s.at[a + 1], q, m, &dist) && dist < kMaxEndFoot;
  }
  Point before, after;
  double d1 = kNoFoot, d2 = kNoFoot;
  if (!SegmentFoot(s.at[j - 1], s.at[j], q, &before, &d1)) d1 = kNoFoot;
  if (!SegmentFoot(s.at[j], s.at[j + 1], q, &after, &d2)) d2 = kNoFoot;
  *m = d1 < d2 ? before : d2 < d1 ? after : s.at[j];
  return true;
}

void TraceBlock(const char* title, const Mat3& b) {
  DebugLog("%s", title);
  for (int r = 0; r < 3; ++r) DebugLog("%lg %lg %lg\n", b.m[3 * r], b.m[3 * r + 1], b.m[3 * r + 2]);
}

}  // namespace

// Inner points take the chord between their neighbours, the ends their only segment. At least two
// points are needed; coinciding ones give a zero tangent.
Vector FlexSolver::Tangent(int i) const {
  const int n = pointCount;
  if (i == 0) return Unit(Sub(points[1], points[0]));
  if (i == n - 1) return Unit(Sub(points[n - 1], points[n - 2]));
  return Unit(Sub(points[i + 1], points[i - 1]));
}

// Each usable frame pulls the point sideways towards the viewing ray of its matched image point.
// One view leaves the depth and the slide along the flex open; other views, the neighbours' terms
// and the end terms settle them.
void FlexSolver::DataTerms(int i) {
  const Vector p = points[i];
  const Vector tangent = Tangent(i);
  FlexPointStats& st = stats[i];
  for (const std::unique_ptr<FlexCurveData>& c : curves) {
    for (int v = 0; v < c->frames; ++v) {
      if (!c->usable[v]) continue;
      const Vector h = Through(c->projection[v], p);
      // Behind the camera or outside the image square: nothing seen.
      if (!(h.z > 0)) continue;
      const double u = h.x / h.z, w = h.y / h.z;
      if (!(std::fabs(u) <= 1) || !(std::fabs(w) <= 1)) continue;
      const Transform& cam = c->camera2flex[v];
      const Vector centre{cam.m[9], cam.m[10], cam.m[11]};
      const Vector toPoint = Sub(p, centre);
      const double d = Length(toPoint);
      if (d == 0) continue;
      const Vector r = Mul(toPoint, 1 / d);
      // The samples' y was divided by the aspect when they were taken, so w is scaled the same way
      // to make image distances comparable.
      const Point q{u, w * c->invAspect};
      const CurveSamples& s = c->samples[v];
      if (s.Count() < 2) continue;
      CurveMatch& cache = c->matches[v][i];
      double distSq = 0;
      const int j = NearestSample(s, q, cache, &distSq);
      // The cache keeps the query point, not the foot, because the next search measures how far
      // the query has moved. A distant match clears it, which forces a full search next time.
      cache = distSq < kCacheDistanceSq ? CurveMatch{j, q} : CurveMatch{};
      Point m;
      if (!FootPoint(s, j, q, &m)) continue;
      const double f = c->focal[v];
      // Undoes the projection at unit depth, with the camera looking down -z and image y pointing
      // down: for f = 2, m = (0.5, -0.25) gives (0.25, 0.125, -1) before normalising.
      const Vector g = Rotated(cam, Unit(Vector{m.x / f, -m.y / f, -1}));
      // A ray at right angles to the point's direction meets no point at
      // its distance.
      const double along = Dot(r, g);
      if (!(along > 0)) continue;
      // Square to both the viewing ray and the flex. When the flex points straight along the ray
      // the normal is zero: the match then adds nothing to the equations but still counts as a
      // residual.
      const Vector normal = Unit(Cross(r, tangent));
      // Dividing by along puts this point in the plane through p square to r, so e holds no depth
      // difference. For d = 10 and along = 0.5 it lies 20 out on the matched ray.
      const Vector onRay = Add(centre, Mul(g, d / along));
      const double e = Dot(normal, Sub(onRay, p));
      AddOuter(&equations.d[i], normal, normal, 1);
      AddTo(&equations.rhs[i], normal, e);
      st.residualSq += e * e;
      st.residuals += 1;
      st.imageSq += DistSq(q, m);
      st.images += 1;
    }
  }
}

void FlexSolver::EndTerm(int i, const Vector& target, int mode) {
  const double weight = endWeight * endWeight;
  const Vector off = Sub(target, points[i]);
  FlexPointStats& st = stats[i];
  if (mode == 0) {
    // Elements 0, 4 and 8 are the block's diagonal, so the pull is equal in all three directions.
    for (int k = 0; k < 3; ++k) equations.d[i].m[4 * k] += weight;
    AddTo(&equations.rhs[i], off, weight);
    st.residualSq += weight * Dot(off, off);
    st.residuals += 3;
    return;
  }
  // Held only in the plane through the target across the flex.
  const Vector t = Tangent(i);
  const double h = Dot(t, off);
  AddOuter(&equations.d[i], t, t, weight);
  AddTo(&equations.rhs[i], t, weight * h);
  st.residualSq += weight * h * h;
  st.residuals += 1;
}

// Resists a difference between the two points' steps along their segment. It has no right-hand
// side and adds no residual, so it slows changes of spacing without aiming at a length or
// affecting which evaluations are accepted.
void FlexSolver::StretchTerm(int i) {
  const Vector e = Unit(Sub(points[i], points[i - 1]));
  const double k = stretchWeight * stretchWeight;
  AddOuter(&equations.d[i], e, e, k);
  AddOuter(&equations.d[i - 1], e, e, k);
  AddOuter(&equations.l1[i], e, e, -k);
  AddOuter(&equations.u1[i - 1], e, e, -k);
}

void FlexSolver::StiffnessTerm(int i) {
  // How far the point lies from the midpoint of its neighbours. Only the part across the flex is
  // penalised below, so uneven spacing along it costs nothing.
  const Vector dev = Sub(points[i], Mul(Add(points[i - 1], points[i + 1]), 0.5));
  const Vector t = Tangent(i);
  // Crosses with whichever of the x and z axes is less aligned with the tangent, so the product
  // cannot vanish for a non-zero tangent: t = (1, 0, 0) uses z and gives (0, -1, 0).
  const Vector b1 = std::fabs(t.x) <= std::fabs(t.z) ? Unit(Cross(t, Vector{1, 0, 0})) : Unit(Cross(t, Vector{0, 0, 1}));
  const Vector b2 = Cross(t, b1);
  BlockPenta& q = equations;
  for (const Vector& b : {b1, b2}) {
    const Vector k = Mul(b, stiffnessWeight);
    const double rho = Dot(k, dev);
    // The deviation weighs the three points by -1/2, 1 and -1/2. Products of these weights give
    // the blocks: 1/4 between the neighbours, -1/2 between a neighbour and the centre, 1 at the
    // centre.
    for (Mat3* block : {&q.d[i - 1], &q.d[i + 1], &q.u2[i - 1], &q.l2[i + 1]}) AddOuter(block, k, k, 0.25);
    for (Mat3* block : {&q.u1[i - 1], &q.l1[i], &q.u1[i], &q.l1[i + 1]}) AddOuter(block, k, k, -0.5);
    AddOuter(&q.d[i], k, k, 1);
    AddTo(&q.rhs[i - 1], k, 0.5 * rho);
    AddTo(&q.rhs[i + 1], k, 0.5 * rho);
    AddTo(&q.rhs[i], k, -rho);
    stats[i].residualSq += rho * rho;
    stats[i].residuals += 1;
  }
}

void FlexSolver::BuildEquations() {
  const int n = pointCount;
  stats.assign(n, FlexPointStats{});
  // Every term adds to its blocks, and stiffness also writes to the row after its own, so the
  // whole system is cleared before the loop and not row by row.
  equations.Clear();
  for (int i = 0; i < n; ++i) {
    DataTerms(i);
    if (i == 0) EndTerm(0, start, startMode);
    if (i >= 1) StretchTerm(i);
    if (i >= 1 && i + 1 < n) StiffnessTerm(i);
    if (i == n - 1) EndTerm(n - 1, end, endMode);
  }
}

void FlexSolver::Errors(double* error, double* imageError) const {
  double sq = 0, imageSq = 0;
  long count = 0, images = 0;
  for (const FlexPointStats& s : stats) {
    sq += s.residualSq;
    count += s.residuals;
    imageSq += s.imageSq;
    images += s.images;
  }
  *error = count ? std::sqrt(sq / count) : 0;
  *imageError = images ? std::sqrt(imageSq / images) : 0;
}

// Applies the step left by the last accepted evaluation, then judges the result. Returns 1 once an
// evaluation is accepted and 0 when the step size runs out, with the points back at their last
// accepted places.
int FlexSolver::Iterate() {
  const int n = pointCount;
  backup = points;
  for (;;) {
    DebugLog("I%d: StepIn size %lg\n", iteration, stepSize);
    for (int i = 0; i < n; ++i) AddTo(&points[i], step[i], stepSize);
    BuildEquations();
    TraceBlock("Diag[0]:\n", equations.d[0]);
    TraceBlock("Diag[nway-1]:\n", equations.d[n - 1]);
    double error = 0, imageError = 0;
    Errors(&error, &imageError);
    DebugLog("I%d: New error %lg, best_error %lg\n", iteration, error, bestError);
    DebugLog("I%d: New uv error %lg, best_uv_error %lg\n", iteration, imageError, bestImageError);
    // A NaN error fails this comparison and is backed up like a worse one.
    if (error <= bestError) {
      bestError = error;
      bestImageError = imageError;
      // Solves in place: the right-hand side becomes the step. A rejected evaluation skips this,
      // so its retry follows the old direction from the restored points.
      equations.Solve();
      step = equations.rhs;
      double longest = 0;
      for (int i = 0; i < n; ++i) {
        const double len = Length(step[i]);
        DebugLog("Delta[%d] : %lg, %lg, %lg len %lf\n", i, step[i].x, step[i].y, step[i].z, len);
        longest = std::max(longest, len);
      }
      DebugLog("I%d: Maximum step: %lg\n", iteration, longest);
      // The sixth acceptance in a row raises the size, say from 0.1 to 0.14, and restarts the
      // count. The limit of 1 is the full solution.
      if (successes++ >= kAcceptsBeforeGrowth - 1) {
        successes = 0;
        stepSize = std::min(stepSize * kStepGrowth, 1.0);
      }
      return 1;
    }
    points = backup;
    stepSize *= 0.5;
    // From 0.1 this takes seventeen halvings without an acceptance: sixteen leave about 1.5e-6,
    // the next falls below the limit.
    if (stepSize < kMinStepSize) return 0;
    successes = 0;
    DebugLog("I%d: backing up to stepsize of %lg\n", iteration, stepSize);
  }
}

void FlexSolver::Solve() {
  iteration = 0;
  bestError = kStartError;
  bestImageError = 0;
  step.assign(pointCount, Vector{0, 0, 0});
  // A zero size evaluates the starting chain unmoved, which sets the best error and yields the
  // first real step. The size and the success count are set afterwards, so this pass does not
  // count towards growth.
  stepSize = 0;
  Iterate();
  stepSize = kFirstStepSize;
  successes = 0;
  for (iteration = 1; iteration <= kMaxIterations;) {
    const int more = Iterate();
    ++iteration;
    if (!more) break;
  }
  int width = 0;
  for (const std::unique_ptr<FlexCurveData>& c : curves) width = std::max(width, c->width);
  // The image error stored is that of the evaluation with the best overall error, not the smallest
  // image error met on the way.
  scene->SetDouble(width * bestImageError, A_FLEX, flex, FlexF::Error);
}
