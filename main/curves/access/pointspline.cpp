// See pointspline.h.
#include "curves/access/pointspline.h"

#include <cmath>

#include "core/spline.h"
#include "scene/qili.h"

namespace {

// Knots by cumulative chord length of `dim`-wide points, merging neighbours
// at distance 0, and each component's second derivatives.
void FitChords(const double* pts, int n, int dim, std::vector<double>* t, std::vector<double>* p,
               std::vector<double>* d2) {
  t->clear();
  p->clear();
  d2->clear();
  if (n <= 0) return;
  double total = 0;
  for (int i = 0; i < n; ++i) {
    const double* q = pts + i * dim;
    if (i > 0) {
      // Measured from the last point kept, so a run of equal points leaves a single knot.
      const double* last = p->data() + p->size() - dim;
      double s = 0;
      for (int c = 0; c < dim; ++c) s += (q[c] - last[c]) * (q[c] - last[c]);
      const double chord = std::sqrt(s);
      // A zero chord would repeat a knot, and the spline needs rising ones. The points (0, 0), (0,
      // 0), (3, 4) and (3, 10) keep three knots at 0, 5 and 11, which become 0, 5/11 and 1.
      if (!(chord > 0)) continue;
      total += chord;
    }
    t->push_back(total);
    p->insert(p->end(), q, q + dim);
  }
  const int m = static_cast<int>(t->size());
  // When all points coincide the total is 0, and the one knot stays at 0 undivided.
  if (total > 0)
    for (double& v : *t) v /= total;
  d2->assign(p->size(), 0.0);
  std::vector<double> y(m), y2(m);
  for (int c = 0; c < dim; ++c) {
    // The components lie interleaved in p, so each is copied out for the scalar setup and its
    // second derivatives go back in the same layout.
    for (int i = 0; i < m; ++i) y[i] = (*p)[i * dim + c];
    SplineSetup(t->data(), y.data(), m, y2.data());
    for (int i = 0; i < m; ++i) (*d2)[i * dim + c] = y2[i];
  }
}

}  // namespace

void PointSpline3::Fit(const std::vector<Vector>& points) {
  // Relies on x, y and z being adjoining doubles with nothing between vectors, as FitChords steps
  // through them three at a time.
  FitChords(points.empty() ? nullptr : &points[0].x, static_cast<int>(points.size()), 3, &t, &p, &d2);
}

Vector PointSpline3::Eval(double s) const {
  Vector out{0, 0, 0};
  if (!t.empty()) SplineEval3(&out.x, t.data(), p.data(), d2.data(), Count(), s);
  return out;
}

void PointSpline2::Fit(const std::vector<Point>& points) {
  FitChords(points.empty() ? nullptr : &points[0].x, static_cast<int>(points.size()), 2, &t, &p, &d2);
}

Point PointSpline2::Eval(double s) const {
  if (t.empty()) return Point{0, 0};
  const SplinePoint2 q = SplineEval2(t.data(), p.data(), d2.data(), Count(), s);
  return Point{q.x, q.y};
}

// Tabulates length against path parameter, then swaps the roles: lengths become the knots and
// parameters the values. PointAt can then go from a fraction of the length to a parameter, and
// from that to a point, so Build has to run first.
double ArcLengthMap::Build() {
  length_ = 0;
  std::vector<Vector> points = scene_->GetFlexPathPoints(flex_);
  const int n = count_ = static_cast<int>(points.size());
  if (n < 2) return 0;
  path_.Fit(points);
  // At least 1000 intervals, each measured by 24 chords: 10 points give 1000 intervals and 50
  // points give 1200.
  const int m = 24 * n <= 1000 ? 1000 : 24 * n;
  t_.assign(m + 1, 0);
  len_.assign(m + 1, 0);
  Vector prev = path_.Eval(0);
  for (int k = 1; k <= m; ++k) {
    const double t0 = static_cast<double>(k - 1) / m;
    t_[k] = static_cast<double>(k) / m;
    double step = 0;
    for (int j = 1; j <= 24; ++j) {
      const Vector q = path_.Eval(t0 + j * (t_[k] - t0) / 24);
      step += std::sqrt((q.x - prev.x) * (q.x - prev.x) + (q.y - prev.y) * (q.y - prev.y) +
                        (q.z - prev.z) * (q.z - prev.z));
      prev = q;
    }
    len_[k] = len_[k - 1] + step;
  }
  length_ = len_[m];
  // A path of length 0 (all its points merged into one) has no map: every
  // normalised length reads its end.
  if (!(length_ > 0)) return 0;
  for (double& v : len_) v /= length_;
  // Flat stretches (a spline overshooting back on itself cannot, but
  // rounding can) would give equal knots; keep each knot's first sample.
  std::vector<double> knots, params;
  for (int k = 0; k <= m; ++k) {
    if (!knots.empty() && !(len_[k] > knots.back())) continue;
    knots.push_back(len_[k]);
    params.push_back(t_[k]);
  }
  len_.swap(knots);
  t_.swap(params);
  d2_.assign(t_.size(), 0);
  SplineSetup(len_.data(), t_.data(), static_cast<int>(t_.size()), d2_.data());
  return length_;
}

Vector ArcLengthMap::PointAt(double s) const {
  if (len_.size() < 2 || !(length_ > 0)) return path_.Eval(1);
  return path_.Eval(SplineEval(len_.data(), t_.data(), d2_.data(), static_cast<int>(len_.size()), s));
}
