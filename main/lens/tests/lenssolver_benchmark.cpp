// The lens solver's backward rectilinear map at 1920 x 1080 on pools of 1
// and 15 threads, beside OpenCV's initUndistortRectifyMap for the same map.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "lens/lenssolvermaps.h"
#include "lens/tests/lenssolvercv.h"

namespace {

// Makes a pool the first time a thread count is asked for and keeps it for the rest of the run, so
// repeated benchmark runs do not pay for starting threads. The count must be below 64.
ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[64] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

CvLinearLens FullHD() {
  CvLinearLens cam;
  cam.W = cam.Wo = 1920;
  cam.H = cam.Ho = 1080;
  return cam;
}

void SaveLinMapBackward(benchmark::State& state) {
  const CvLinearLens cam = FullHD();
  QmLensSolver s;
  cam.Setup(&s);
  // The map maker takes its threads from this global, which is cleared again after the loop.
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImgBuffer* map = MakeLensLinMap(s, cam.Wo, cam.Ho, 0, cam.W, cam.H);
    benchmark::DoNotOptimize(map);
    map->Release();
  }
  ThePool = nullptr;
}

void OpenCVUndistortMap(benchmark::State& state) {
  const CvLinearLens cam = FullHD();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  // Declared outside the loop, so OpenCV reuses their memory after the first pass.
  cv::Mat mx, my;
  for (auto _ : state) {
    cv::initUndistortRectifyMap(cam.K(), cam.Dist(), cv::Mat(), cam.OutputK(), cv::Size(cam.Wo, cam.Ho), CV_32FC1, mx,
                                my);
    benchmark::DoNotOptimize(mx.data);
  }
}

}  // namespace

// Wall-clock time is used because the main thread's CPU time would miss the pool workers' share.
BENCHMARK(SaveLinMapBackward)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCVUndistortMap)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);
