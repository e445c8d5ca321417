// The curve editor's histogram count on a 4K float frame in 1024 bins
// beside cv::calcHist of its four channels (R, G, B and a luma plane made
// ahead of time), on 1 and on 15 threads, in one run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/kurvehist.h"

namespace {

constexpr int kW = 3840, kH = 2160, kBins = 1024;

// Built on the first call and then shared, so both benchmarks count the same samples.
std::vector<float>& Samples() {
  static std::vector<float> rgb = [] {
    std::vector<float> v(3 * size_t(kW) * kH);
    // Values run from 0 to 1 in steps of 1/999. The slow i / 4099 term shifts the pattern, which
    // would otherwise repeat every 1000 samples.
    for (size_t i = 0; i < v.size(); ++i) v[i] = float((i * 7 + i / 4099) % 1000) / 999;
    return v;
  }();
  return rgb;
}

ImgBuffer* Frame() {
  static ImgBuffer* img = [] {
    ImgBuffer* f = NewGenericFloat(kW, kH, nullptr, 0, 1.0f);
    for (int y = 0; y < kH; ++y) f->PutRowFloat(0, y, kW, Samples().data() + 3 * size_t(kW) * y);
    f->AddRef();
    return f;
  }();
  return img;
}

// The pool has 15 threads whatever count above 1 is asked for; for 1 the null pool makes the count
// serial.
ParallelPool* Pool(int threads) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 15);
    return p;
  }();
  return threads > 1 ? pool : nullptr;
}

void BM_CountKurveHists(benchmark::State& state) {
  ImgBuffer* img = Frame();
  ParallelPool* pool = Pool(static_cast<int>(state.range(0)));
  KurveHist h[kKurveGathered];
  for (auto _ : state) {
    CountKurveHists(img, 0, 1, kBins, h, pool);
    benchmark::DoNotOptimize(h[0].bins.data());
  }
}

void BM_CalcHistFourChannels(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  // Wraps the shared samples without copying them.
  cv::Mat rgb(kH, kW, CV_32FC3, Samples().data());
  cv::Mat luma;
  // Outside the timed loop, so OpenCV's time leaves out making the luma, whereas CountKurveHists
  // gets just the RGB frame.
  cv::transform(rgb, luma, cv::Matx13f(0.2126f, 0.7152f, 0.0722f));
  const float range[] = {0, 1};
  const float* ranges[] = {range};
  const int sizes[] = {kBins};
  for (auto _ : state) {
    cv::Mat hist;
    // One call per channel gives separate histograms, not a joint one; each call overwrites
    // `hist`.
    for (int c = 0; c < 3; ++c) {
      const int channels[] = {c};
      cv::calcHist(&rgb, 1, channels, cv::Mat(), hist, 1, sizes, ranges);
    }
    const int zero[] = {0};
    cv::calcHist(&luma, 1, zero, cv::Mat(), hist, 1, sizes, ranges);
    benchmark::DoNotOptimize(hist.data);
  }
}

// Wall time is what compares here: the main thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_CountKurveHists)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalcHistFourChannels)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

