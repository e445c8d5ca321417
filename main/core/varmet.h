// VarMet: the abstract base of the bounded minimisers of a scalar objective.
// A subclass states each parameter's bounds and computes the objective from
// parameter values; the base maps every parameter into [-1, 1] inside its
// bounds (real value = halfRange · u + centre), estimates the gradient by
// finite differences and minimises with the variable-metric (BFGS) method: an
// inverse-Hessian approximation, a backtracking line search with quadratic
// and cubic interpolation, a curvature guard on the update, tests on the step
// and on the gradient, and restarts from the reached point with a fresh
// metric (Press et al., Numerical Recipes, dfpmin and lnsrch).
//
// Order of use: construct, Setup, fill a normalised start vector
// ((value - centre) / halfRange), Minimize, read params (or denormalise u).
// One block holds every vector and the metric, so a minimisation allocates
// nothing. An object belongs to one thread while it minimises.
//
// Bounds with low == high give a zero half-range, which the normalisation
// divides by: hold such parameters fixed through DerivMode.
#pragma once

class VarMet {
public:
  VarMet() = default;
  virtual ~VarMet();
  VarMet(const VarMet&) = delete;
  VarMet& operator=(const VarMet&) = delete;

  virtual double ParamLow(int i) = 0;
  virtual double ParamHigh(int i) = 0;
  // 1 forward differences, 2 central differences, anything else holds
  // parameter i fixed (gradient component 0).
  virtual int DerivMode(int i) { return 1; }
  // The objective at params.
  virtual double Evaluate() = 0;
  virtual int MaxIterations() { return 60; }  // per pass
  virtual int Restarts() { return 3; }        // passes after the first
  // Guard of the metric update: it is skipped unless fac² exceeds
  // CurvatureEps · |dg|² · |dir|².
  virtual double CurvatureEps() { return 3e-8; }
  // Convergence on the relative step.
  virtual double TolX() { return 4.0 * CurvatureEps(); }
  // Largest component of a search direction, read at the start of each pass.
  virtual double MaxStep() { return 0.01; }
  // Sufficient-decrease factor of the line search.
  virtual double Alf() { return 1e-4; }
  // Smallest relative line-search step; below it the search gives up.
  virtual double LineTolX() { return 1e-7; }
  // Convergence on the relative gradient.
  virtual double GradTol() { return 1e-5; }
  // Difference step in normalised units, read by Setup.
  virtual double DerivStep() { return 4e-5; }

  // (Re)allocates the block for n parameters, reads DerivStep, computes the
  // normalisation from the bounds and sets every real parameter to 0.
  void Setup(int n);
  // Minimises from the normalised start point u (n values), updated in place
  // to the point reached; params then holds its real values and fval the
  // objective there. When a line search gives up, both stay at the last
  // accepted point. Returns 1 when a convergence test was met, 0 when the
  // passes ran out (or Restarts is negative, when nothing is evaluated).
  int Minimize(double* u);
  // The objective at u (returned) and its finite-difference gradient (into
  // grad); leaves params at u's real values. A subclass may score the
  // difference points side by side, giving the same values.
  virtual double Gradient(const double* u);

  int iteration = 0;  // iteration of the current pass, from 1
  int pass = 0;       // passes finished
  double fval = 0.0;  // objective at the last point of the line search
  double* params = nullptr;  // n real values (vector 0 of block)
  int n = 0;
  double* block = nullptr;  // n x (n + 11) doubles, owned
  double* hessian = nullptr;       // n x n inverse-Hessian approximation, row-major
  double* prevGrad = nullptr;      // gradient before the step, then dg, then the update vector
  double* grad = nullptr;          // gradient at the current point
  double* hessGradDiff = nullptr;  // hessian · dg
  double* trial = nullptr;         // normalised trial point of the line search
  double* dir = nullptr;           // search direction, after a step the step taken
  double* halfRange = nullptr;
  double* centre = nullptr;
  double* scratch[3] = {nullptr, nullptr, nullptr};  // the subclasses' own
  double maxStep = 0.0;
  double derivStep = 0.0;

private:
  void LineSearch(const double* u, double fold);
  void Denormalise(const double* u);
};
