// ParallelPool::Run overhead per job against the same work as a plain loop.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_PoolRun)->Arg(64)->Arg(4096)->Arg(1 << 18)->UseRealTime();
BENCHMARK(BM_PlainLoop)->Arg(64)->Arg(4096)->Arg(1 << 18)->UseRealTime();

}  // namespace
