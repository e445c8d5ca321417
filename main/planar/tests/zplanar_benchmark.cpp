// The pooled warp score and the separable filter at 1 and 15 threads,
// beside OpenCV's perspective warp with a masked L1 norm and its separable
// filter on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/tests/zpools.h"
#include "planar/zfilter.h"
#include "planar/zwarp.h"

namespace {

constexpr int kFW = 1920, kFH = 1080, kPW = 390, kPH = 335;
// Four corners as x, y, w triples, in the order top left, top right, bottom left, bottom right.
// Dividing by w gives frame coordinates from -1 to 1: the second corner's x is 0.35 / 1.05 = 1/3,
// which is pixel 960 / 3 + 959.5 = 1279.5.
const double kQuad[12] = {-0.4, -0.35, 1.0, 0.35, -0.4, 1.05, -0.42, 0.4, 0.98, 0.38, 0.45, 1.02};

float Value(int x, int y) { return float(128 + 60 * std::sin(0.031 * x) * std::cos(0.027 * y) + (x * 7 + y * 3) % 13); }

struct Data {
  ZImage* frame;
  cv::Mat frameMat;
  ZImage* pattern;  // weighted reference
  cv::Mat patternMat, maskMat;
  cv::Matx33d map;
  Data() {
    frame = ZImageNew(kFW, kFH, 1);
    // Set before ZMakeSampler, which copies the source size into the sampler.
    frame->srcwid = kFW, frame->srchei = kFH;
    frameMat.create(kFH, kFW, CV_32F);
    for (int y = 0; y < kFH; ++y)
      for (int x = 0; x < kFW; ++x) frame->Row(y, 0)[x] = frameMat.at<float>(y, x) = Value(x, y);
    ZSampler* s = ZMakeSampler(frame);
    // ZMakeSampler leaves the sample function null, so this must come before the first warp.
    ZPickSampler(s);
    pattern = ZWarp(nullptr, s, kQuad, 1, kPW, kPH, ZRect{0, 0, kPW - 1, kPH - 1});
    std::free(s);
    patternMat.create(kPH, kPW, CV_32F);
    maskMat.create(kPH, kPW, CV_8U);
    for (int y = 0; y < kPH; ++y)
      for (int x = 0; x < kPW; ++x) {
        // Channel 0 of the pattern is the weight, channel 1 the picture.
        patternMat.at<float>(y, x) = pattern->Row(y, 1)[x];
        // The whole quad lies inside the frame, so the pattern's weights are all 1 and a full mask
        // selects the same pixels.
        maskMat.at<uint8_t>(y, x) = 255;
      }
    // Takes -1 .. 1 to the outer pixel edges: x = -1 gives -0.5 and x = 1 gives 1919.5.
    const cv::Matx33d A(kFW * 0.5, 0, kFW * 0.5 - 0.5, 0, kFH * 0.5, kFH * 0.5 - 0.5, 0, 0, 1);
    // The quad's corners are a bilinear blend; OpenCV gets the homography of
    // the same four corners.
    cv::Point2f from[4] = {{0, 0}, {kPW - 1.0f, 0}, {0, kPH - 1.0f}, {kPW - 1.0f, kPH - 1.0f}}, to[4];
    for (int k = 0; k < 4; ++k) {
      const cv::Vec3d p = A * cv::Vec3d(kQuad[3 * k] / kQuad[3 * k + 2], kQuad[3 * k + 1] / kQuad[3 * k + 2], 1);
      to[k] = cv::Point2f(float(p[0]), float(p[1]));
    }
    map = cv::Matx33d(cv::getPerspectiveTransform(from, to));
  }
};

// Built on the first call, so call it ahead of the timed loop.
Data& Shared() {
  static Data d;
  return d;
}

// Pass only 1 or 15: TestPool gives the pool of 15 for any other count, while OpenCV would take
// the number itself.
void WithThreads(benchmark::State& state) {
  const int threads = (int)state.range(0);
  ThePool = TestPool(threads);
  cv::setNumThreads(threads);
}

void BM_ZParWarpFOM(benchmark::State& state) {
  Data& d = Shared();
  WithThreads(state);
  ZSampler* s = ZMakeSampler(d.frame);
  ZPickSampler(s);
  // One scratch row per thread is needed for pooling; under 15 rows the score would stay on its
  // caller at 15 threads.
  ZImage* scratch = ZImageNew(kPW, 16, 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(ZParWarpFOM(d.pattern, scratch, s, kQuad, 1, kPW, kPH, ZRect{0, 0, kPW - 1, kPH - 1}, nullptr));
  ZImageFree(scratch);
  std::free(s);
}

// The same quad scored at a smaller pattern of side range(1): where the
// pool's hand-out and wait cost more than the rows it shares out.
void BM_ZParWarpFOMBySide(benchmark::State& state) {
  Data& d = Shared();
  WithThreads(state);
  const int side = (int)state.range(1);
  ZSampler* s = ZMakeSampler(d.frame);
  ZPickSampler(s);
  const ZRect all{0, 0, side - 1, side - 1};
  ZImage* pattern = ZWarp(nullptr, s, kQuad, 1, side, side, all);
  ZImage* scratch = ZImageNew(side, 16, 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(ZParWarpFOM(pattern, scratch, s, kQuad, 1, side, side, all, nullptr));
  ZImageFree(scratch);
  ZImageFree(pattern);
  std::free(s);
}

void BM_CvWarpPerspectiveNormL1(benchmark::State& state) {
  Data& d = Shared();
  WithThreads(state);
  cv::Mat warped;
  for (auto _ : state) {
    // The map already runs from pattern to frame, so the inverse flag stops OpenCV from inverting
    // it.
    cv::warpPerspective(d.frameMat, warped, cv::Mat(d.map), cv::Size(kPW, kPH), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    benchmark::DoNotOptimize(cv::norm(warped, d.patternMat, cv::NORM_L1, d.maskMat));
  }
}

void BM_ZFilterI2I(benchmark::State& state) {
  Data& d = Shared();
  WithThreads(state);
  int h;
  float* k = GaussKernel(1.3, &h);
  // Each pass allocates and frees its result, and that is part of the time.
  for (auto _ : state) ZImageFree(ZFilterI2I(d.frame, k, h, k, h));
  delete[] k;
}

void BM_CvSepFilter2D(benchmark::State& state) {
  Data& d = Shared();
  WithThreads(state);
  int h;
  float* k = GaussKernel(1.3, &h);
  cv::Mat kx(1, 2 * h + 1, CV_32F), out;
  // Mirrors the half kernel, centre first, into a full one: h = 2 gives k[2], k[1], k[0], k[1],
  // k[2].
  for (int i = -h; i <= h; ++i) kx.at<float>(0, i + h) = k[std::abs(i)];
  for (auto _ : state) cv::sepFilter2D(d.frameMat, out, CV_32F, kx, kx);
  delete[] k;
}

// Wall time, because the main thread's CPU time would leave out the workers.
BENCHMARK(BM_ZParWarpFOM)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);
// Sides 16 and 32 (1024 pixels) fall below the pool's threshold of 2048 pixels; 64 (4096) is the
// first above it.
BENCHMARK(BM_ZParWarpFOMBySide)
    ->ArgsProduct({{1, 15}, {16, 32, 64, 128, 256}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CvWarpPerspectiveNormL1)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZFilterI2I)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CvSepFilter2D)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
