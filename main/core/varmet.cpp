/*
 * Walks a normalised start point downhill until the step or the gradient becomes negligible, or
 * the allowed passes run out. Minimize drives the loop: Gradient probes the objective through the
 * subclass's Evaluate, LineSearch decides how far to go along dir, and the change between two
 * gradients refines the metric that shapes the next direction. These steps hand results over
 * through members, so their order matters: LineSearch leaves its point in trial and its value in
 * fval, and Minimize picks up both. Setup has to come first, since it creates the block they all
 * work in.
 */
#include "core/varmet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/linalg_pvt.h"

namespace {

constexpr size_t kLineBytes = 64;

// Vectors of the block, in order; the metric follows them.
enum BlockVector {
  kParams,
  kPrevGrad,
  kGrad,
  kHessGradDiff,
  kTrial,
  kDir,
  kHalfRange,
  kCentre,
  kScratch0,
  kScratch1,
  kScratch2,
  kVectorCount
};

double Dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// The divisor is never below 1, so small coordinates are measured absolutely and large ones
// relatively: a change of 0.02 counts as 0.02 at u = 0.5 but as 0.005 at u = 4.
double RelativeMax(const double* v, const double* u, int n) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    const double r = std::fabs(v[i]) / std::fmax(std::fabs(u[i]), 1.0);
    if (r > largest) largest = r;
  }
  return largest;
}

void SetIdentity(double* h, int n) {
  std::memset(h, 0, static_cast<size_t>(n) * n * sizeof(double));
  for (int i = 0; i < n; ++i) h[static_cast<size_t>(i) * n + i] = 1.0;
}

}  // namespace

VarMet::~VarMet() { std::free(block); }

void VarMet::Setup(int count) {
  std::free(block);
  n = count;
  // For two parameters this is 2 * (2 + 11) = 26 doubles, 208 bytes, which the rounding below
  // turns into 256.
  const size_t size = static_cast<size_t>(count) * (static_cast<size_t>(count) + kVectorCount);
  // Whole cache lines of its own: minimisers of different pool threads are
  // small and made one after another, and would otherwise share lines.
  const size_t bytes = std::max<size_t>(1, (size * sizeof(double) + kLineBytes - 1) / kLineBytes) * kLineBytes;
  block = static_cast<double*>(std::aligned_alloc(kLineBytes, bytes));
  while (!block && OutOfMemory()) block = static_cast<double*>(std::aligned_alloc(kLineBytes, bytes));
  QM_ASSERT(block != nullptr);
  std::memset(block, 0, size * sizeof(double));
  double* vec[kVectorCount];
  for (int k = 0; k < kVectorCount; ++k) vec[k] = block + static_cast<size_t>(k) * count;
  params = vec[kParams];
  prevGrad = vec[kPrevGrad];
  grad = vec[kGrad];
  hessGradDiff = vec[kHessGradDiff];
  trial = vec[kTrial];
  dir = vec[kDir];
  halfRange = vec[kHalfRange];
  centre = vec[kCentre];
  scratch[0] = vec[kScratch0];
  scratch[1] = vec[kScratch1];
  scratch[2] = vec[kScratch2];
  hessian = block + static_cast<size_t>(kVectorCount) * count;
  derivStep = DerivStep();
  for (int i = 0; i < count; ++i) {
    const double low = ParamLow(i);
    const double high = ParamHigh(i);
    centre[i] = (low + high) * 0.5;
    halfRange[i] = (high - low) * 0.5;
    params[i] = 0.0;
  }
}

void VarMet::Denormalise(const double* u) {
  for (int i = 0; i < n; ++i) params[i] = halfRange[i] * u[i] + centre[i];
}

double VarMet::Gradient(const double* u) {
  Denormalise(u);
  const double f = Evaluate();
  for (int i = 0; i < n; ++i) {
    const double p = params[i];
    const int mode = DerivMode(i);
    if (mode == 1) {
      params[i] = p + halfRange[i] * derivStep;
      const double fPlus = Evaluate();
      // Dividing by derivStep without halfRange gives the slope per normalised unit, the scale in
      // which u, dir and the metric live.
      grad[i] = (fPlus - f) / derivStep;
      params[i] = p;
    } else if (mode == 2) {
      params[i] = p + halfRange[i] * derivStep;
      const double fPlus = Evaluate();
      params[i] = p - halfRange[i] * derivStep;
      const double fMinus = Evaluate();
      grad[i] = (fPlus - fMinus) / (2 * derivStep);
      params[i] = p;
    } else {
      grad[i] = 0.0;
    }
  }
  return f;
}

