// The counted base of the calibration maps, its inverse table, and the
// radial maps.
#include "lens/calimap.h"

#include <algorithm>
#include <cmath>

#include "core/cpufeatures.h"
#include "core/spline.h"
#include "lens/calimap_pvt.h"

namespace {

inline double Radius(double x, double y, double a) { return std::sqrt(a * a * x * x + y * y); }
inline double SquaredRadius(double x, double y, double a) { return a * a * x * x + y * y; }

inline void Scaled(double x, double y, double f, double* ox, double* oy) {
  *ox = x * f;
  *oy = y * f;
}

inline void SetOk(int* ok, int value) {
  if (ok) *ok = value;
}

// The longest walk of the table's first step: radii are at most a few
// hundred half heights (millimetres on a large sensor), so a curve that
// needs more has no useful inverse; without a bound a sampled curve
// stretched over 1e300 would walk for ever.
constexpr int kMaxTableWalk = 1000000;

// The radial maps' point forms, shared by DistortPoint and DistortRow.
inline void NullAt(const NullLensCali&, double x, double y, double, double* ox, double* oy) {
  *ox = x;
  *oy = y;
}

inline void QuadAt(const QuadLensCali& m, double x, double y, double a, double* ox, double* oy) {
  Scaled(x, y, 1 + m.k2 * SquaredRadius(x, y, a), ox, oy);
}

inline void CubeAt(const CubeLensCali& m, double x, double y, double a, double* ox, double* oy) {
  const double s = SquaredRadius(x, y, a);
  Scaled(x, y, 1 + s * (m.k2 + m.k3 * std::sqrt(s)), ox, oy);
}

inline void QuartAt(const QuartLensCali& m, double x, double y, double a, double* ox, double* oy) {
  const double s = SquaredRadius(x, y, a);
  Scaled(x, y, 1 + s * (m.k2 + m.k3 * std::sqrt(s) + m.k4 * s), ox, oy);
}

inline void QuartOnlyAt(const QuartOnlyLensCali& m, double x, double y, double a, double* ox,
                        double* oy) {
  const double s = SquaredRadius(x, y, a);
  Scaled(x, y, 1 + s * (m.k2 + m.k4 * s), ox, oy);
}

inline void VScaleAt(const VScaleLensCali& m, double x, double y, double, double* ox, double* oy) {
  Scaled(x, y * m.invVs, 1, ox, oy);
}

inline void FullAt(const FullLensCali& m, double x, double y, double a, double* ox, double* oy) {
  const double y1 = y * m.invVs;
  const double s = a * a * x * x + m.e * y1 * y1;
  const double f =
      m.k3 == 0 ? 1 + s * (m.k4 * s + m.k2) : 1 + s * (m.k4 * s + m.k3 * std::sqrt(s) + m.k2);
  Scaled(x, y1, f, ox, oy);
}

inline void NegEccAt(const NegEccLensCali& m, double x, double y, double a, double* ox,
                     double* oy) {
  const double y1 = y * m.invVs;
  const double s = a * a * x * x + m.e * y1 * y1;
  const double f = s < 0 ? 1 + m.neg.quadratic * -s + m.neg.quartic * s * s
                         : 1 + m.pos.quadratic * s + m.pos.quartic * s * s;
  Scaled(x, y1, f, ox, oy);
}

// A radial map's point form F over a row from point `done` on (the points
// before it went through the map's AVX2 kernel): the same inline function
// as the single point, so the same operations. These forms carry a NaN
// through their arithmetic, so no point needs a test.
template <class M, void (*F)(const M&, double, double, double, double*, double*)>
void RowThrough(const M& m, double a, int n, double* xy, int done) {
  for (int i = done; i < n; ++i) {
    double* p = xy + 2 * i;
    F(m, p[0], p[1], a, p, p + 1);
  }
}

bool HasAvx2() { return (ProcessorFeatures() & PF_AVX2) != 0; }

}  // namespace

int CaliMap::AddRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

int CaliMap::Release() {
  const int n = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

void CaliMap::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  Scaled(x, y, RadialFactor(Radius(x, y, a)), ox, oy);
  SetOk(ok, 1);
}

void CaliMap::DistortRow(double a, int n, double* xy) {
  // A general map (a table, an engine) is not asked about NaN points.
  for (int i = 0; i < n; ++i) {
    double* p = xy + 2 * i;
    if (!std::isnan(p[0]) && !std::isnan(p[1])) DistortPoint(nullptr, p[0], p[1], a, p, p + 1);
  }
}

