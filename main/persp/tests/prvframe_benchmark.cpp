// A preview frame's nine samples summed and averaged, 1920 x 1080 RGBA,
// beside OpenCV accumulating the same read-backs and converting the sum.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "persp/prvframe.h"

namespace {

constexpr int kW = 1920, kH = 1080, kSamples = 9;
// The cast comes first so that the whole product is computed in size_t rather than int.
constexpr size_t kBytes = static_cast<size_t>(kW) * kH * 4;

const std::vector<std::vector<uint8_t>>& Samples() {
  // Built on the first call and kept, so both benchmarks read the same bytes.
  static const std::vector<std::vector<uint8_t>> samples = [] {
    std::vector<std::vector<uint8_t>> s(kSamples, std::vector<uint8_t>(kBytes));
    for (int j = 0; j < kSamples; ++j)
      for (size_t k = 0; k < kBytes; ++k) s[j][k] = static_cast<uint8_t>(k * 7 + j * 13);
    return s;
  }();
  return samples;
}

void BM_PreviewSampleAverage(benchmark::State& state) {
  std::vector<uint16_t> sums(kBytes);
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    // AddPreviewSample adds to what the sums already hold, so each pass has to start from zero.
    // Nine white samples reach 2295, well within 16 bits.
    std::fill(sums.begin(), sums.end(), 0);
    for (const auto& s : Samples()) AddPreviewSample(sums.data(), s.data(), kBytes);
    AveragePreviewSamples(sums.data(), kBytes, kSamples, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PreviewSampleAverage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvAccumulate(benchmark::State& state) {
  std::vector<cv::Mat> mats;
  // These Mat headers point at the sample bytes without copying them. The constructor wants a
  // non-const pointer, but accumulate only reads its source.
  for (const auto& s : Samples()) mats.emplace_back(kH, kW, CV_8UC4, const_cast<uint8_t*>(s.data()));
  cv::Mat sum(kH, kW, CV_32FC4), out;
  for (auto _ : state) {
    sum.setTo(cv::Scalar::all(0));
    for (const cv::Mat& m : mats) cv::accumulate(m, sum);
    // convertTo rounds to nearest, while the integer average truncates, so the outputs can differ
    // by one: nine white samples give 255 here and 254 there.
    sum.convertTo(out, CV_8UC4, 1.0 / kSamples);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvAccumulate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
