// The lens grid's first per-frame fit, as a bounded variable-metric minimiser
// over pointers into a working copy of the trial: each parameter's bounds
// are centred on its start, with a half-range of the travel it may need.
// The objective is the mean squared residual in horizontal pixels, so that
// it starts near 1 or above, where the minimiser's gradient test (relative
// to max(f, 1)) does not stop it early.
#include <cmath>
#include <vector>

#include "core/varmet.h"
#include "lens/lensgrid.h"

namespace {

class GridVarMet : public VarMet {
 public:
  GridVarMet(const LensGridState& st, LensGridTrial* work) : st(st), work(work) {}

  void Add(double* p, double halfRange) {
    vars.push_back(p);
    starts.push_back(*p);
    ranges.push_back(halfRange > 0 ? halfRange : 1e-3);
  }
  // Minimises; true when the objective fell (the work record then holds the
  // minimum, otherwise its start).
  bool Run(double* before, double* after) {
    const int n = static_cast<int>(vars.size());
    Setup(n);
    std::vector<double> u(n, 0.0);
    for (int i = 0; i < n; ++i) params[i] = starts[i];
    const double f0 = Evaluate();
    Minimize(u.data());
    for (int i = 0; i < n; ++i) params[i] = starts[i] + ranges[i] * u[i];
    const double f1 = Evaluate();
    *before = f0;
    *after = f1;
    if (std::isfinite(f1) && (f1 < f0 || !std::isfinite(f0))) return true;
    for (int i = 0; i < n; ++i) *vars[i] = starts[i];
    return false;
  }

  double ParamLow(int i) override { return starts[i] - ranges[i]; }
  double ParamHigh(int i) override { return starts[i] + ranges[i]; }
  int DerivMode(int) override { return 2; }
  int MaxIterations() override { return iterations; }
  int Restarts() override { return restarts; }
  double MaxStep() override { return 0.05; }
  double GradTol() override { return 1e-10; }
  double TolX() override { return 1e-12; }
  double Evaluate() override {
    for (size_t i = 0; i < vars.size(); ++i) *vars[i] = params[i];
    const double e = Objective();
    const double px = st.ToHpix(1.0);
    return std::isfinite(e) ? e * e * px * px : 1e30;
  }
  virtual double Objective() = 0;

  const LensGridState& st;
  LensGridTrial* work;
  std::vector<double*> vars;
  std::vector<double> starts, ranges;
  int iterations = 150, restarts = 3;
};

// One frame with the polynomial factor (or the full one for the pose).
class FrameVarMet : public GridVarMet {
 public:
  FrameVarMet(const LensGridState& st, LensGridTrial* work, bool polynomial)
      : GridVarMet(st, work), polynomial(polynomial) {}
  double Objective() override { return GridTrialError(st, *work, polynomial); }
  bool polynomial;
};

double Spacing(double s) { return 0.2 * std::fabs(s) + 1e-3; }

// Keeps the result when it is better; counters and errors either way.
void Finish(GridVarMet* m, LensGridTrial* t, const LensGridTrial& work, bool better, double f0, double f1) {
  const double px = m->st.ToHpix(1.0);
  t->its += m->iteration + m->iterations * m->pass;
  t->res += m->pass;
  const int its = t->its, res = t->res;
  if (better) *t = work;
  t->its = its;
  t->res = res;
  t->errorBefore = std::sqrt(f0) / px;
  t->error = std::sqrt(better ? f1 : f0) / px;
}

}  // namespace

void OptimizeGridStage(const LensGridState& st, int mask, LensGridTrial* t) {
  LensGridTrial work = *t;
  work.zo = 0;
  FrameVarMet m(st, &work, true);
  const double* w = st.w;
  if (!(mask & kGridCentre) && !st.opt.noCentre) {
    m.Add(&work.u0, 0.1);
    m.Add(&work.v0, 0.1);
  }
  if (!(mask & kGridK)) m.Add(&work.k, 0.2 * w[2]);
  if (!(mask & kGridC)) m.Add(&work.c, 0.2 * w[3]);
  if (!(mask & kGridQ) && st.opt.higherOrder) m.Add(&work.q, 0.2 * w[4]);
  if (!(mask & kGridXs)) m.Add(&work.xs, Spacing(work.xs));
  if (!(mask & kGridYs)) m.Add(&work.ys, Spacing(work.ys));
  if (!(mask & kGridRc)) m.Add(&work.rc, 1.0);
  m.Add(&work.xg, 1.0);
  m.Add(&work.yg, 1.0);
  m.Add(&work.rx, 0.3);
  m.Add(&work.ry, 0.3);
  m.Add(&work.rz, 0.3);
  double f0, f1;
  const bool better = m.Run(&f0, &f1);
  Finish(&m, t, work, better, f0, f1);
}
