// Warp runs and blurs on a 4K frame beside OpenCV in one run: cv::remap
// (replicated borders) on the same source positions for the warp filters
// (bilinear beside its linear, 2-Lanczos and 2-Mitchell beside its cubic,
// 3-Lanczos beside its Lanczos-4), cv::GaussianBlur beside the blurs, and a
// frame copy for the memory bandwidth. Arguments: depth (0 8-bit, 1 16-bit,
// 3 float), map (0 shift, 1 2-degree turn with zoom 1.01, 2 radial lens
// with pads: a padded output of 4224 x 2376), filter, threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/gaussblur.h"
#include "prep/resampletab.h"
#include "prep/warpmap.h"
#include "prep/warprun.h"

namespace {

constexpr int kW = 3840, kH = 2160;
constexpr double kPi = 3.14159265358979323846;

// Called before the timed loop, because it sets process-wide state that the previous benchmark may
// have left different. Tables and pool are built on the first call only; the thread choice is
// applied on each call.
void Setup(int threads) {
  static bool once = [] {
    DetectProcessorFeatures();
    BuildLanczos2Tables();
    BuildLanczos3Tables();
    BuildMitchellTables();
    return true;
  }();
  (void)once;
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    // The pool has 15 threads whatever count above 1 is asked for, while OpenCV gets the count
    // itself. The two sides match only for the values 1 and 15 used in the argument lists.
    ParallelPool::Init(p, 15);
    return p;
  }();
  ThePool = threads > 1 ? pool : nullptr;
  // Zero makes OpenCV run its loops sequentially in the calling thread, the counterpart of a null
  // ThePool.
  cv::setNumThreads(threads > 1 ? threads : 0);
}

float Value(int x, int y, int c) {
  return 0.5f + 0.4f * std::sin(0.031f * float(x) + float(c)) * std::cos(0.017f * float(y));
}

// The source frame of a depth, made once.
ImgBuffer* Source(int depth) {
  // Indexed directly by depth, so valid depths are 0 to 3. The frames are kept for the life of the
  // process and shared by the benchmarks; callers must not delete or change them.
  static ImgBuffer* frames[4] = {};
  if (!frames[depth]) {
    ImgBuffer* img = depth == 3   ? NewGenericFloat(kW, kH, nullptr, 0, 1.0f)
                     : depth == 1 ? NewGeneric48(kW, kH, nullptr, 0)
                                  : NewGeneric24(kW, kH, nullptr, 0);
    std::vector<float> row(3 * kW);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = Value(x, y, c);
      img->PutRowFloat(0, y, kW, row.data());
    }
    frames[depth] = img;
  }
  return frames[depth];
}

// Builds a map ready for sampling: the spec is filled first, then Setup, then PrepareRegions, the
// order a run depends on.
struct MapFor {
  FetchSpec spec;
  WarpMap map;
  MapFor(int kind, int interpolation) {
    spec.paddedAspect = spec.outAspect = double(kW) / kH;
    spec.interpolation = interpolation;
    spec.needsWarp = 1;
    if (kind == 0) spec.transformA.motion[0] = 0.0123;
    // The comma joins both assignments into one statement, so the zoom too applies only to kind 1.
    if (kind == 1) spec.transformA.rotation = 2 * kPi / 180, spec.transformA.scale = 1.01;
    if (kind == 2) {
      spec.distort = 0.05;
      spec.padLeft = spec.padRight = spec.padTop = spec.padBottom = 0.05;
      // Equal pads on all four sides keep the frame's ratio: 4224 / 2376 is 16 / 9, as 3840 / 2160
      // is.
      spec.outAspect = double(kW) / kH;
    }
    map.Setup(spec, 0, kW, kH, 0);
    map.PrepareRegions();
  }
};

