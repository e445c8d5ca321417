// The SVD and the least-squares solve beside Eigen's JacobiSVD and BDCSVD, on
// the same matrices. Each benchmark cycles through a pool of prepared
// matrices so the cache does not flatter the smaller ones.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <memory>
#include <random>
#include <vector>

#include "core/matrix.h"

namespace {

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
constexpr int kPool = 16;

struct Problem {
  RowMat a;
  Eigen::VectorXd b;
  Matrix ma, mb;
};

std::vector<std::unique_ptr<Problem>> MakePool(int m, int n) {
  std::mt19937_64 gen(static_cast<uint64_t>(m) * 1000 + n);
  auto next = [&] { return static_cast<double>(gen() >> 11) * (2.0 / 9007199254740992.0) - 1.0; };
  std::vector<std::unique_ptr<Problem>> pool;
  for (int p = 0; p < kPool; ++p) {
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

void BM_SvdOurs(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Matrix u(m, n), d(n, 1), v(n, n);
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Matrix::SVD(pool[k]->ma, u, d, v));
    benchmark::ClobberMemory();
    k = (k + 1) % kPool;
  }
}

template <typename Svd>
void BM_SvdEigen(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Svd svd(m, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
  int k = 0;
  for (auto _ : state) {
    svd.compute(pool[k]->a);
    benchmark::DoNotOptimize(svd.singularValues().data());
    benchmark::ClobberMemory();
    k = (k + 1) % kPool;
  }
}

void BM_SolveOurs(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Matrix x(n, 1);
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Matrix::SolveSVD(pool[k]->ma, x, pool[k]->mb, nullptr, -1e-12));
    benchmark::ClobberMemory();
    k = (k + 1) % kPool;
  }
}

template <typename Svd>
void BM_SolveEigen(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  auto pool = MakePool(m, n);
  Svd svd(m, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
  Eigen::VectorXd x(n);
  int k = 0;
  for (auto _ : state) {
    svd.compute(pool[k]->a);
    x = svd.solve(pool[k]->b);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
    k = (k + 1) % kPool;
  }
}

BENCHMARK(BM_SvdOurs)->Apply(Shapes);
BENCHMARK(BM_SvdEigen<Eigen::JacobiSVD<RowMat>>)->Apply(Shapes);
BENCHMARK(BM_SvdEigen<Eigen::BDCSVD<RowMat>>)->Apply(Shapes);
BENCHMARK(BM_SolveOurs)->Apply(Shapes);
BENCHMARK(BM_SolveEigen<Eigen::JacobiSVD<RowMat>>)->Apply(Shapes);
BENCHMARK(BM_SolveEigen<Eigen::BDCSVD<RowMat>>)->Apply(Shapes);

}  // namespace
