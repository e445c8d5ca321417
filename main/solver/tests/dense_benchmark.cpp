// The dense kernels of the bundle step and CholAxb beside Eigen doing the
// same products and an LLT of the same matrices. Operands are prepared
// outside the timed loops and cycled through, so the cache does not flatter
// the small sizes. The kernels run on 1 and on 15 threads at once, each
// thread on operands of its own (the step's tasks call them that way), and
// Eigen likewise; CholAxb runs without a pool (the sequential pivoting path)
// and on pools of 1, 4 and 15 threads (the blocked path), beside Eigen's LLT
// on one thread. FastCholAxb runs on banded tiled systems like the reduced
// systems of long shots (each tile coupled to the two before it), beside
// Eigen's LLT of the same matrices; the copy it consumes is made untimed.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "solver/chofast.h"
#include "solver/choles.h"
#include "solver/densekern.h"
#include "solver/symsolve.h"
#include "solver/tests/testpools.h"

namespace {

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

const bool kFeaturesDetected = (DetectProcessorFeatures(), true);

// Rows of the camera-block side of the products (the unknowns of a block).
constexpr int kBlockRows = 12;
// Width of a Cholesky panel.
constexpr int kPanel = 48;

// Per benchmark thread: operands are made on the thread that uses them.
std::mt19937_64& Rng() {
  thread_local std::mt19937_64 rng(12345);
  return rng;
}

RowMat Random(int64_t r, int64_t c) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RowMat M(r, c);
  for (int64_t i = 0; i < r * c; ++i) M.data()[i] = u(Rng());
  return M;
}

MatView View(RowMat& M) { return MatView{M.data(), M.rows(), M.cols(), M.cols()}; }

// Copies enough to cycle through about 32 MB of operands, at least one.
int Copies(int64_t doubles) {
  return static_cast<int>(std::clamp<int64_t>(4000000 / std::max<int64_t>(doubles, 1), 1, 8));
}

struct Operands {
  RowMat c, a, b;
};

std::vector<Operands> Make(int64_t cr, int64_t cc, int64_t ar, int64_t ac, int64_t br, int64_t bc) {
  std::vector<Operands> v(static_cast<size_t>(Copies(cr * cc + ar * ac + br * bc)));
  for (Operands& o : v) o = Operands{Random(cr, cc), Random(ar, ac), Random(br, bc)};
  return v;
}

// Shapes of one kernel case for order n: rows and columns of C, A and B.
struct Shape {
  int64_t cr, cc, ar, ac, br, bc;
  int64_t work;  // products per call
};

// C (n x n) -= Aᵀ B with A and B kBlockRows x n: a camera block's share of
// the reduced system (also the lower-triangle form).
Shape SubAtBShape(int64_t n) { return {n, n, kBlockRows, n, kBlockRows, n, n * n * kBlockRows}; }
Shape SubAtBLowerShape(int64_t n) {
  return {n, n, kBlockRows, n, kBlockRows, n, n * (n + 1) / 2 * kBlockRows};
}
// C (n x n) = A (n x kPanel) B (kPanel x n).
Shape MulShape(int64_t n) { return {n, n, n, kPanel, kPanel, n, n * n * kPanel}; }
// A Cholesky panel: C (n x kPanel) = A (n x kPanel) upper(U).
Shape MulUpperShape(int64_t n) {
  return {n, kPanel, n, kPanel, kPanel, kPanel, n * kPanel * (kPanel + 1) / 2};
}
// y (n) -= Aᵀ x with A kBlockRows x n.
Shape SubAtxShape(int64_t n) { return {n, 1, kBlockRows, n, kBlockRows, 1, n * kBlockRows}; }

// The timed loop: op on each prepared operand in turn, `work` products or
// flops an iteration.
template <typename T, typename Op>
void Cycle(benchmark::State& st, std::vector<T>& ops, int64_t work, Op op) {
  size_t i = 0;
  for (auto _ : st) {
    op(ops[i++ % ops.size()]);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * work);
}

// Times op over prepared operands of the shape for order range(0).
template <typename Op>
void RunKernel(benchmark::State& st, Shape (*shapeOf)(int64_t), Op op) {
  const Shape sh = shapeOf(st.range(0));
  auto ops = Make(sh.cr, sh.cc, sh.ar, sh.ac, sh.br, sh.bc);
  Cycle(st, ops, sh.work, op);
}

// Our kernel over views of the operands (C, A, B in that order).
template <void (*Kernel)(const MatView*, const MatView*, const MatView*)>
void BM_Ours(benchmark::State& st, Shape (*shapeOf)(int64_t)) {
  RunKernel(st, shapeOf, [](Operands& o) {
    MatView C = View(o.c), A = View(o.a), B = View(o.b);
    Kernel(&C, &A, &B);
  });
}

