// A 1920 x 1080 frame resampled through a coordinate map with Nearest and
// BiLinear, float and 16-bit, beside OpenCV's remap of the same frame by the
// same source points with the same filter (INTER_NEAREST, INTER_LINEAR,
// a transparent black border), each on one thread and on all of them; and
// with the kernel filters (Lanczos-2, Lanczos-3, Mitchell-Netravali) on one
// thread beside INTER_CUBIC, whose 4 x 4 taps Lanczos-2 and Mitchell share.
// The map is a slight scale and turn, as a lens map's local shape is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>

#include "aeplugin/effect.h"
#include "aeplugin/tests/aehost.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

int AllThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// The source point of output pixel (x, y), in pixels with centres at
// integers.
void SourceOf(int x, int y, float* sx, float* sy) {
  const float turn = 0.035f, scale = 1.02f;
  const float c = std::cos(turn) / scale, s = std::sin(turn) / scale;
  const float dx = x - kWidth / 2.0f, dy = y - kHeight / 2.0f;
  *sx = c * dx - s * dy + kWidth / 2.0f;
  *sy = s * dx + c * dy + kHeight / 2.0f;
}

// One depth's worlds for the effect and matrices for OpenCV, the same
// pixels and points.
struct Frames {
  TestHost host{EntryPointFunc};
  cv::Mat image, mapX, mapY, out;

  explicit Frames(bool sixteen) {
    const PF_PixelFormat format = sixteen ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB128;
    host.map = TestHost::MakeWorld(format, kWidth, kHeight);
    host.image = TestHost::MakeWorld(format, kWidth, kHeight);
    host.output = TestHost::MakeWorld(format, kWidth, kHeight);
    image.create(kHeight, kWidth, sixteen ? CV_16UC4 : CV_32FC4);
    mapX.create(kHeight, kWidth, CV_32FC1);
    mapY.create(kHeight, kWidth, CV_32FC1);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> channel(0, 32768);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int a = channel(rng), r = channel(rng), g = channel(rng), b = channel(rng);
        if (sixteen) {
          TestHost::At<PF_Pixel16>(host.image, x, y) = {uint16_t(a), uint16_t(r), uint16_t(g),
                                                        uint16_t(b)};
          image.at<cv::Vec4w>(y, x) = {uint16_t(a), uint16_t(r), uint16_t(g), uint16_t(b)};
        } else {
          const float k = 1.0f / 32768.0f;
          TestHost::At<PF_PixelFloat>(host.image, x, y) = {a * k, r * k, g * k, b * k};
          image.at<cv::Vec4f>(y, x) = {a * k, r * k, g * k, b * k};
        }
        float sx, sy;
        SourceOf(x, y, &sx, &sy);
        mapX.at<float>(y, x) = sx;
        mapY.at<float>(y, x) = sy;
        // u spans the columns' edges; v counts upward from the bottom.
        const float u = (sx + 0.5f) / kWidth, v = (kHeight - 0.5f - sy) / kHeight;
        if (sixteen) {
          TestHost::At<PF_Pixel16>(host.map, x, y) = {32768, uint16_t(std::lround(u * 32768)),
                                                      uint16_t(std::lround(v * 32768)), 0};
        } else {
          TestHost::At<PF_PixelFloat>(host.map, x, y) = {1.0f, u, v, 0.0f};
        }
      }
    }
    host.GlobalSetup();
    host.SmartPreRender();
  }
};

Frames& SharedFrames(bool sixteen) {
  static std::map<bool, std::unique_ptr<Frames>> frames;
  std::unique_ptr<Frames>& f = frames[sixteen];
  if (!f) f.reset(new Frames(sixteen));
  return *f;
}

// Arguments: filter (2 Nearest, 3 BiLinear, 4 Lanczos-2, 5 Lanczos-3,
// 6 Mitchell-Netravali), 16-bit (1) or float (0),
// threads (1, or 0 for all).
void BM_MapperRender(benchmark::State& state) {
  Frames& f = SharedFrames(state.range(1) != 0);
  f.host.filter = A_long(state.range(0));
  f.host.threads = state.range(2) ? int(state.range(2)) : AllThreads();
  for (auto _ : state) {
    if (f.host.SmartRender() != PF_Err_NONE) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(f.host.output.storage.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_OpenCvRemap(benchmark::State& state) {
  Frames& f = SharedFrames(state.range(1) != 0);
  const int interpolation = state.range(0) == 2   ? cv::INTER_NEAREST
                            : state.range(0) == 3 ? cv::INTER_LINEAR
                                                  : cv::INTER_CUBIC;
  cv::setNumThreads(state.range(2) ? int(state.range(2)) : AllThreads());
  for (auto _ : state) {
    cv::remap(f.image, f.out, f.mapX, f.mapY, interpolation, cv::BORDER_CONSTANT, cv::Scalar());
    benchmark::DoNotOptimize(f.out.data);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"filter", "sixteen", "threads"});
  for (int threads : {1, 0}) {
    for (int sixteen : {0, 1}) {
      for (int filter : {2, 3}) b->Args({filter, sixteen, threads});
    }
  }
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
}

// The kernel filters on one thread; OpenCV's peer is INTER_CUBIC for each.
void KernelCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"filter", "sixteen", "threads"});
  for (int sixteen : {0, 1}) {
    for (int filter : {4, 5, 6}) b->Args({filter, sixteen, 1});
  }
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
}

BENCHMARK(BM_MapperRender)->Apply(Cases);
BENCHMARK(BM_OpenCvRemap)->Apply(Cases);
BENCHMARK(BM_MapperRender)->Apply(KernelCases);
BENCHMARK(BM_OpenCvRemap)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgNames({"filter", "sixteen", "threads"});
  for (int sixteen : {0, 1}) b->Args({4, sixteen, 1});
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
});

}  // namespace
