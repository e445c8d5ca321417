// The factorisation of the reduced systems of long generated shots (each
// point seen on about a hundred frames, so the system is banded): our tiled
// FastCholAxb beside Eigen's dense LLT and CHOLMOD's sparse Cholesky on the
// same matrices, each with its solve. The systems are those of the first
// step from the true solution, gauged as the side-by-side benchmark gauges
// them and damped by 1e-9 as a step that retried its factorisation is (the
// shots hold tracks seen once). CHOLMOD's symbolic analysis is made once,
// outside the timing, as a solver that keeps its structure would; it runs
// on the reference BLAS the set-up script selects.
#include <benchmark/benchmark.h>
#include <suitesparse/cholmod.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "solver/bundle.h"
#include "solver/bundlestep.h"
#include "solver/chofast.h"
#include "solver/choles.h"
#include "solver/tests/bundlefile.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"
#include "solver/tests/testpools.h"

namespace {

struct Reduced {
  int64_t n = 0;
  std::vector<double> A;  // n x n, row-major, the lower triangle meaningful
  std::vector<double> b;
  std::vector<int32_t> tileStart;
  std::vector<uint8_t> map;
  int64_t nonZeros = 0;  // of the lower triangle
};

// range(0): 1000 or 3000 points.
const Reduced& ReducedOf(int points) {
  static std::map<int, Reduced> made;
  auto it = made.find(points);
  if (it != made.end()) return it->second;
  Reduced& r = made[points];
  SynthOptions o;
  o.path = SynthPath::kTraverse;
  o.frames = points <= 1000 ? 400 : 800;
  o.points = points;
  const SynthProblem s = MakeSynthProblem(o);
  UsePool pool(15);
  CrankFixture fx;
  std::string error;
  if (!LoadBundleProblem(s.problem, &fx, 0, 0, &error)) return r;
  Crank& c = fx.crank;
  CrankCamera* lt = c.lensTracks[0];
  lt->solveTerm[0] = lt->solveTerm[2] = 1;
  GaugeByEnds(c.objTracks[0]);
  c.PrepareWork();
  c.work->redBkSzPref = 48;
  if (!BuildLayout(&c) || !BuildReducedSystem(&c)) return r;
  const CrankWork& W = *c.work;
  r.n = W.matD.m;
  r.A.assign(W.matD.data, W.matD.data + r.n * r.n);
  for (int64_t i = 0; i < r.n; ++i) r.A[size_t(i * r.n + i)] += 1e-9;
  r.b.assign(W.rhsD.data, W.rhsD.data + r.n);
  r.tileStart.assign(W.tileStart, W.tileStart + W.nTile + 1);
  r.map.assign(W.tileMap, W.tileMap + size_t(W.nTile) * W.nTile);
  for (int64_t i = 0; i < r.n; ++i)
    for (int64_t j = 0; j <= i; ++j) r.nonZeros += r.A[size_t(i * r.n + j)] != 0;
  return r;
}

void Describe(benchmark::State& st, const Reduced& r) {
  st.counters["order"] = static_cast<double>(r.n);
  st.counters["lowerNonZeros_pct"] = 100.0 * r.nonZeros / (r.n * (r.n + 1) / 2.0);
}

// range(0): points; range(1): pool threads.
void BM_FastCholAxb(benchmark::State& st) {
  const Reduced& r = ReducedOf(static_cast<int>(st.range(0)));
  if (r.n == 0) return st.SkipWithError("no reduced system");
  const int threads = static_cast<int>(st.range(1));
  UsePool pool(threads);
  CholWorkspace work{};
  CholWorkspace::InitThreads(&work, threads);
  Matrix A(r.n, r.n), x(r.n, 1), b(r.n, 1);
  std::copy(r.b.begin(), r.b.end(), b.data);
  int stop = 0;
  int64_t zeroTiles = 0;
  for (uint8_t m : r.map) zeroTiles += m == 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::copy(r.A.begin(), r.A.end(), A.data);
    std::vector<uint8_t> map = r.map;
    st.ResumeTiming();
    if (FastCholAxb(A, x, b, static_cast<uint32_t>(r.tileStart.size() - 1), r.tileStart.data(),
                    map.data(), nullptr, &work, &stop) != -1)
      st.SkipWithError("not positive definite");
  }
  CholWorkspace::Release(&work);
  Describe(st, r);
  st.counters["zeroTiles"] = static_cast<double>(zeroTiles);
}

void BM_EigenLLT(benchmark::State& st) {
  const Reduced& r = ReducedOf(static_cast<int>(st.range(0)));
  if (r.n == 0) return st.SkipWithError("no reduced system");
  using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const RowMat A = Eigen::Map<const RowMat>(r.A.data(), r.n, r.n);
  const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(r.b.data(), r.n);
  Eigen::LLT<RowMat, Eigen::Lower> llt(r.n);
  for (auto _ : st) {
    llt.compute(A);
    Eigen::VectorXd x = llt.solve(b);
    benchmark::DoNotOptimize(x.data());
  }
  if (llt.info() != Eigen::Success) st.SkipWithError("not positive definite");
  Describe(st, r);
}

void BM_Cholmod(benchmark::State& st) {
  const Reduced& r = ReducedOf(static_cast<int>(st.range(0)));
  if (r.n == 0) return st.SkipWithError("no reduced system");
  cholmod_common cc;
  cholmod_start(&cc);
  cholmod_sparse* A = cholmod_allocate_sparse(r.n, r.n, r.nonZeros, 1, 1, -1, CHOLMOD_REAL, &cc);
  auto* colStart = static_cast<int*>(A->p);
  auto* rows = static_cast<int*>(A->i);
  auto* values = static_cast<double*>(A->x);
  int64_t k = 0;
  for (int64_t j = 0; j < r.n; ++j) {
    colStart[j] = static_cast<int>(k);
    for (int64_t i = j; i < r.n; ++i) {
      const double v = r.A[size_t(i * r.n + j)];
      if (v == 0) continue;
      rows[k] = static_cast<int>(i);
      values[k++] = v;
    }
  }
  colStart[r.n] = static_cast<int>(k);
  cholmod_dense* b = cholmod_zeros(r.n, 1, CHOLMOD_REAL, &cc);
  std::copy(r.b.begin(), r.b.end(), static_cast<double*>(b->x));
  cholmod_factor* L = cholmod_analyze(A, &cc);
  for (auto _ : st) {
    cholmod_factorize(A, L, &cc);
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, b, &cc);
    benchmark::DoNotOptimize(x->x);
    cholmod_free_dense(&x, &cc);
  }
  if (cc.status != CHOLMOD_OK) st.SkipWithError("CHOLMOD failed");
  st.counters["factorNonZeros_M"] = cc.lnz / 1e6;
  cholmod_free_factor(&L, &cc);
  cholmod_free_dense(&b, &cc);
  cholmod_free_sparse(&A, &cc);
  cholmod_finish(&cc);
  Describe(st, r);
}

BENCHMARK(BM_FastCholAxb)->ArgsProduct({{1000, 3000}, {1, 15}})->ArgNames({"points", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenLLT)->ArgsProduct({{1000, 3000}})->ArgNames({"points"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cholmod)->ArgsProduct({{1000, 3000}})->ArgNames({"points"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