void BM_MatSubAtB(benchmark::State& st) { BM_Ours<MatSubAtB>(st, SubAtBShape); }
void BM_EigenSubAtB(benchmark::State& st) {
  RunKernel(st, SubAtBShape, [](Operands& o) { o.c.noalias() -= o.a.transpose() * o.b; });
}
void BM_MatSubAtBLowerBlocked(benchmark::State& st) {
  BM_Ours<MatSubAtBLowerBlocked>(st, SubAtBLowerShape);
}
void BM_EigenSubAtBLower(benchmark::State& st) {
  RunKernel(st, SubAtBLowerShape,
            [](Operands& o) { o.c.triangularView<Eigen::Lower>() -= o.a.transpose() * o.b; });
}
void BM_MatMulInto(benchmark::State& st) { BM_Ours<MatMulInto>(st, MulShape); }
void BM_EigenMulInto(benchmark::State& st) {
  RunKernel(st, MulShape, [](Operands& o) { o.c.noalias() = o.a * o.b; });
}
void BM_MatMulUpperInto(benchmark::State& st) { BM_Ours<MatMulUpperInto>(st, MulUpperShape); }
void BM_EigenMulUpper(benchmark::State& st) {
  RunKernel(st, MulUpperShape,
            [](Operands& o) { o.c.noalias() = o.a * o.b.triangularView<Eigen::Upper>(); });
}
void BM_MatSubAtx(benchmark::State& st) {
  RunKernel(st, SubAtxShape, [](Operands& o) {
    MatView y{o.c.data(), o.c.rows(), 1, 1}, A = View(o.a), x{o.b.data(), kBlockRows, 1, 1};
    MatSubAtx(&y, &A, &x);
  });
}
void BM_EigenSubAtx(benchmark::State& st) {
  RunKernel(st, SubAtxShape, [](Operands& o) { o.c.noalias() -= o.a.transpose() * o.b; });
}

struct Spd {
  Matrix A, b, x;
  RowMat ea;
  Eigen::VectorXd eb;
};

// G Gᵀ + n I: well conditioned, positive definite.
std::vector<std::unique_ptr<Spd>> MakeSpd(int n) {
  const int copies = std::clamp(2000000 / (n * n), 1, 4);
  std::vector<std::unique_ptr<Spd>> v;
  for (int c = 0; c < copies; ++c) {
    auto s = std::make_unique<Spd>();
    RowMat g = Random(n, kBlockRows * 2);
    s->ea = g * g.transpose();
    s->ea.diagonal().array() += n;
    s->eb = Random(n, 1).col(0);
    s->A.Resize(n, n);
    s->b.Resize(n, 1);
    s->x.Resize(n, 1);
    std::copy(s->ea.data(), s->ea.data() + int64_t(n) * n, s->A.data);
    std::copy(s->eb.data(), s->eb.data() + n, s->b.data);
    v.push_back(std::move(s));
  }
  return v;
}

int64_t CholFlops(int64_t n) { return n * n * n / 3; }

// range(0): order; range(1): pool threads (0 = no pool).
void BM_CholAxb(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const int threads = static_cast<int>(st.range(1));
  auto ops = MakeSpd(n);
  ParallelPool* saved = ThePool;
  ThePool = TestPoolOf(threads);
  CholWorkspace work{};
  CholWorkspace::InitThreads(&work, threads);
  int stop = 0;
  Cycle(st, ops, CholFlops(n), [&](std::unique_ptr<Spd>& s) {
    if (CholAxb(s->A, s->x, s->b, nullptr, &work, &stop) != 0)
      st.SkipWithError("not positive definite");
  });
  CholWorkspace::Release(&work);
  ThePool = saved;
}
void BM_EigenLLT(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  auto ops = MakeSpd(n);
  Eigen::LLT<RowMat> llt(n);
  Cycle(st, ops, CholFlops(n), [&](std::unique_ptr<Spd>& s) {
    llt.compute(s->ea);
    Eigen::VectorXd x = llt.solve(s->eb);
    benchmark::DoNotOptimize(x.data());
  });
}