void CaliMap::UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  double g = 1;
  const bool inside = InverseRadialFactor(&g, Radius(x, y, a));
  Scaled(x, y, g, ox, oy);
  SetOk(ok, inside);
}

double CaliMap::RadialFactor(double r) {
  if (!(r > 0) || rin.Count() == 0) return 0;
  return SplineEval(rin.Items(), rout.Items(), rout2.Items(), rin.Count(), r) / r;
}

bool CaliMap::InverseRadialFactor(double* factor, double rd) {
  if (!(rd > 0)) {
    *factor = 1;
    return rd == 0;
  }
  const int n = dist.Count();
  // A table of one entry (a curve that never leaves 0) inverts nothing.
  if (n < 2) {
    *factor = 1;
    return false;
  }
  if (rd > dist[n - 1]) {
    *factor = endFactor;
    return false;
  }
  // The step is clamped in double: a scale from a hostile table must not
  // make the conversion overflow.
  const double step = std::clamp(rd * distIndexScale, 0.0, static_cast<double>(distIndex.Count() - 1));
  int lo = distIndex[step >= 0 ? static_cast<int>(step) : 0];  // NaN: the first step
  while (lo + 2 < n && dist[lo + 1] <= rd) ++lo;
  const double f = SplineEvalAt(dist.Items(), ideal.Items(), ideal2.Items(), lo, rd) / rd;
  if (!std::isfinite(f)) {
    *factor = endFactor;
    return false;
  }
  *factor = f;
  return true;
}

bool CaliMap::TablesFinite() const {
  for (const Tab<double>* t : {&rin, &rout, &rout2, &dist, &ideal, &ideal2})
    for (int i = 0; i < t->Count(); ++i)
      if (!std::isfinite((*t)[i])) return false;
  return std::isfinite(distIndexScale) && std::isfinite(endFactor);
}

void CaliMap::BuildInverseTable() {
  const double M = maxRadius;
  // 1. The ideal radius whose distorted radius reaches M, or the peak.
  double a = M, c = a * RadialFactor(a), step = 0.1;
  for (int walk = 0; c < M && walk < kMaxTableWalk; ++walk) {
    const double b = a + step, v = b * RadialFactor(b);
    if (v < c) {
      if (step < 1e-4) break;
      step *= 0.5;
    } else {
      a = b;
      c = v;
    }
  }
  // 2. Samples up to a, ended where the curve stops rising (or turns NaN).
  const double count = a > 0 ? std::min(500 * a, 2000.0) : 0;  // NaN gives 0 too
  const int n = static_cast<int>(std::rint(count));
  dist.Clear();
  ideal.Clear();
  dist.Reserve(std::max(n, 0) + 1);
  ideal.Reserve(std::max(n, 0) + 1);
  dist.Add(0);
  ideal.Add(0);
  for (int i = 1; i <= n; ++i) {
    const double h = i * a / n, d = h * RadialFactor(h);
    if (!(d > dist[i - 1])) break;
    dist.Add(d);
    ideal.Add(h);
  }
  // 3. End factor and spline.
  const int last = dist.Count() - 1;
  endFactor = last > 0 ? ideal[last] / dist[last] : 1;
  ideal2.SetCount(dist.Count());
  SplineSetup(dist.Items(), ideal.Items(), dist.Count(), ideal2.Items());
  // 4. The interval index: step b starts at the last interval whose lower
  // knot is at or below b / distIndexScale.
  distIndex.Clear();
  distIndexScale = last > 0 ? last / dist[last] : 0;
  for (int b = 0, lo = 0; b <= last; ++b) {
    while (lo + 1 < last && dist[lo + 1] <= b / distIndexScale) ++lo;
    distIndex.Add(lo);
  }
}

void NullLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  NullAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

// The identity leaves the row as it is.
void NullLensCali::DistortRow(double, int, double*) {}

void NullLensCali::UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  NullLensCali::DistortPoint(ok, x, y, a, ox, oy);
}

bool NullLensCali::InverseRadialFactor(double* factor, double) {
  *factor = 1;
  return true;
}

QuadLensCali::QuadLensCali(double maxRadius, double k2) : k2(k2) {
  this->maxRadius = maxRadius;
  if (k2 < 0) {
    turnRadius2 = -1 / (3 * k2);
    turnRadius = std::sqrt(turnRadius2);
    limit = 0.99 * turnRadius * (1 + k2 * turnRadius2);
  }
}

void QuadLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  QuadAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void QuadLensCali::DistortRow(double a, int n, double* xy) {
  const int done = HasAvx2() ? QuadRowAvx2(k2, a, n, xy) : 0;
  RowThrough<QuadLensCali, QuadAt>(*this, a, n, xy, done);
}

bool QuadLensCali::InverseRadialFactor(double* factor, double rd) {
  if (rd == 0) {
    *factor = 1;
    return true;
  }
  if (k2 < 0 && rd >= limit) {
    *factor = turnRadius / rd;
    return true;
  }
  double r = rd;
  for (int it = 0; it < 20; ++it) {
    const double d = rd - (1 + k2 * r * r) * r;
    if (std::fabs(d) < 1e-10) {
      *factor = r / rd;
      return true;
    }
    r += d / (1 + 3 * k2 * r * r);
  }
  *factor = r / rd;
  return false;
}

void CubeLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  CubeAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void CubeLensCali::DistortRow(double a, int n, double* xy) {
  const int done = HasAvx2() ? CubeRowAvx2(k2, k3, a, n, xy) : 0;
  RowThrough<CubeLensCali, CubeAt>(*this, a, n, xy, done);
}

void QuartLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  QuartAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void QuartLensCali::DistortRow(double a, int n, double* xy) {
  const int done = HasAvx2() ? QuartRowAvx2(k2, k3, k4, a, n, xy) : 0;
  RowThrough<QuartLensCali, QuartAt>(*this, a, n, xy, done);
}

void QuartOnlyLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox,
                                     double* oy) {
  QuartOnlyAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void QuartOnlyLensCali::DistortRow(double a, int n, double* xy) {
  const int done = HasAvx2() ? QuartOnlyRowAvx2(k2, k4, a, n, xy) : 0;
  RowThrough<QuartOnlyLensCali, QuartOnlyAt>(*this, a, n, xy, done);
}

void VScaleLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  VScaleAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void VScaleLensCali::DistortRow(double a, int n, double* xy) {
  const int done = HasAvx2() ? VScaleRowAvx2(invVs, n, xy) : 0;
  RowThrough<VScaleLensCali, VScaleAt>(*this, a, n, xy, done);
}

void VScaleLensCali::UndistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  Scaled(x, y * vs, 1, ox, oy);
  SetOk(ok, 1);
}

bool VScaleLensCali::InverseRadialFactor(double* factor, double) {
  *factor = 1;
  return true;
}

void FullLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  FullAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void FullLensCali::DistortRow(double a, int n, double* xy) {
  const int done = HasAvx2() ? FullRowAvx2(k2, k3, k4, invVs, e, a, n, xy) : 0;
  RowThrough<FullLensCali, FullAt>(*this, a, n, xy, done);
}

void FullLensCali::UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  double g = 1;
  const bool inside = InverseRadialFactor(&g, std::sqrt(a * a * x * x + e * y * y));
  *ox = x * g;
  *oy = y * g * vs;
  SetOk(ok, inside);
}

NegEccLensCali::NegEccLensCali(double vs, double e, double k2, double k4)
    : vs(vs), invVs(1 / vs), e(e), pos(), neg() {
  pos.quadratic = k2;
  pos.quartic = k4;
  neg.quadratic = -k2;
  neg.quartic = k4;
}

void NegEccLensCali::Prepare() {
  pos.SetRange(maxRadius);
  pos.polish = false;
  pos.BuildTable(true);
  neg.SetRange(std::sqrt(-e));
  neg.polish = false;
  neg.BuildTable(true);
}

void NegEccLensCali::DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  NegEccAt(*this, x, y, a, ox, oy);
  SetOk(ok, 1);
}

void NegEccLensCali::DistortRow(double a, int n, double* xy) {
  const double negTerms[2] = {neg.quadratic, neg.quartic}, posTerms[2] = {pos.quadratic, pos.quartic};
  const int done = HasAvx2() ? NegEccRowAvx2(invVs, e, negTerms, posTerms, a, n, xy) : 0;
  RowThrough<NegEccLensCali, NegEccAt>(*this, a, n, xy, done);
}

void NegEccLensCali::UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) {
  const double s = a * a * x * x + e * y * y;
  if (s == 0) {
    *ox = x;
    *oy = y * vs;
    SetOk(ok, 1);
    return;
  }
  double g = 1;
  const bool inside = s > 0 ? pos.Invert(&g, std::sqrt(s)) : neg.Invert(&g, std::sqrt(-s));
  *ox = x * g;
  *oy = y * g * vs;
  SetOk(ok, inside);
}
