// One cross-fade frame of the start window at 3840 x 2160 beside OpenCV's
// addWeighted on the same pictures, each at 1 and 8 threads (our pool of
// that size; OpenCV's own thread count). addWeighted writes three channels
// where ours writes four and rounds where ours shifts: it is the nearest
// library peer, not the same output.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <map>

#include "core/parallel.h"
#include "panels/splashimages.h"

namespace {

constexpr int kW = 3840, kH = 2160;

SplashBitmap Picture(int seed) {
  SplashBitmap b = NewSplashBitmap(kW, kH, 24);
  for (size_t i = 54; i < b.bytes.size(); ++i) b.bytes[i] = static_cast<uint8_t>(i * seed);
  return b;
}

void BM_SplashMix(benchmark::State& state) {
  const SplashBitmap a = Picture(7), b = Picture(13);
  // One pool per thread count for the whole run (workers never end).
  static std::map<int, ParallelPool*> pools;
  ParallelPool*& pool = pools[static_cast<int>(state.range(0))];
  if (!pool) {
    pool = new ParallelPool();
    ParallelPool::Init(pool, static_cast<int>(state.range(0)));
  }
  for (auto _ : state) {
    SplashBitmap out = MixSplashBitmaps(pool, a, b, 100, true);
    benchmark::DoNotOptimize(out.bytes.data());
  }
}
BENCHMARK(BM_SplashMix)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVAddWeighted(benchmark::State& state) {
  const SplashBitmap a = Picture(7), b = Picture(13);
  const cv::Mat ma(kH, kW, CV_8UC3, const_cast<uint8_t*>(a.Pixels()), a.RowBytes());
  const cv::Mat mb(kH, kW, CV_8UC3, const_cast<uint8_t*>(b.Pixels()), b.RowBytes());
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::Mat out;
    cv::addWeighted(ma, 155 / 255.0, mb, 100 / 255.0, 0, out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCVAddWeighted)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
