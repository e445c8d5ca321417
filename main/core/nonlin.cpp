/*
 * Each round of Solve evaluates the current point, probes it for the Jacobian, solves for a step
 * and keeps that step, shortened if need be, only when the rms falls. The unit vector carries the
 * state from round to round; params is rebuilt from it by Denormalise and nudged directly by the
 * probes. Evaluate overwrites residuals, so values needed later are copied out first.
 */
#include "core/nonlin.h"

#include <cmath>
#include <cstring>

namespace {

// Shortening factor of each back-off try along a rejected step.
constexpr double kBackOffFactor = 0.81;

void CopyVector(Matrix& dst, const Matrix& src) {
  if (src.m) std::memcpy(dst.data, src.data, static_cast<size_t>(src.m) * sizeof(double));
}

// Every tried point, the shortened ones too, stays inside the bounds.
double ClampUnit(double u) { return u < -1.0 ? -1.0 : u > 1.0 ? 1.0 : u; }
}  // namespace

// Solve works from the centre and half-range stored here, so changed bounds need another Setup.
// Bounds 2 and 10 give centre 6 and half-range 4.
void NonLin::Setup(int a, int b) {
  nParams = a;
  nResiduals = b;
  jacobian.Resize(b, a);
  residuals.Resize(b, 1);
  baseResiduals.Resize(b, 1);
  plusResiduals.Resize(b, 1);
  unit.Resize(a, 1);
  step.Resize(a, 1);
  savedUnit.Resize(a, 1);
  params.Resize(a, 1);
  halfRange.Resize(a, 1);
  centre.Resize(a, 1);
  for (int i = 0; i < a; ++i) {
    const double low = ParamLow(i);
    const double high = ParamHigh(i);
    centre.data[i] = (low + high) * 0.5;
    halfRange.data[i] = (high - low) * 0.5;
    params.data[i] = 0.0;
  }
}

void NonLin::Denormalise() {
  for (int i = 0; i < nParams; ++i) params.data[i] = halfRange.data[i] * unit.data[i] + centre.data[i];
}

double NonLin::ResidualRms() const {
  double sum = 0.0;
  for (int k = 0; k < nResiduals; ++k) sum += residuals.data[k] * residuals.data[k];
  return std::sqrt(sum / nResiduals);
}

int NonLin::Solve() {
  for (int i = 0; i < nParams; ++i)
    unit.data[i] = (params.data[i] - centre.data[i]) / halfRange.data[i];
  const int maxIterations = MaxIterations();
  const int maxTries = MaxStepTries();
  const double threshold = SVDThreshold();
  iteration = 1;
  // Nothing runs: the parameters come back exactly as given.
  if (maxIterations < 1) return 1;

  double rms0 = 0.0;
  for (;;) {
    Denormalise();
    Evaluate();
    double sum = 0.0;
    for (int k = 0; k < nResiduals; ++k) sum += residuals.data[k] * residuals.data[k];
    CopyVector(baseResiduals, residuals);

    const double h = DerivStep();
    for (int j = 0; j < nParams; ++j) {
      const double p = params.data[j];
      const int mode = DerivMode(j);
      if (mode == 2) {
        params.data[j] = p + h * halfRange.data[j];
        Evaluate();
        CopyVector(plusResiduals, residuals);
        params.data[j] = p - h * halfRange.data[j];
        Evaluate();
        // Minus probe less plus probe: the negated derivative, so the solved step is added to
        // unit. Dividing by h makes it per normalised unit; with half-range 4, an h of 4e-5 moves
        // the parameter by 1.6e-4.
        for (int k = 0; k < nResiduals; ++k)
          jacobian.data[k * nParams + j] = (residuals.data[k] - plusResiduals.data[k]) / (2 * h);
        params.data[j] = p;
      } else if (mode == 1) {
        params.data[j] = p + h * halfRange.data[j];
        Evaluate();
        for (int k = 0; k < nResiduals; ++k)
          jacobian.data[k * nParams + j] = (baseResiduals.data[k] - residuals.data[k]) / h;
        params.data[j] = p;
      } else {
        // A zero column brings a zero singular value, which the threshold drops, so a fixed
        // parameter gets no step.
        for (int k = 0; k < nResiduals; ++k) jacobian.data[k * nParams + j] = 0.0;
      }
    }
    rms0 = std::sqrt(sum / nResiduals);

    bool stop = false;
    if (Matrix::SolveSVD(jacobian, step, baseResiduals, &singularValues, threshold) == -1) {
      stop = true;
    } else {
      double largest = 0.0;
      for (int j = 0; j < nParams; ++j)
        if (std::fabs(step.data[j]) > largest) largest = std::fabs(step.data[j]);
      if (StepTolerance() > largest) {
        stop = true;
      } else {
        // One factor for all components keeps the direction: a largest component of 0.2 against a
        // limit of 0.08 scales them by 0.4.
        const double f = MaxStep() / largest;
        if (f < 1.0)
          for (int j = 0; j < nParams; ++j) step.data[j] *= f;
        CopyVector(savedUnit, unit);
        for (int j = 0; j < nParams; ++j) unit.data[j] = ClampUnit(unit.data[j] + step.data[j]);
        Denormalise();
        Evaluate();
        const double rms1 = ResidualRms();
        // The negated test makes a NaN rms count as no improvement too.
        if (!(rms1 < rms0)) {
          double best = rms1;
          double bestFactor = 1.0;
          double factor = 1.0;
          for (int t = 0; t < maxTries; ++t) {
            // The factors run 0.81, 0.6561 and so on, down to about 0.12 after ten tries.
            factor *= kBackOffFactor;
            for (int j = 0; j < nParams; ++j)
              unit.data[j] = ClampUnit(savedUnit.data[j] + factor * step.data[j]);
            Denormalise();
            Evaluate();
            const double r = ResidualRms();
            if (r < best) {
              best = r;
              bestFactor = factor;
            } else if (best < rms1 && r > best) {
              break;  // past the best point along the step
            }
          }
          // unit holds the last try, not the best, so it returns to the saved point first; a
          // search without gain ends there.
          CopyVector(unit, savedUnit);
          if (!(best < rms0)) {
            stop = true;
          } else {
            for (int j = 0; j < nParams; ++j)
              unit.data[j] = ClampUnit(savedUnit.data[j] + bestFactor * step.data[j]);
          }
        }
      }
    }
    const int ran = iteration++;
    if (stop || ran >= maxIterations) break;
  }
  // params may still hold a rejected try, so it is rebuilt from the accepted unit; residuals is
  // not evaluated again.
  Denormalise();
  rms = rms0;
  return 1;
}
