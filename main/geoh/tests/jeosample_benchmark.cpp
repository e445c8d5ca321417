// Sampling and comparing 100k probes of a 3-channel crop (in two steps and
// in one pass, and in one pass on one channel), beside OpenCV's
// sub-pixel rectangles with absdiff and a window-weighted sum on the same
// positions, and probes sampled on a turned grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "geoh/jeofom.h"
#include "geoh/jeosample.h"

namespace {

constexpr int kW = 640, kH = 480, kProbes = 100000;

struct Data {
  ZImage* crop;
  cv::Mat mat;  // CV_32FC3, the same samples
  std::vector<double> x, y;
  JeoProbePattern* ref;
  cv::Mat refMat, window3;
  Data() {
    crop = ZImageNew(kW, kH, 3);
    mat.create(kH, kW, CV_32FC3);
    for (int yy = 0; yy < kH; ++yy)
      for (int xx = 0; xx < kW; ++xx)
        for (int c = 0; c < 3; ++c)
          crop->Row(yy, c)[xx] = mat.at<cv::Vec3f>(yy, xx)[c] =
              float(0.5 + 0.4 * std::sin(0.05 * xx + c) * std::cos(0.04 * yy));
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> px(10, kW - 10), py(10, kH - 10);
    for (int i = 0; i < kProbes; ++i) x.push_back(px(rng)), y.push_back(py(rng));
    ref = JeoProbeNew(3);
    JeoSampleProbe(crop, ref, kW / 2.0 + 0.3, kH / 2.0 + 0.7);
    cv::getRectSubPix(mat, cv::Size(16, 16), cv::Point2f(kW / 2.0f + 0.3f, kH / 2.0f + 0.7f), refMat);
    window3.create(16, 16, CV_32FC3);
    const JeoProbePattern* w = ProbeWindow();
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j) window3.at<cv::Vec3f>(i, j) = cv::Vec3f::all(w->data[i * 16 + j]);
  }
};

Data& Shared() {
  static Data d;
  return d;
}

void BM_JeoSampleAndCompare(benchmark::State& state) {
  Data& d = Shared();
  JeoProbePattern* p = JeoProbeNew(3);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kProbes; ++i)
      if (!JeoSampleProbe(d.crop, p, d.x[i], d.y[i])) total += JeoCompareProbes(d.ref, p, ProbeWindow());
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kProbes);
  JeoProbeFree(p);
}
BENCHMARK(BM_JeoSampleAndCompare)->Unit(benchmark::kMillisecond);

// The same comparisons in one pass, the patch never stored.
void BM_JeoSampleCompareOnePass(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kProbes; ++i) {
      double e = 0;
      if (!JeoSampleCompareProbe(d.crop, d.ref, ProbeWindow(), d.x[i], d.y[i], &e)) total += e;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kProbes);
}
BENCHMARK(BM_JeoSampleCompareOnePass)->Unit(benchmark::kMillisecond);

// The same on one channel (a grey crop, or one channel picked).
void BM_JeoSampleCompareOnePassGrey(benchmark::State& state) {
  Data& d = Shared();
  ZImage grey = *d.crop;
  grey.nchan = 1;
  JeoProbePattern* ref = JeoProbeNew(1);
  JeoSampleProbe(&grey, ref, kW / 2.0 + 0.3, kH / 2.0 + 0.7);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kProbes; ++i) {
      double e = 0;
      if (!JeoSampleCompareProbe(&grey, ref, ProbeWindow(), d.x[i], d.y[i], &e)) total += e;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kProbes);
  JeoProbeFree(ref);
}
BENCHMARK(BM_JeoSampleCompareOnePassGrey)->Unit(benchmark::kMillisecond);

// The same probes sampled on a grid turned by 0.3 rad.
void BM_JeoSampleRotated(benchmark::State& state) {
  Data& d = Shared();
  JeoProbePattern* p = JeoProbeNew(3);
  const double c = std::cos(0.3), s = std::sin(0.3);
  for (auto _ : state) {
    int off = 0;
    for (int i = 0; i < kProbes; ++i) off += JeoSampleProbeRotated(d.crop, p, d.x[i], d.y[i], c, s);
    benchmark::DoNotOptimize(off);
  }
  state.SetItemsProcessed(state.iterations() * kProbes);
  JeoProbeFree(p);
}
BENCHMARK(BM_JeoSampleRotated)->Unit(benchmark::kMillisecond);

void BM_OpenCVRectSubPixAbsdiff(benchmark::State& state) {
  Data& d = Shared();
  cv::Mat patch, diff;
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kProbes; ++i) {
      cv::getRectSubPix(d.mat, cv::Size(16, 16), cv::Point2f((float)d.x[i], (float)d.y[i]), patch);
      cv::absdiff(d.refMat, patch, diff);
      const cv::Scalar s = cv::sum(diff.mul(d.window3));
      total += s[0] + s[1] + s[2];
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kProbes);
}
BENCHMARK(BM_OpenCVRectSubPixAbsdiff)->Unit(benchmark::kMillisecond);

}  // namespace
