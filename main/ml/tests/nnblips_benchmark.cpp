// The peak search of a 1920 x 1080 response map beside OpenCV's 3 x 3
// dilate-and-compare local maximum search.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "ml/nnblips.h"

namespace {

constexpr int W = 1920, H = 1080;

// A smooth response with many peaks, like a network's output.
const std::vector<float>& Map() {
  // Built on the first call, which both benchmarks make ahead of their timing loops, so filling
  // the map is never timed.
  static const std::vector<float> map = [] {
    std::vector<float> m(size_t(W) * H);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 0.05f);
    // Values run from 0.1 to below 0.95, so every pixel passes the 0.02 minimum and the neighbour
    // test does the selecting.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        m[size_t(y) * W + x] = 0.5f + 0.4f * std::sin(x * 0.37f) * std::cos(y * 0.41f) + u(rng);
    return m;
  }();
  return map;
}

void BM_ExtractNNBlips(benchmark::State& state) {
  const auto& map = Map();
  std::vector<Blip> blips;
  for (auto _ : state) {
    // The density asks for about 1920 x 1080 x 0.002 = 4147 blips.
    ExtractNNBlips(map.data(), W, H, 2, 0.02, 0.002, {}, &blips);
    benchmark::DoNotOptimize(blips.data());
  }
  state.counters["blips"] = double(blips.size());
}
BENCHMARK(BM_ExtractNNBlips)->Unit(benchmark::kMillisecond);

void BM_OpenCVDilateCompare(benchmark::State& state) {
  // The matrix wraps the shared map without copying it; the loop only reads src.
  cv::Mat src(H, W, CV_32F, const_cast<float*>(Map().data()));
  cv::Mat dilated, peaks, above;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  for (auto _ : state) {
    cv::dilate(src, dilated, kernel);
    // Dilation never lowers a pixel, so >= holds just where it equals its 3 x 3 maximum.
    cv::compare(src, dilated, peaks, cv::CMP_GE);
    cv::compare(src, 0.02, above, cv::CMP_GT);
    cv::bitwise_and(peaks, above, peaks);
    benchmark::DoNotOptimize(cv::countNonZero(peaks));
  }
}
BENCHMARK(BM_OpenCVDilateCompare)->Unit(benchmark::kMillisecond);

}  // namespace
