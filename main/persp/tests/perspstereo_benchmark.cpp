// The stereo combines over two 1920 x 1080 RGBA eye pictures, each beside
// the nearest OpenCV operation: the colour anaglyph beside bitwise_and of
// both eyes with their masks and bitwise_or of the two; the grey anaglyph
// (alone and on the pool) beside cvtColor to grey and back; the interlace
// and over/under beside copying the rows with copyTo. Goal: each combine
// ahead of its peer.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "core/parallel.h"
#include "persp/perspect.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Eyes {
  std::vector<uint8_t> left, right, work;
  Eyes() : left(size_t(kW) * kH * 4), right(left.size()), work(left.size()) {
    std::mt19937 random(3);
    for (auto& b : left) b = uint8_t(random());
    for (auto& b : right) b = uint8_t(random());
  }
};

Eyes& TheEyes() {
  static Eyes eyes;
  return eyes;
}

ParallelPool* ThePoolOf(int threads) {
  static ParallelPool pool;
  static bool made = false;
  if (!made) ParallelPool::Init(&pool, threads), made = true;
  return &pool;
}

void Combine(benchmark::State& state, int mode, ParallelPool* pool) {
  Eyes& e = TheEyes();
  for (auto _ : state) {
    e.work = e.right;
    PerspCombineStereo(mode, e.left.data(), e.work.data(), kW, kH, pool);
    benchmark::DoNotOptimize(e.work.data());
  }
}

void BM_ColourAnaglyph(benchmark::State& state) { Combine(state, 49, nullptr); }
void BM_GreyAnaglyph(benchmark::State& state) { Combine(state, 0x78, nullptr); }
void BM_GreyAnaglyphPool(benchmark::State& state) { Combine(state, 0x78, ThePoolOf(8)); }
void BM_Interlace(benchmark::State& state) { Combine(state, 0x100, nullptr); }
void BM_OverUnder(benchmark::State& state) { Combine(state, 0x400, nullptr); }

void BM_OpenCVAndOr(benchmark::State& state) {
  Eyes& e = TheEyes();
  cv::Mat left(kH, kW, CV_8UC4, e.left.data()), out(kH, kW, CV_8UC4), a, b;
  const cv::Scalar maskR(255, 0, 0, 255), maskL(0, 255, 255, 255);
  for (auto _ : state) {
    e.work = e.right;
    cv::Mat right(kH, kW, CV_8UC4, e.work.data());
    cv::bitwise_and(right, maskR, a);
    cv::bitwise_and(left, maskL, b);
    cv::bitwise_or(a, b, out);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_OpenCVGrey(benchmark::State& state) {
  Eyes& e = TheEyes();
  cv::Mat left(kH, kW, CV_8UC4, e.left.data()), gl, gr, out;
  for (auto _ : state) {
    e.work = e.right;
    cv::Mat right(kH, kW, CV_8UC4, e.work.data());
    cv::cvtColor(left, gl, cv::COLOR_RGBA2GRAY);
    cv::cvtColor(right, gr, cv::COLOR_RGBA2GRAY);
    cv::Mat planes[4] = {gl, gr, gr, gr};
    cv::merge(planes, 4, out);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_OpenCVRows(benchmark::State& state) {
  Eyes& e = TheEyes();
  cv::Mat left(kH, kW, CV_8UC4, e.left.data());
  for (auto _ : state) {
    e.work = e.right;
    cv::Mat right(kH, kW, CV_8UC4, e.work.data());
    for (int y = 0; y < kH; y += 2) left.row(y).copyTo(right.row(y));
    benchmark::DoNotOptimize(right.data);
  }
}

}  // namespace

BENCHMARK(BM_ColourAnaglyph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVAndOr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyAnaglyph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyAnaglyphPool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverUnder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVRows)->Unit(benchmark::kMillisecond);
