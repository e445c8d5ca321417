#include "lens/lensmodel.h"

#include <algorithm>
#include <cmath>

#include "lens/lenssolver.h"

namespace {

constexpr double kTableStep = 0.01;   // distorted radius between table entries
constexpr double kWalkStep = 0.005;   // ideal radius between bracketing steps
constexpr int kPeakHalvings = 12;     // down to 0.005 / 4096
constexpr double kRadiusTol = 1e-9;
constexpr int kSolveIterations = 24;
constexpr int kSecantUpdates = 23;
constexpr double kSecantStep = 1e-6;
// A curve that never turns would make the table grow without end for a huge
// radius; past this many entries the radius is solved on its own.
constexpr size_t kMaxTableEntries = 1 << 16;

}  // namespace

double QmLensModel::Evaluate() {
  StoreParams();
  double pixels = 0.0, normalised = 0.0;
  solver->RMSErr(&pixels, &normalised);
  return normalised;
}

void QmLensModel::AddParam(double* value, double low, double high) {
  vars.push_back(value);
  lows.push_back(low);
  highs.push_back(high);
}

void QmLensModel::AddCommonParams(double fovLow, double fovHigh) {
  QmLensSolver& sv = *solver;
  if (flags & kLensOptCenter) {
    AddParam(&sv.uvCenter[0], -1.0, 1.0);
    AddParam(&sv.uvCenter[1], -1.0, 1.0);
  }
  if (flags & kLensOptTilt) {
    AddParam(&sv.tilt[0], -0.1, 0.1);
    AddParam(&sv.tilt[1], -0.1, 0.1);
  }
  if (flags & kLensOptQuadratic) AddParam(&sv.quadratic, -2.0, 2.0);
  if (flags & kLensOptCubic) AddParam(&sv.cubic, -2.0, 2.0);
  if (flags & kLensOptQuartic) AddParam(&sv.quartic, -2.0, 2.0);
  if (sv.doLens) AddParam(&sv.lensfov, fovLow, fovHigh);
}

void QmLensModel::Finish() {
  Setup(ParamCount());
  LoadParams();
}

void QmLensModel::LoadParams() {
  for (int i = 0; i < ParamCount(); ++i) params[i] = *vars[i];
  Prepare();
}

void QmLensModel::StoreParams() {
  for (int i = 0; i < ParamCount(); ++i) {
    double v = params[i];
    if (lows[i] >= 0.0 && v < lows[i]) v = lows[i];
    *vars[i] = v;
  }
  Prepare();
}

