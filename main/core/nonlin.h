// NonLin: the abstract base of the small bounded nonlinear least-squares
// fits. A subclass states each parameter's bounds and computes residuals from
// parameter values; the base maps every parameter into [-1, 1] inside its
// bounds (u = (p - centre) / halfRange), builds a finite-difference Jacobian,
// takes Gauss-Newton steps solved through Matrix::SolveSVD with a threshold,
// limits the step, backs off along it when it does not help, and stops on a
// small step, on no improvement or at the iteration limit.
//
// Order of use: construct, Setup (the bounds must be answerable by then),
// write the start values into params, Solve, read params and rms. Solve may
// run again with other start values or subclass data. An object belongs to
// one thread while it solves.
//
// A bound pair with low == high gives a zero half-range, which the
// normalisation divides by: hold such parameters fixed through DerivMode.
#pragma once

#include "core/matrix.h"

class NonLin {
public:
  NonLin() = default;
  virtual ~NonLin() = default;
  NonLin(const NonLin&) = delete;
  NonLin& operator=(const NonLin&) = delete;

  // Fills all of residuals from the current params; it must depend on params
  // only through their present values (it is called at probe points).
  virtual void Evaluate() = 0;
  virtual double ParamLow(int i) = 0;
  virtual double ParamHigh(int i) = 0;
  // 1 forward differences, 2 central differences, anything else holds
  // parameter i fixed.
  virtual int DerivMode(int i) { return 1; }
  virtual int MaxIterations() { return 60; }
  // Difference step in normalised units, read in every iteration.
  virtual double DerivStep() { return 4e-5; }
  // Tries of the back-off along a step that did not lower the rms.
  virtual int MaxStepTries() { return 10; }
  // The fit has converged when the largest step component is below this.
  virtual double StepTolerance() { return 1e-8; }
  // The largest step component in normalised units.
  virtual double MaxStep() { return 0.08; }
  // Threshold of the step's solve (negative: relative to the largest
  // singular value; see matrix.h).
  virtual double SVDThreshold() { return -1e-6; }

  // Sizes every vector and the Jacobian (nResiduals >= nParams for the
  // step's least-squares solve), computes the normalisation from the bounds
  // and sets every parameter to 0.
  void Setup(int nParams, int nResiduals);
  // Fits from the values in params; the result is left in params and the rms
  // residual at the start of the last iteration in rms. When MaxIterations is
  // below 1 nothing is evaluated: params and rms keep their values. Returns 1.
  int Solve();

  int iteration = 0;  // iteration being run (from 1); after Solve, iterations run + 1
  double rms = 0.0;
  int nParams = 0;
  int nResiduals = 0;
  Matrix params;         // nParams x 1, real values
  Matrix residuals;      // nResiduals x 1, written by Evaluate
  Matrix jacobian;       // nResiduals x nParams: minus d(residual)/d(unit)
  Matrix baseResiduals;  // residuals at the current point
  Matrix plusResiduals;  // residuals at the forward probe of a central difference
  Matrix unit;           // normalised parameters
  Matrix step;           // step in normalised units
  Matrix savedUnit;      // normalised parameters before the step
  Matrix halfRange;
  Matrix centre;
  Matrix singularValues;  // of the last step's solve

private:
  void Denormalise();
  double ResidualRms() const;
};
