// The colour curves and the luma/chroma blur on a 4K frame beside OpenCV in
// one run: ApplyZazide on 8-bit (R, G and B curves, the table path) beside
// cv::LUT with the same tables, one thread, and BlurLumaChroma on float
// (widths 2 and 2, always on the calling thread) beside cv::GaussianBlur of
// three float planes with the same kernel size on one thread and on all.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "prep/lumachroma.h"
#include "prep/tests/benchcurves.h"
#include "prep/zazide.h"

namespace {

constexpr int kW = 3840, kH = 2160;

ImgBuffer* Pattern(bool isFloat) {
  ImgBuffer* img = isFloat ? NewGenericFloat(kW, kH, nullptr, 0, 1.0f) : NewGeneric24(kW, kH, nullptr, 0);
  std::vector<float> row(3 * size_t(kW));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < 3 * kW; ++x) row[x] = float((x * 7 + y * 13) % 256) / 255;
    img->PutRowFloat(0, y, kW, row.data());
  }
  return img;
}

void BM_ApplyZazide8(benchmark::State& state) {
  FetchSpec spec;
  BenchCurveSpec(&spec);
  ImgBuffer* img = Pattern(false);
  for (auto _ : state) {
    int borrowed = 0;
    img = ApplyZazide(spec, 0, img, &borrowed);
    benchmark::DoNotOptimize(img);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
  delete img;
}

void BM_CvLut8(benchmark::State& state) {
  cv::setNumThreads(1);
  FetchSpec spec;
  BenchCurveSpec(&spec);
  ApplyZazideTask task;
  task.flags = spec.curveMask;
  for (int k = kZazideR; k <= kZazideB; ++k)
    task.curves[k].Build(spec.curveX[k].Items(), spec.curveY[k].Items(), spec.curveX[k].Count());
  task.BuildTables();
  cv::Mat lut(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i)
    lut.at<cv::Vec3b>(0, i) = cv::Vec3b(task.byteLut[i], task.byteLut[256 + i], task.byteLut[512 + i]);
  cv::Mat src(kH, kW, CV_8UC3), dst;
  cv::randu(src, 0, 256);
  for (auto _ : state) {
    cv::LUT(src, lut, dst);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}

void BM_BlurLumaChroma(benchmark::State& state) {
  ImgBuffer* img = Pattern(true);
  for (auto _ : state) {
    int borrowed = 0;
    img = BlurLumaChroma(img, &borrowed, 2, 2, 1);
    benchmark::DoNotOptimize(img);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 12);
  delete img;
}

void BM_CvGaussianBlur3Planes(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  std::vector<cv::Mat> planes(3), out(3);
  for (cv::Mat& p : planes) {
    p.create(kH, kW, CV_32F);
    cv::randu(p, 0.0f, 1.0f);
  }
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) cv::GaussianBlur(planes[c], out[c], cv::Size(13, 13), 2 / 1.41421356, 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out[2].data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 12);
}

}  // namespace

BENCHMARK(BM_ApplyZazide8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvLut8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurLumaChroma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvGaussianBlur3Planes)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(int(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
