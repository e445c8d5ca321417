/*
 * Builds random blocks, accumulates the product of their transposes with equal copies into one
 * square matrix several times, and reports the wall times. RunBundleSimulation checks the sizes
 * first, then Setup fills a BundleSimulation that the task classes share through a plain pointer.
 * TimeSimulation repeats the work on that same data. With a nonzero tile size one task updates
 * disjoint tiles of the result. With zero, each thread sums into its own matrix and a second task
 * adds those into the result, so that task has to run after the first.
 */
#include "solver/bunsimul.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "core/random.h"
#include "solver/bundle.h"
#include "solver/densekern.h"

namespace {

// RunBundleSimulation prints times[0] to times[4], so this cannot drop below five.
constexpr int kReps = 7;
constexpr int64_t kSimChunk = 512;

struct BundleSimulation {
  int nBlk = 0;
  int nCols = 0;
  int blkRows = 0;
  int tileSize = 0;
  int threads = 0;
  std::vector<double> times;
  Matrix result;                 // nCols x nCols, page-aligned
  std::vector<MatView> a, b;     // per block, blkRows x nCols over the arena
  std::vector<Matrix> priv;      // per pool thread (private copies only)
  // One flag per pool thread: nonzero once that thread has cleared and begun filling its private
  // copy in the current repetition.
  std::vector<unsigned char> used;
  DoubleArena arena;
};

void Setup(BundleSimulation* sim, int nBlk, int nPts, int blkRows, int tileSize, int threads) {
  ShuffledRandomState rng;
  // The fixed seed gives runs of equal sizes the same input, so their times can be compared.
  ShuffledRandomSeed(&rng, 592745010);
  sim->nBlk = nBlk;
  sim->nCols = 3 * nPts;
  sim->blkRows = blkRows;
  sim->tileSize = tileSize;
  sim->threads = threads;
  const int n = sim->nCols;
  if (n) SizePageAligned(&sim->result, n, n);
  for (int i = 0; i < nBlk; ++i) {
    const int64_t count = int64_t(blkRows) * n;
    // The narrowing to int relies on the caller having refused blkRows * 3 nPts of 2^31 or more.
    double* da = sim->arena.Alloc(static_cast<int>(count));
    double* db = sim->arena.Alloc(static_cast<int>(count));
    for (int64_t e = 0; e < count; ++e) da[e] = ShuffledRandomDouble(&rng);
    // b holds the same numbers as a in separate memory, so the accumulated product is symmetric
    // and its lower triangle is enough.
    if (count) std::memcpy(db, da, sizeof(double) * static_cast<size_t>(count));
    sim->a.push_back(MatView{da, blkRows, n, n});
    sim->b.push_back(MatView{db, blkRows, n, n});
  }
  if (tileSize == 0) {
    sim->priv.resize(static_cast<size_t>(threads));
    for (Matrix& M : sim->priv) SizePageAligned(&M, n, n);
    sim->used.assign(static_cast<size_t>(threads), 0);
  }
}

class DSimulTask : public ParallelTask {
 public:
  BundleSimulation* sim;
  std::vector<int32_t> pairs;
  void Run(int first, int count, int) override {
    const int n = sim->nCols, ts = sim->tileSize;
    MatView res = ViewOf(sim->result);
    for (int q = first; q < first + count; ++q) {
      // Two entries per item: item q covers tile row pairs[2q] and tile column pairs[2q + 1]. No
      // two items share a tile, so the threads write to the result without locks.
      const int r = pairs[2 * size_t(q)], c = pairs[2 * size_t(q) + 1];
      // The last tile is cut at n: with n = 30 and ts = 8, tile 3 covers 24 to 29.
      const int r0 = r * ts, r1 = std::min(n, r0 + ts), c0 = c * ts, c1 = std::min(n, c0 + ts);
      if (r0 >= r1 || c0 >= c1) continue;
      MatView C = SubView(res, r0, c0, r1 - r0, c1 - c0);
      for (int j = 0; j < sim->nBlk; ++j) {
        MatView A = SubView(sim->a[j], 0, r0, sim->blkRows, r1 - r0);
        MatView B = SubView(sim->b[j], 0, c0, sim->blkRows, c1 - c0);
        if (r == c)
          MatSubAtBLower(&C, &A, &B);
        else
          MatSubAtB(&C, &A, &B);
      }
    }
  }
};

// Zeroes n doubles with streaming stores (n even, data 16-byte aligned).
void StreamZero(double* data, int64_t n) {
  const __m128d z = _mm_setzero_pd();
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_stream_pd(data + i, z);
  // Takes the one element left by an odd count: for n = 9 the pairs cover 0 to 7 and this stores
  // index 8.
  for (; i < n; ++i) data[i] = 0.0;
  // Streaming stores are weakly ordered; the fence completes them before any later store becomes
  // visible.
  _mm_sfence();
}

class SimulStepCoreTask : public ParallelTask {
 public:
  BundleSimulation* sim;
  void Run(int first, int count, int t) override {
    Matrix& P = sim->priv[size_t(t)];
    // The first chunk a thread gets in a repetition wipes the sums of the previous one. A thread
    // that gets no chunk never clears its copy, and its flag stays 0.
    if (!sim->used[size_t(t)]) {
      StreamZero(P.data, P.m * P.n);
      sim->used[size_t(t)] = 1;
    }
    MatView C = ViewOf(P);
    for (int i = first; i < first + count; ++i) MatSubAtBLowerBlocked(&C, &sim->a[i], &sim->b[i]);
  }
};

class SimulCombineTask : public ParallelTask {
 public:
  BundleSimulation* sim;
  void Run(int first, int count, int) override {
    const int64_t total = int64_t(sim->nCols) * sim->nCols;
    for (int64_t k = first; k < first + count; ++k) {
      // Chunks are disjoint ranges of the result, so no lock is needed. For nCols = 30, total is
      // 900 and chunk 1 covers 512 to 899.
      const int64_t a = k * kSimChunk, e = std::min(total, a + kSimChunk);
      for (int j = 0; j < sim->threads; ++j) {
        // An unused copy holds stale or unset numbers and must not be added.
        if (!sim->used[size_t(j)]) continue;
        const double* src = sim->priv[size_t(j)].data;
        for (int64_t i = a; i < e; ++i) sim->result.data[i] += src[i];
      }
    }
  }
};

// Division rounded up, but at least 1: Ceil(200, 64) is 4 and Ceil(0, 64) is 1.
int Ceil(int64_t a, int64_t b) { return static_cast<int>(std::max<int64_t>(1, (a + b - 1) / b)); }

double TimeSimulation(BundleSimulation* sim) {
  ParallelPool* pool = ThePool;
  const int T = sim->threads;
  const int64_t total = int64_t(sim->nCols) * sim->nCols;
  for (int rep = 0; rep < kReps; ++rep) {
    if (total) std::memset(sim->result.data, 0, sizeof(double) * static_cast<size_t>(total));
    // Resetting the flags makes the threads clear their copies again inside the timed part,
    // whereas the result is cleared before the clock starts.
    std::fill(sim->used.begin(), sim->used.end(), 0);
    std::chrono::steady_clock::time_point start;
    if (sim->tileSize != 0) {
      DSimulTask task;
      task.sim = sim;
      const int tiles = (sim->nCols + sim->tileSize - 1) / sim->tileSize;
      for (int r = 0; r < tiles; ++r)
        for (int c = 0; c <= r; ++c) {
          task.pairs.push_back(r);
          task.pairs.push_back(c);
        }
      // t tiles a side give t(t + 1) / 2 pairs, so 4 tiles make 10 items. The list is built before
      // the clock starts.
      const int n = static_cast<int>(task.pairs.size() / 2);
      start = std::chrono::steady_clock::now();
      if (n) ParallelPool::Run(pool, &task, 0, n, Ceil(n, 16 * T));
    } else {
      start = std::chrono::steady_clock::now();
      SimulStepCoreTask core;
      core.sim = sim;
      if (sim->nBlk && total) ParallelPool::Run(pool, &core, 0, sim->nBlk, Ceil(sim->nBlk, 4 * T));
      SimulCombineTask combine;
      combine.sim = sim;
      const int64_t chunks = (total + kSimChunk - 1) / kSimChunk;
      if (chunks) ParallelPool::Run(pool, &combine, 0, static_cast<int>(chunks), 0);
    }
    sim->times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Sorting a copy keeps sim->times in the order of the runs, which the report prints.
  std::vector<double> sorted = sim->times;
  std::sort(sorted.begin(), sorted.end());
  return sorted[0];
}

}  // namespace

void RunBundleSimulation(int nBlk, int nPts, int blkRows, int tileSize, Str* out) {
  const int T = ThePool ? ThePool->threads : 0;
  if (T <= 0 || nBlk < 0 || nPts < 0 || blkRows < 0 || tileSize < 0) {
    out->Printf("Args(%d,%d,%d,%d): %s", nBlk, nPts, blkRows, tileSize,
                T <= 0 ? "no pool thread to time" : "sizes must not be negative");
    return;
  }
  // The result, the private copies and the blocks must fit before any is
  // allocated: the allocator's answer to a failed block ends the program.
  const double cols = 3.0 * nPts;
  // Computed in double so that large arguments cannot overflow. With nPts = 100, T = 4, tileSize
  // 0, nBlk = 10 and blkRows = 20 it is 8 * (90000 * 5 + 120000) = 4.56 million bytes.
  const double need = 8.0 * (cols * cols * (tileSize == 0 ? 1.0 + T : 1.0) + 2.0 * nBlk * blkRows * cols);
  const double chunks = cols * cols / kSimChunk;
  // The two 2^31 bounds protect the casts to int of the chunk count in TimeSimulation and of the
  // block size in Setup.
  if (need > static_cast<double>(LayoutMemoryLimit()) || chunks >= 2147483648.0 ||
      double(blkRows) * cols >= 2147483648.0) {
    out->Printf("Args(%d,%d,%d,%d): needs %.1f MB, more than this machine can give", nBlk, nPts,
                blkRows, tileSize, need / 1e6);
    return;
  }
  BundleSimulation sim;
  Setup(&sim, nBlk, nPts, blkRows, tileSize, T);
  const double best = TimeSimulation(&sim);
  // The leading figure is the minimum over all the repetitions, so it can be lower than each of
  // the five times printed after it.
  out->Printf("%.2lf Args(%d,%d,%d,%d): %.2lf %.2lf %.2lf %.2lf %.2lf", best * 1000, nBlk, nPts,
              blkRows, tileSize, sim.times[0] * 1000, sim.times[1] * 1000, sim.times[2] * 1000,
              sim.times[3] * 1000, sim.times[4] * 1000);
}