void VarMet::LineSearch(const double* u, double fold) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(dir[i]) > largest) largest = std::fabs(dir[i]);
  // The whole vector is scaled, which keeps its direction: a largest component of 0.5 against a
  // maxStep of 0.01 multiplies everything by 0.02.
  if (maxStep < largest) {
    const double scale = maxStep / largest;
    for (int i = 0; i < n; ++i) dir[i] *= scale;
  }
  double slope = Dot(grad, dir, n);
  if (slope > 0.0) {
    // The metric can point uphill; the search always goes downhill.
    for (int i = 0; i < n; ++i) dir[i] = -dir[i];
    slope = -slope;
  }
  // With an all-zero dir the quotient is infinite, so the first probe already counts as negligible
  // and the search stays at u.
  const double alamin = LineTolX() / RelativeMax(dir, u, n);
  double lambda = 1.0;
  double lambda2 = 0.0;
  double f2 = 0.0;
  for (;;) {
    for (int i = 0; i < n; ++i) trial[i] = u[i] + lambda * dir[i];
    Denormalise(trial);
    const double f = Evaluate();
    fval = f;
    if (lambda < alamin) {
      // The step has become negligible: stay at u. params and fval go back
      // to u as well, so that nothing reports the rejected probe.
      for (int i = 0; i < n; ++i) trial[i] = u[i];
      Denormalise(u);
      fval = fold;
      return;
    }
    if (f <= fold + Alf() * lambda * slope) return;
    double next;
    if (lambda == 1.0) {
      // Lowest point of the parabola through fold, slope and f: fold = 1, slope = -1 and f = 2
      // give 1 / (2 * 2) = 0.25.
      next = -slope / (2.0 * (f - fold - slope));
    } else {
      const double r1 = f - fold - lambda * slope;
      const double r2 = f2 - fold - lambda2 * slope;
      // a and b are the cubic and square coefficients of the curve that starts at fold with this
      // slope and meets the last two probes.
      const double a = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const double b =
          (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      if (a == 0.0) {
        next = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) return;  // ends with the present trial
        next = (-b + std::sqrt(disc)) / (3.0 * a);
      }
      if (next > 0.5 * lambda) next = 0.5 * lambda;
    }
    lambda2 = lambda;
    f2 = f;
    // A floor of a tenth keeps one poor interpolation from collapsing the step.
    lambda = std::fmax(next, 0.1 * lambda);
  }
}

int VarMet::Minimize(double* u) {
  const int restarts = Restarts();
  const int maxIterations = MaxIterations();
  pass = 0;
  if (restarts < 0) return 0;
  if (maxIterations < 1) {
    for (int p = 0; p <= restarts; ++p) {
      Gradient(u);
      SetIdentity(hessian, n);
      for (int i = 0; i < n; ++i) dir[i] = -grad[i];
      maxStep = MaxStep();
      iteration = 1;
      ++pass;
    }
    return 0;
  }
  for (;;) {
    double fold = Gradient(u);
    SetIdentity(hessian, n);
    for (int i = 0; i < n; ++i) dir[i] = -grad[i];
    maxStep = MaxStep();
    iteration = 1;
    for (;;) {
      LineSearch(u, fold);
      fold = fval;
      for (int i = 0; i < n; ++i) {
        // The metric update needs the step really taken, not the direction planned. When the line
        // search gave up, trial equals u, so dir becomes zero and the step test below ends the
        // run.
        dir[i] = trial[i] - u[i];
        u[i] = trial[i];
      }
      if (TolX() > RelativeMax(dir, u, n)) return 1;
      std::memcpy(prevGrad, grad, static_cast<size_t>(n) * sizeof(double));
      Gradient(u);
      const double den = std::fmax(fval, 1.0);
      double gradTest = 0.0;
      for (int i = 0; i < n; ++i) {
        const double r = std::fabs(grad[i]) * std::fmax(std::fabs(u[i]), 1.0) / den;
        if (r > gradTest) gradTest = r;
      }
      if (GradTol() > gradTest) return 1;

      double* dg = prevGrad;
      for (int i = 0; i < n; ++i) dg[i] = grad[i] - dg[i];
      for (int i = 0; i < n; ++i) hessGradDiff[i] = Dot(hessian + static_cast<size_t>(i) * n, dg, n);
      const double fac = Dot(dg, dir, n);
      const double fae = Dot(dg, hessGradDiff, n);
      const double sumdg = Dot(dg, dg, n);
      const double sumdir = Dot(dir, dir, n);
      // When the guard refuses the update, the old metric stays and still gives a direction from
      // the new gradient.
      if (fac * fac > CurvatureEps() * sumdg * sumdir) {
        double* wv = prevGrad;  // dg is no longer needed
        for (int i = 0; i < n; ++i) wv[i] = dir[i] / fac - hessGradDiff[i] / fae;
        for (int i = 0; i < n; ++i) {
          double* row = hessian + static_cast<size_t>(i) * n;
          for (int j = 0; j < n; ++j)
            row[j] += dir[i] * dir[j] / fac - hessGradDiff[i] * hessGradDiff[j] / fae +
                      fae * wv[i] * wv[j];
        }
      }
      for (int i = 0; i < n; ++i) dir[i] = -Dot(hessian + static_cast<size_t>(i) * n, grad, n);
      // The count starts at 1 and is tested before it grows, so a limit of 60 allows exactly 60
      // line searches in a pass.
      if (iteration++ >= maxIterations) break;
    }
    if (pass++ >= restarts) break;
  }
  return 0;
}
