#include "tracker/predictfit.h"

#include <algorithm>

#include "core/matrix.h"

bool FitSteadyPrediction(const PredictionSample* samples, int n, double out[2]) {
  if (n < 1) return false;
  out[0] = samples[0].u;
  out[1] = samples[0].v;
  if (n == 1) return true;
  int rows = n == 2 ? 3 : n;
  Matrix A(rows, 3), bu(rows, 1), bv(rows, 1), x(3, 1), y(3, 1);
  for (int i = 0; i < n; ++i) {
    double t = samples[i].k / 8.0;
    A.At(i, 0) = t * t;
    A.At(i, 1) = t;
    A.At(i, 2) = 1;
    bu.At(i, 0) = samples[i].u;
    bv.At(i, 0) = samples[i].v;
  }
  if (n == 2) A.At(2, 0) = 1;  // no curvature; right-hand sides stay 0
  // The trackers of a pass mostly have the same frames behind them, so the
  // same A: each thread keeps its last decomposition.
  thread_local SVDPairSolver solver;
  if (solver.Solve(A, x, bu, y, bv, -1e-6) < 0) return true;
  out[0] = std::clamp(x.At(2, 0), -2.0, 2.0);
  out[1] = std::clamp(y.At(2, 0), -2.0, 2.0);
  return true;
}