void BM_WarpRun(benchmark::State& state) {
  const int depth = int(state.range(0)), kind = int(state.range(1)), filter = int(state.range(2));
  const int threads = int(state.range(3));
  Setup(threads);
  MapFor m(kind, filter);
  ImgBuffer* src = Source(depth);
  for (auto _ : state) {
    // A run is used for one Execute, so making the run, allocating its destination and freeing the
    // result are all part of the measured time.
    WarpRun run(m.map, src, 1);
    WarpRun::MakeDestination(&run);
    ImgBuffer* out = WarpRun::Execute(&run, threads > 1);
    benchmark::DoNotOptimize(out);
    delete out;
  }
  // Counts output pixels, not source pixels: about 8.29 million per iteration, or 10.04 million
  // for the padded lens. The flag multiplies by the iterations and divides by the time.
  state.counters["Mpix/s"] = benchmark::Counter(double(m.map.outWidth) * double(m.map.outHeight),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Copies the cached frame into a Mat, so both libraries filter the same levels. Channel order may
// differ between depths, which costs nothing here because the filters treat the channels alike.
cv::Mat CvSource(int depth) {
  ImgBuffer* src = Source(depth);
  const int type = depth == 3 ? CV_32FC3 : depth == 1 ? CV_16UC3 : CV_8UC3;
  cv::Mat m(kH, kW, type);
  for (int y = 0; y < kH; ++y) {
    if (depth == 3)
      src->GetRowFloat(0, y, kW, m.ptr<float>(y));
    else if (depth == 0)
      src->GetRow8(0, y, kW, m.ptr<uint8_t>(y));
    else {
      std::vector<uint16_t> row(4 * kW);
      src->GetRow16(0, y, kW, row.data());
      // 16-bit rows come as four words per pixel; the 6 bytes copied are the three colour words,
      // packed as CV_16UC3 needs.
      for (int x = 0; x < kW; ++x) std::memcpy(m.ptr<uint16_t>(y) + 3 * x, &row[4 * x], 6);
    }
  }
  return m;
}

void BM_CvRemap(benchmark::State& state) {
  const int depth = int(state.range(0)), kind = int(state.range(1)), inter = int(state.range(2));
  const int threads = int(state.range(3));
  Setup(threads);
  // Only positions are taken from this map; the filter being timed is the one passed to remap as
  // inter.
  MapFor m(kind, 0);
  // The warp's whole output: the lens case's pads make it larger than the
  // source, and remap is asked for the same pixels.
  const int w = int(m.map.outWidth), h = int(m.map.outHeight);
  cv::Mat mx(h, w, CV_32FC1), my(h, w, CV_32FC1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The result of MapToSource is ignored, so p starts at a defined point outside the frame,
      // which the replicated border resolves to the corner pixel.
      double p[2] = {-10, -10};
      m.map.MapToSource(x, y, p);
      // The positions are worked out before the timed loop, so remap's time holds none of that
      // arithmetic. Near the right edge a float still resolves 1/4096 pixel.
      mx.at<float>(y, x) = float(p[0]);
      my.at<float>(y, x) = float(p[1]);
    }
  const cv::Mat src = CvSource(depth);
  cv::Mat dst;
  for (auto _ : state) {
    cv::remap(src, dst, mx, my, inter, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["Mpix/s"] =
      benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FrameCopy(benchmark::State& state) {
  const int depth = int(state.range(0));
  const cv::Mat src = CvSource(depth);
  cv::Mat dst = src.clone();
  for (auto _ : state) {
    // One memcpy can cover the whole image because clone and a newly created Mat store their rows
    // without gaps.
    std::memcpy(dst.data, src.data, src.total() * src.elemSize());
    benchmark::DoNotOptimize(dst.data);
  }
  // The factor 2 counts bytes read as well as written: an 8-bit frame of 24,883,200 bytes gives
  // 49,766,400 per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.total() * src.elemSize()) * 2);
}

void BM_GaussBlur(benchmark::State& state) {
  const int depth = int(state.range(0));
  Setup(1);
  ImgBuffer* src = Source(depth);
  for (auto _ : state) {
    // Passed by address, so it is set afresh for each pass rather than carried over from the last
    // call.
    int keep = 1;
    ImgBuffer* out = GaussBlurImage(src, 1, &keep, 2.0, 1.0);
    benchmark::DoNotOptimize(out);
    delete out;
  }
}

void BM_CvGaussianBlur(benchmark::State& state) {
  const int depth = int(state.range(0));
  Setup(1);
  const cv::Mat src = CvSource(depth);
  cv::Mat dst;
  // 3.1 x 2.0 = 6.2 rounds to 6, giving a 13 x 13 kernel; 2r + 1 keeps the size odd, as
  // GaussianBlur requires. The zero after the sigma makes the vertical one equal to it.
  const int r = int(std::nearbyint(3.1 * 2.0));
  for (auto _ : state) {
    cv::GaussianBlur(src, dst, cv::Size(2 * r + 1, 2 * r + 1), 2.0 / std::sqrt(2.0), 0,
                     cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
}

// The order inside Args must match the state.range indices read by BM_WarpRun. The loops register
// 2 x 3 x 3 x 4 = 72 runs.
void WarpArgs(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 15})
    for (int depth : {0, 1, 3})
      for (int kind : {0, 1, 2})
        for (int filter : {0, 1, 2, 3}) b->Args({depth, kind, filter, threads});
}

// The third argument is OpenCV's own code, not the warp's filter number: 2 is cubic here but
// 3-Lanczos in BM_WarpRun, so equal numbers in the report do not pair up.
void CvArgs(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 15})
    for (int depth : {0, 1, 3})
      for (int kind : {0, 1, 2})
        for (int inter : {cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_LANCZOS4})
          b->Args({depth, kind, inter, threads});
}

// Wall time is needed because pool threads do much of the work; the main thread's CPU time would
// leave it out and inflate the rates.
BENCHMARK(BM_WarpRun)->Apply(WarpArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_CvRemap)->Apply(CvArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_FrameCopy)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussBlur)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvGaussianBlur)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