// The safer solve of a reduced system: the symmetric truncated solve
// beside the general decomposition it replaces. range(0): order;
// range(1): pool threads (0 = no pool; the general one has none).
void BM_SymSolveTruncated(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  auto ops = MakeSpd(n);
  ParallelPool* pool = TestPoolOf(static_cast<int>(st.range(1)));
  Cycle(st, ops, CholFlops(n), [&](std::unique_ptr<Spd>& s) {
    if (SolveSymmetricTruncated(s->A, s->x, s->b, nullptr, nullptr, -1e-12, pool) < 0)
      st.SkipWithError("did not converge");
  });
}
void BM_SolveSquareSVD(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  auto ops = MakeSpd(n);
  Cycle(st, ops, CholFlops(n), [&](std::unique_ptr<Spd>& s) {
    if (Matrix::SolveSquareCancellable(s->A, s->x, s->b, nullptr, nullptr, -1e-12) < 0)
      st.SkipWithError("did not converge");
  });
}
void SaferSizes(benchmark::internal::Benchmark* b) {
  for (int n : {300, 903, 3003})
    for (int t : {0, 15}) b->Args({n, t});
  b->ArgNames({"n", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void SvdSizes(benchmark::internal::Benchmark* b) {
  for (int n : {300, 903}) b->Args({n, 0});
  b->ArgNames({"n", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A banded tiled system of order n in tiles of kBandTile: tile r coupled to
// tiles r - 1 and r - 2, the rest zero; diagonally dominant.
constexpr int kBandTile = 120;
struct Banded {
  RowMat ea;
  Eigen::VectorXd eb;
  std::vector<int32_t> tileStart;
  std::vector<uint8_t> map;
};
Banded MakeBanded(int n) {
  Banded s;
  s.ea = RowMat::Zero(n, n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < n; ++i)
    for (int j = std::max(0, (i / kBandTile - 2) * kBandTile); j < i; ++j)
      s.ea(i, j) = s.ea(j, i) = u(Rng());
  for (int i = 0; i < n; ++i) s.ea(i, i) = s.ea.row(i).cwiseAbs().sum() + 1.0;
  s.eb = Random(n, 1).col(0);
  for (int t = 0; t < n; t += kBandTile) s.tileStart.push_back(t);
  s.tileStart.push_back(n);
  const int nt = static_cast<int>(s.tileStart.size()) - 1;
  s.map.assign(size_t(nt) * nt, 0);
  for (int r = 0; r < nt; ++r)
    for (int c = std::max(0, r - 2); c < r; ++c) s.map[size_t(r) * nt + c] = 128;
  return s;
}

// range(0): order; range(1): pool threads.
void BM_FastCholAxbBanded(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const int threads = static_cast<int>(st.range(1));
  const Banded s = MakeBanded(n);
  ParallelPool* saved = ThePool;
  ThePool = TestPoolOf(threads);
  CholWorkspace work{};
  CholWorkspace::InitThreads(&work, threads);
  Matrix A(n, n), x(n, 1), b(n, 1);
  std::copy(s.eb.data(), s.eb.data() + n, b.data);
  int stop = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::copy(s.ea.data(), s.ea.data() + int64_t(n) * n, A.data);
    std::vector<uint8_t> map = s.map;
    st.ResumeTiming();
    if (FastCholAxb(A, x, b, static_cast<uint32_t>(s.tileStart.size() - 1), s.tileStart.data(),
                    map.data(), nullptr, &work, &stop) != -1)
      st.SkipWithError("not positive definite");
  }
  CholWorkspace::Release(&work);
  ThePool = saved;
}
void BM_EigenLLTBanded(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const Banded s = MakeBanded(n);
  Eigen::LLT<RowMat> llt(n);
  for (auto _ : st) {
    llt.compute(s.ea);
    Eigen::VectorXd x = llt.solve(s.eb);
    benchmark::DoNotOptimize(x.data());
  }
}
void BandedSizes(benchmark::internal::Benchmark* b) {
  for (int n : {3000, 6000})
    for (int t : {1, 15}) b->Args({n, t});
  b->ArgNames({"n", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void BandedLltSizes(benchmark::internal::Benchmark* b) {
  for (int n : {3000, 6000}) b->Arg(n);
  b->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();
}

const int kOrders[] = {81, 300, 1000, 3000};

void KernelSizes(benchmark::internal::Benchmark* b) {
  for (int n : kOrders) b->Arg(n);
  b->ArgName("n")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(15);
}
void CholSizes(benchmark::internal::Benchmark* b) {
  for (int n : kOrders)
    for (int t : {0, 1, 4, 15}) b->Args({n, t});
  b->ArgNames({"n", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void LltSizes(benchmark::internal::Benchmark* b) {
  for (int n : kOrders) b->Arg(n);
  b->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MatSubAtB)->Apply(KernelSizes);
BENCHMARK(BM_EigenSubAtB)->Apply(KernelSizes);
BENCHMARK(BM_MatSubAtBLowerBlocked)->Apply(KernelSizes);
BENCHMARK(BM_EigenSubAtBLower)->Apply(KernelSizes);
BENCHMARK(BM_MatMulInto)->Apply(KernelSizes);
BENCHMARK(BM_EigenMulInto)->Apply(KernelSizes);
BENCHMARK(BM_MatMulUpperInto)->Apply(KernelSizes);
BENCHMARK(BM_EigenMulUpper)->Apply(KernelSizes);
BENCHMARK(BM_MatSubAtx)->Apply(KernelSizes);
BENCHMARK(BM_EigenSubAtx)->Apply(KernelSizes);
BENCHMARK(BM_CholAxb)->Apply(CholSizes);
BENCHMARK(BM_EigenLLT)->Apply(LltSizes);
BENCHMARK(BM_FastCholAxbBanded)->Apply(BandedSizes);
BENCHMARK(BM_EigenLLTBanded)->Apply(BandedLltSizes);
BENCHMARK(BM_SymSolveTruncated)->Apply(SaferSizes);
BENCHMARK(BM_SolveSquareSVD)->Apply(SvdSizes);

}  // namespace
