// Denoise and edge detection on a 4K frame, beside OpenCV filters of the
// same kind in one run: a Gaussian blur for the denoiser's smoothing and
// Canny for the edge detector.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/denoise.h"
#include "image/edgy.h"
#include "image/pixbuf.h"

namespace {

// Times the denoiser and edge detector against OpenCV on one synthetic frame, built once as 16-bit
// grey. The edge detector reads it directly, while the others use its top 8 bits. Inputs are
// prepared before each timing loop. Threading is global state, so every benchmark sets its own:
// Setup picks the pool for the project's code, and OpenCV gets a thread count.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// A noisy frame of soft-edged rectangles, the same for every run.
std::vector<uint16_t> Frame16() {
  std::vector<uint16_t> px(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 600);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      // Blocks of 300 by 200 alternate in a checkerboard: x = 300, y = 0 gives an odd sum and
      // 40000, while x = 300, y = 200 gives 2 and 15000.
      double v = ((x / 300 + y / 200) % 2 ? 40000 : 15000) + noise(rng);
      // Clamped first, since converting an out-of-range double to an integer is undefined.
      px[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
  return px;
}

const std::vector<uint16_t>& SharedFrame() {
  static std::vector<uint16_t> frame = Frame16();
  return frame;
}

std::unique_ptr<ImgBuffer> ColourFrame() {
  auto img = std::make_unique<Generic24>(kWidth, kHeight, nullptr, 0);
  std::vector<uint8_t> row(3 * kWidth);
  const auto& f = SharedFrame();
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++)
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = f[static_cast<size_t>(y) * kWidth + x] >> 8;
    // The shift leaves 8 bits, so the noise-free levels 40000 and 15000 become 156 and 58 in all
    // three channels.
    img->PutRow8(0, y, kWidth, row.data());
  }
  return img;
}

void Setup(bool pool) {
  DetectProcessorFeatures();
  // Made on the first call and kept for the life of the process, so starting the pool is not
  // repeated for each run.
  static ParallelPool* shared = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 8);
    return p;
  }();
  // Assigned on every call, so a serial run after a parallel one does not inherit the pool.
  ThePool = pool ? shared : nullptr;
}

void BM_Denoise(benchmark::State& state) {
  Setup(state.range(0) != 0);
  auto src = ColourFrame();
  for (auto _ : state) {
    // Each iteration also pays for freeing its result.
    std::unique_ptr<ImgBuffer> out(DenoiseImage(src.get(), false, state.range(0) != 0, 1.0));
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK(BM_Denoise)->Arg(0)->Arg(1)->ArgName("parallel")->Unit(benchmark::kMillisecond);

void BM_OpenCVGaussianBlur(benchmark::State& state) {
  // Eight matches the pool size in Setup.
  cv::setNumThreads(state.range(0) ? 8 : 1);
  auto src = ColourFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC3);
  // Copied through row pointers, so the matrix's own row stride is respected.
  for (int y = 0; y < kHeight; y++) src->GetRow8(0, y, kWidth, in.ptr<uint8_t>(y));
  cv::Mat out;
  for (auto _ : state) {
    cv::GaussianBlur(in, out, cv::Size(5, 5), 1.0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCVGaussianBlur)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("threads8")
    ->Unit(benchmark::kMillisecond);

void BM_EdgeDetect(benchmark::State& state) {
  Setup(false);
  const auto& frame = SharedFrame();
  EdgeSettings settings;
  for (auto _ : state) {
    // Built inside the loop so each pass starts with an empty detector; its setup is therefore
    // part of the time.
    EdgeDetector det(settings, kWidth, kHeight, 1.0, 1);
    // Gradients come first, as Detect takes no image of its own.
    det.ComputeGradients(frame.data(), kWidth);
    det.Detect();
    benchmark::DoNotOptimize(det.corners.Count());
  }
}
BENCHMARK(BM_EdgeDetect)->Unit(benchmark::kMillisecond);

void BM_OpenCVCanny(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto& frame = SharedFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC1);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      in.at<uint8_t>(y, x) = frame[static_cast<size_t>(y) * kWidth + x] >> 8;
  cv::Mat blurred, edges;
  for (auto _ : state) {
    // The blur is timed with Canny, which does no smoothing itself.
    cv::GaussianBlur(in, blurred, cv::Size(11, 11), 4.0 / 3.0);
    // Gradients above 60 start an edge; those between 20 and 60 survive only when connected to
    // one.
    cv::Canny(blurred, edges, 20, 60);
    benchmark::DoNotOptimize(edges.data);
  }
}
BENCHMARK(BM_OpenCVCanny)->Unit(benchmark::kMillisecond);

}  // namespace