void QmLensModel::MapBackLine(const double o[3], const double step[3], int n, const double offset[2], double* x,
                              double* y, uint8_t* ok) {
  for (int i = 0; i < n; ++i) {
    double d[3] = {o[0] + i * step[0], o[1] + i * step[1], o[2] + i * step[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) c /= len;
    int in = 0;
    MapBack(d, &x[i], &y[i], &in);
    x[i] += offset[0], y[i] += offset[1];
    ok[i] = in != 0;
  }
}

double QmLensModel::RadialDistort(double r) const {
  if (!(flags & kLensRadial)) return r;
  const QmLensSolver& sv = *solver;
  return r * (1.0 + r * r * (sv.quadratic + sv.cubic * r + sv.quartic * r * r));
}

double QmLensModel::SolveRadius(double a, double b, double target) const {
  double fa = RadialDistort(a) - target;
  double fb = RadialDistort(b) - target;
  if (std::fabs(fa) < kRadiusTol) return a;
  if (std::fabs(fb) < kRadiusTol) return b;
  // The third point of the quadratic: the end dropped last (none at first).
  double c = 0.0, fc = 0.0;
  int haveC = 0;
  double x = 0.5 * (a + b);
  for (int it = 0; it < kSolveIterations; ++it) {
    double trial = 0.5 * (a + b);
    if (haveC) {
      // f through (a, fa), (b, fb), (c, fc) in t = (r - a) / (b - a).
      const double w = b - a;
      const double tc = (c - a) / w;
      const double alpha = ((fc - fa) - (fb - fa) * tc) / (tc * (tc - 1.0));
      const double beta = fb - fa - alpha;
      const double tx = (x - a) / w;
      double best = -1.0;
      if (std::fabs(alpha) < 1e-14 * (std::fabs(beta) + 1e-300)) {
        if (beta != 0.0) best = -fa / beta;
      } else {
        const double disc = beta * beta - 4.0 * alpha * fa;
        if (disc >= 0.0) {
          const double sq = std::sqrt(disc);
          const double q = -0.5 * (beta + std::copysign(sq, beta));
          const double roots[2] = {q / alpha, q != 0.0 ? fa / q : -1.0};
          for (double t : roots) {
            if (!(t > 0.0 && t < 1.0)) continue;
            if (best < 0.0 || std::fabs(t - tx) < std::fabs(best - tx)) best = t;
          }
        }
      }
      if (best > 0.0 && best < 1.0) trial = a + best * w;
    }
    x = trial;
    const double fx = RadialDistort(x) - target;
    if (std::fabs(fx) < kRadiusTol) break;
    haveC = 1;
    if (fx < 0.0) {
      c = a, fc = fa;
      a = x, fa = fx;
    } else {
      c = b, fc = fb;
      b = x, fb = fx;
    }
  }
  return x;
}

QmLensModel::Peak QmLensModel::LocatePeak(double from) const {
  // Coarse to fine, never past the top: a step is taken while the curve
  // still rises where it lands.
  constexpr double kRiseProbe = 1e-8;
  double r = from;
  double step = kWalkStep;
  for (int k = 0; k <= kPeakHalvings; ++k) {
    while (RadialDistort(r + step + kRiseProbe) > RadialDistort(r + step)) r += step;
    step *= 0.5;
  }
  Peak peak;
  peak.ideal = r;
  peak.distorted = RadialDistort(r);
  peak.known = 1;
  return peak;
}

int QmLensModel::WalkTo(double from, double target, double* a, double* b, Peak* peak) const {
  double r = from;
  double fr = RadialDistort(r);
  while (fr < target) {
    const double next = r + kWalkStep;
    const double fn = RadialDistort(next);
    if (!(fn > fr)) {
      // The top lies beyond the last step that still rose.
      *peak = LocatePeak(std::fmax(r - kWalkStep, 0.0));
      return 0;
    }
    if (fn >= target) {
      *a = r;
      *b = next;
      return 1;
    }
    r = next;
    fr = fn;
  }
  *a = r;
  *b = r;
  return 1;
}

void QmLensModel::PrepareTable() {
  peakKnown = 0;
  peakIdeal = 1e10;
  peakDistorted = 1e10;
  table.clear();
  if (!(flags & kLensRadial)) return;
  const double inv = solver->invImageAspect;
  const double range = 2.0 * std::sqrt(inv * inv + 1.0);
  table.push_back(0.0);
  Peak peak;
  for (int k = 1; k * kTableStep <= range; ++k) {
    const double target = k * kTableStep;
    double a = 0.0, b = 0.0;
    if (!WalkTo(table.back(), target, &a, &b, &peak)) break;
    table.push_back(a == b ? a : SolveRadius(a, b, target));
  }
  if (!peak.known) return;
  peakKnown = 1;
  peakIdeal = peak.ideal;
  peakDistorted = peak.distorted;
  // The entries still below the peak lie in the bracket that ends there.
  for (int k = static_cast<int>(table.size()); k * kTableStep < peakDistorted; ++k)
    table.push_back(SolveRadius(table.back(), peakIdeal, k * kTableStep));
}

double QmLensModel::RadialUndistort(double rd) const {
  if (!(flags & kLensRadial)) return rd;
  if (!std::isfinite(rd)) return rd;
  if (peakKnown && rd >= peakDistorted) return peakIdeal;
  double idx = std::rint(rd / kTableStep);
  if (idx < 0.0) idx = 0.0;
  // Entries past the table's end are walked to afresh on every call and never
  // stored: pool threads undistort at once, and each entry depends only on
  // the one before it, so the answer is the same as from a grown table.
  size_t count = table.empty() ? 1 : table.size();
  double last = table.empty() ? 0.0 : table.back();
  double r = 0.0;
  if (!peakKnown && idx >= static_cast<double>(count)) {
    Peak peak;
    while (idx >= static_cast<double>(count) && count < kMaxTableEntries) {
      const double target = static_cast<double>(count) * kTableStep;
      double a = 0.0, b = 0.0;
      if (!WalkTo(last, target, &a, &b, &peak)) break;
      last = a == b ? a : SolveRadius(a, b, target);
      ++count;
    }
    if (peak.known) {
      if (rd >= peak.distorted) return peak.ideal;
      // Up to entry idx at most, in the bracket that ends at the peak.
      for (size_t k = count; static_cast<double>(k) <= idx && k * kTableStep < peak.distorted; ++k)
        last = SolveRadius(last, peak.ideal, k * kTableStep);
    } else if (idx >= static_cast<double>(count)) {
      // Far beyond any image: bracket by doubling and solve directly.
      double a = last, b = a > 0.0 ? 2.0 * a : 1.0;
      for (int k = 0; k < 2100 && RadialDistort(b) < rd; ++k) a = b, b *= 2.0;
      return SolveRadius(a, b, rd);
    }
    r = last;
  } else {
    r = table.empty() ? 0.0 : table[std::min(static_cast<size_t>(idx), table.size() - 1)];
  }
  for (int it = 0; it < kSecantUpdates; ++it) {
    const double fr = RadialDistort(r);
    if (std::fabs(fr - rd) <= kRadiusTol) break;
    // The slope over a small step on the side that stays at or above 0.
    const double h = r - kSecantStep < 0.0 ? kSecantStep : -kSecantStep;
    const double slope = (RadialDistort(r + h) - fr) / h;
    if (!(slope != 0.0) || !std::isfinite(slope)) break;
    r -= (fr - rd) / slope;
  }
  return r;
}
