// Display gamma and exposure on 4K frames: the 8-bit table on a 32-bit DIB
// and the float picture, on 1 and 15 threads, beside OpenCV's cv::LUT on
// the same 8-bit frame. Bytes per second count the source frame.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <vector>

#include "camview/camgamma.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/pixbuf.h"

namespace {

// Times three ways of mapping a 3840 x 2160 picture for display and reports throughput from the
// size of the source pixels. The sources are built once and kept in function statics, so the timed
// loops hold just the mapping call. The thread count of a run reaches the camview functions
// through the global ThePool and cv::LUT through OpenCV's own setting.
constexpr int kW = 3840, kH = 2160;

// The 15-thread pool is built on the first call, even when n is 1, and kept for the process. Any n
// above 1 selects that same pool; n does not size it.
void UseThreads(int n) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  ThePool = n > 1 ? pool : nullptr;
}

BITMAPINFOHEADER Header32() {
  BITMAPINFOHEADER hd{};
  hd.biSize = 40;
  hd.biWidth = kW;
  hd.biHeight = kH;
  hd.biPlanes = 1;
  hd.biBitCount = 32;
  return hd;
}

std::vector<uint8_t>& Frame8() {
  static std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return v;
  }();
  return frame;
}

void BM_Gamma8(benchmark::State& state) {
  UseThreads(static_cast<int>(state.range(0)));
  const BITMAPINFOHEADER hd = Header32();
  std::vector<uint8_t> out(Frame8().size());
  for (auto _ : state) {
    ApplyGammaExposure8(Frame8().data(), out.data(), 1.25, 0.5, hd);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Frame8().size()));
  UseThreads(1);
}
// Wall-clock time is needed here: the default is the main thread's CPU time, which leaves out work
// done on pool threads.
BENCHMARK(BM_Gamma8)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvLut8(benchmark::State& state) {
  uint8_t table[256];
  BuildGammaTable8(1.25, 0.5, table);
  // A one-channel table is applied to all four channels, alpha included. Both lut and src wrap
  // existing memory without copying it.
  cv::Mat lut(1, 256, CV_8UC1, table);
  cv::Mat src(kH, kW, CV_8UC4, Frame8().data()), dst(kH, kW, CV_8UC4);
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::LUT(src, lut, dst);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Frame8().size()));
}
BENCHMARK(BM_OpenCvLut8)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GammaFloat(benchmark::State& state) {
  UseThreads(static_cast<int>(state.range(0)));
  static GenericFloat* image = [] {
    auto* img = new GenericFloat(kW, kH, nullptr, 1, 1.0f);
    std::vector<float> row(3 * kW);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < 3 * kW; ++x) row[x] = static_cast<float>((x + y) % 1500) / 1000.0f;
      img->PutRowFloat(0, y, kW, row.data());
    }
    return img;
  }();
  BITMAPINFOHEADER hd{};
  uint8_t* px = nullptr;
  for (auto _ : state) {
    MakeGammaDIBFloat(image, &hd, &px, 1.25, -1.0);
    benchmark::DoNotOptimize(px);
  }
  free(px);
  // Twelve bytes a pixel: three source floats.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * 12);
  UseThreads(1);
}
BENCHMARK(BM_GammaFloat)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
