// ParallelPool::Run overhead per job against the same work as a plain loop,
// and back-to-back ranges of 8 indices on 8 threads beside OpenMP.
#include <benchmark/benchmark.h>
#if QM_BENCH_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <vector>

#include "core/parallel.h"

namespace {

// Sums slices of one array; each thread keeps its own partial sum so the
// result is not a shared cache line.
class SumTask : public ParallelTask {
public:
  explicit SumTask(const std::vector<double>* data) : data(data), partial(64 * 8, 0.0) {}
  void Run(int first, int count, int threadIndex) override {
    double s = 0;
    for (int i = first; i < first + count; i++) s += (*data)[i];
    partial[threadIndex * 8] += s;
  }
  const std::vector<double>* data;
  std::vector<double> partial;
};

ParallelPool* ThePoolForBench() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, std::min(8, CountProcessors()));
    return p;
  }();
  return pool;
}

std::vector<double> MakeData(int n) {
  std::vector<double> data(n);
  for (int i = 0; i < n; i++) data[i] = (i % 97) * 0.5;
  return data;
}

void BM_PoolRun(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<double> data = MakeData(n);
  ParallelPool* pool = ThePoolForBench();
  SumTask task(&data);
  for (auto _ : state) {
    ParallelPool::Run(pool, &task, 0, n, 0);
    benchmark::DoNotOptimize(task.partial.data());
  }
  state.counters["threads"] = pool->threads;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_PlainLoop(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<double> data = MakeData(n);
  SumTask task(&data);
  for (auto _ : state) {
    task.Run(0, n, 0);
    benchmark::DoNotOptimize(task.partial.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// 8 indices on 8 threads, one range right after the other: the cost of a
// range itself. The same loop through OpenMP and as a plain loop.
constexpr int kSmallRange = 8;

void BM_BackToBackPool(benchmark::State& state) {
  std::vector<double> data = MakeData(kSmallRange);
  ParallelPool* pool = ThePoolForBench();
  SumTask task(&data);
  for (auto _ : state) {
    ParallelPool::Run(pool, &task, 0, kSmallRange, 0);
    benchmark::DoNotOptimize(task.partial.data());
  }
  state.counters["threads"] = pool->threads;
}

#if QM_BENCH_OPENMP
void BM_BackToBackOpenMP(benchmark::State& state) {
  std::vector<double> data = MakeData(kSmallRange);
  SumTask task(&data);
  const int threads = std::min(8, CountProcessors());
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static, 1)
    for (int i = 0; i < kSmallRange; i++) task.Run(i, 1, omp_get_thread_num());
    benchmark::DoNotOptimize(task.partial.data());
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_BackToBackOpenMP)->UseRealTime();
#endif

void BM_BackToBackPlainLoop(benchmark::State& state) {
  std::vector<double> data = MakeData(kSmallRange);
  SumTask task(&data);
  for (auto _ : state) {
    for (int i = 0; i < kSmallRange; i++) task.Run(i, 1, 0);
    benchmark::DoNotOptimize(task.partial.data());
  }
}

BENCHMARK(BM_BackToBackPool)->UseRealTime();
BENCHMARK(BM_BackToBackPlainLoop)->UseRealTime();
BENCHMARK(BM_PoolRun)->Arg(64)->Arg(4096)->Arg(1 << 18)->UseRealTime();
BENCHMARK(BM_PlainLoop)->Arg(64)->Arg(4096)->Arg(1 << 18)->UseRealTime();

}  // namespace
