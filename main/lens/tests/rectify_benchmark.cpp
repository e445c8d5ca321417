// Both maps of a grid rectification at 1920 x 1080 on pools of 1 and 15
// threads, beside OpenCV's initUndistortRectifyMap for the same camera.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "lens/rectifygrid.h"
#include "lens/tests/rectifycv.h"

namespace {

// Pools are built on first request and kept until the process ends, because the benchmark library
// may call a function several times while settling its iteration count. The thread count is the
// index, so it must lie in 0 to 63.
ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[64] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

std::unique_ptr<RectifyGrid> PlannedChart() {
  auto g = CvChart().Make();
  std::string m;
  g->PlanOutput(&m);
  return g;
}

void Undistort(benchmark::State& state) {
  auto g = PlannedChart();
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImgBuffer* map = g->MakeUndistortMap();
    benchmark::DoNotOptimize(map);
    map->Release();
  }
  // ThePool is global, so it is cleared before the next benchmark picks its own.
  ThePool = nullptr;
}

void Redistort(benchmark::State& state) {
  auto g = PlannedChart();
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  // Creating and releasing the map both fall inside the timed loop.
  for (auto _ : state) {
    ImgBuffer* map = g->MakeRedistortMap();
    benchmark::DoNotOptimize(map);
    map->Release();
  }
  ThePool = nullptr;
}

void OpenCVUndistort(benchmark::State& state) {
  const CvChart chart;
  auto g = PlannedChart();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  // Declared outside the loop, so OpenCV reuses their storage after the first pass.
  cv::Mat mx, my;
  for (auto _ : state) {
    // The empty matrix means no rotation.
    cv::initUndistortRectifyMap(chart.K(), chart.Dist(), cv::Mat(), chart.OutputK(*g),
                                cv::Size(g->outWidth, g->outHeight), CV_32FC1, mx, my);
    benchmark::DoNotOptimize(mx.data);
  }
}

}  // namespace

// Wall time is measured because CPU time would count only the calling thread.
BENCHMARK(Undistort)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Redistort)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCVUndistort)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);
