// The flex normal equations (3R unknowns, block-pentadiagonal) solved by the
// block elimination beside Eigen's sparse LDLT on the same matrix. Each
// solve starts from a fresh copy of the system, as every accepted iteration
// of the flex solver does; Eigen's ordering is analysed once outside the
// loop and its numeric factorisation and solve are timed.
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <vector>

#include "curves/tests/pentasystem.h"

namespace {

void BM_BlockPenta(benchmark::State& state) {
  const BlockPenta system = FlexLikeSystem(static_cast<int>(state.range(0)), 7);
  BlockPenta q;
  for (auto _ : state) {
    q = system;
    q.Solve();
    benchmark::DoNotOptimize(q.rhs.data());
  }
}

void BM_EigenSimplicialLDLT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const BlockPenta q = FlexLikeSystem(n, 7);
  std::vector<Eigen::Triplet<double>> entries;
  ForEachEntry(q, [&](int r, int c, double v) { entries.emplace_back(r, c, v); });
  Eigen::SparseMatrix<double> a(3 * n, 3 * n);
  a.setFromTriplets(entries.begin(), entries.end());
  const Eigen::VectorXd b = RightSide(q);
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt;
  ldlt.analyzePattern(a);
  for (auto _ : state) {
    ldlt.factorize(a);
    Eigen::VectorXd x = ldlt.solve(b);
    benchmark::DoNotOptimize(x.data());
  }
}

BENCHMARK(BM_BlockPenta)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(BM_EigenSimplicialLDLT)->RangeMultiplier(4)->Range(64, 4096);

}  // namespace
