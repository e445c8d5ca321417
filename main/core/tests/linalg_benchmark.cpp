// The SVD and the least-squares solve beside Eigen's JacobiSVD and BDCSVD, on
// the same matrices. Each benchmark cycles through a pool of prepared
// matrices so the cache does not flatter the smaller ones. The paired SVD
// benchmarks time ours and Eigen's BDCSVD (thin U and V) on the same matrix in
// every iteration and report the ratio as the counter "xBDCSVD".
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/matrix.h"
#include "core/svd.h"

namespace {

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
constexpr int kPool = 16;

// The program detects the processor's features at start-up; so does this.
const bool kFeaturesDetected = (DetectProcessorFeatures(), true);

struct Problem {
  RowMat a;
  Eigen::VectorXd b;
  Matrix ma, mb;
};

std::vector<std::unique_ptr<Problem>> MakePool(int m, int n) {
  std::mt19937_64 gen(static_cast<uint64_t>(m) * 1000 + n);
  auto next = [&] { return static_cast<double>(gen() >> 11) * (2.0 / 9007199254740992.0) - 1.0; };
  std::vector<std::unique_ptr<Problem>> pool;
  // Large problems do not fit the cache anyway; keep the pool's memory modest.
  const int count = std::clamp(static_cast<int>(4000000 / (static_cast<int64_t>(m) * n)), 1, kPool);
  for (int p = 0; p < count; ++p) {
    auto pr = std::make_unique<Problem>();
    pr->a.resize(m, n);
    pr->b.resize(m);
    pr->ma.Resize(m, n);
    pr->mb.Resize(m, 1);
    for (int i = 0; i < m * n; ++i) pr->ma.data[i] = pr->a.data()[i] = next();
    for (int i = 0; i < m; ++i) pr->mb.data[i] = pr->b(i) = next();
    pool.push_back(std::move(pr));
  }
  return pool;
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (auto [m, n] : {std::pair{3, 3}, {12, 9}, {100, 12}, {60, 60}, {400, 50}, {200, 200}})
    b->Args({m, n});
}

// The shapes the solver and the numeric kit decompose (fixed 3x3, 4x3, n x 3,
// n x 9, n x 12), squares up to 1000 and the tall 400 x 50.
void SvdShapes(benchmark::internal::Benchmark* b) {
  for (auto [m, n] : {std::pair{3, 3},
                      {4, 3},
                      {6, 6},
                      {9, 9},
                      {12, 9},
                      {12, 12},
                      {30, 3},
                      {100, 9},
                      {100, 12},
                      {50, 50},
                      {60, 60},
                      {100, 100},
                      {200, 200},
                      {300, 300},
                      {400, 400},
                      {400, 50},
                      {1000, 12},
                      {1000, 1000}})
    b->Args({m, n});
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Ours (through decompose) against BDCSVD on the same matrix, iteration by
// iteration; the benchmark's own time is ours.
template <typename Decompose>
void PairedWithBdcsvd(benchmark::State& state, Decompose decompose) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Eigen::BDCSVD<RowMat> svd(m, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
  double ours = 0.0, eigen = 0.0;
  size_t k = 0;
  for (auto _ : state) {
    const Problem& pr = *pool[k];
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(decompose(pr));
    benchmark::ClobberMemory();
    Clock::time_point t1 = Clock::now();
    svd.compute(pr.a);
    benchmark::DoNotOptimize(svd.singularValues().data());
    benchmark::ClobberMemory();
    Clock::time_point t2 = Clock::now();
    ours += Seconds(t0, t1);
    eigen += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
    k = (k + 1) % pool.size();
  }
  state.counters["BDCSVD_us"] =
      benchmark::Counter(eigen * 1e6 / static_cast<double>(state.iterations()));
  state.counters["xBDCSVD"] = ours / eigen;
}

void BM_SvdOurs(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  Matrix u(m, n), d(n, 1), v(n, n);
  PairedWithBdcsvd(state, [&](const Problem& pr) { return Matrix::SVD(pr.ma, u, d, v); });
}

// The columns variant, its transposed copy of the matrix included in the time.
void BM_SvdOursCols(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  std::vector<double> u(static_cast<size_t>(m) * n), v(static_cast<size_t>(n) * n), w(n);
  PairedWithBdcsvd(state, [&](const Problem& pr) {
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < m; ++r)
        u[static_cast<size_t>(c) * m + r] = pr.ma.data[static_cast<size_t>(r) * n + c];
    return SingularValueDecomposeCols(u.data(), v.data(), m, n, w.data(), nullptr);
  });
}

template <typename Svd>
void BM_SvdEigen(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Svd svd(m, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
  size_t k = 0;
  for (auto _ : state) {
    svd.compute(pool[k]->a);
    benchmark::DoNotOptimize(svd.singularValues().data());
    benchmark::ClobberMemory();
    k = (k + 1) % pool.size();
  }
}

void BM_SolveOurs(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Matrix x(n, 1);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Matrix::SolveSVD(pool[k]->ma, x, pool[k]->mb, nullptr, -1e-12));
    benchmark::ClobberMemory();
    k = (k + 1) % pool.size();
  }
}

template <typename Svd>
void BM_SolveEigen(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Svd svd(m, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
  Eigen::VectorXd x(n);
  size_t k = 0;
  for (auto _ : state) {
    svd.compute(pool[k]->a);
    x = svd.solve(pool[k]->b);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
    k = (k + 1) % pool.size();
  }
}

BENCHMARK(BM_SvdOurs)->Apply(SvdShapes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SvdOursCols)->Apply(SvdShapes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SvdEigen<Eigen::JacobiSVD<RowMat>>)->Apply(Shapes);
BENCHMARK(BM_SolveOurs)->Apply(Shapes);
BENCHMARK(BM_SolveEigen<Eigen::JacobiSVD<RowMat>>)->Apply(Shapes);
BENCHMARK(BM_SolveEigen<Eigen::BDCSVD<RowMat>>)->Apply(Shapes);

}  // namespace
