// One frame accumulated into a 4096 x 4096 texture, bilinear and 3-Lanczos,
// at 1 and 15 threads, beside OpenCV's remap of the same texel-to-pixel map
// followed by accumulateWeighted into a double-precision texture. OpenCV has
// no 3-lobe Lanczos: its 4-lobe one (INTER_LANCZOS4) stands beside ours.
// The plane faces the camera and fills most of a 1920 x 1080 frame; with a
// third argument of 1 a blocking card halfway to it hides its middle
// quarter (the blocking lists drawn once, outside the timing).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "core/parallel.h"
#include "mesh/texgen.h"
#include "prep/resampletab.h"

namespace {

constexpr int kW = 1920, kH = 1080, kTex = 4096;
constexpr double kHalf = 1.2, kDepth = 4;

ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

MTGCamera Camera() {
  MTGCamera cam;
  cam.fovRad = 60 * M_PI / 180;
  cam.aspect = double(kW) / kH;
  return cam;
}

const std::vector<float>& FrameRGB() {
  static std::vector<float> rgb = [] {
    std::vector<float> p(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        for (int k = 0; k < 3; k++)
          p[(size_t(y) * kW + x) * 3 + k] = float(0.5 + 0.4 * std::sin(0.013 * x + k) * std::cos(0.017 * y));
    return p;
  }();
  return rgb;
}

void BM_TexGenAccumulate(benchmark::State& state) {
  BuildLanczos3Tables();
  const int filter = int(state.range(0)), threads = int(state.range(1)), withCard = int(state.range(2));
  const double v[12] = {-kHalf, kHalf, -kDepth, kHalf, kHalf, -kDepth, kHalf, -kHalf, -kDepth, -kHalf, -kHalf, -kDepth};
  const int faces[6] = {0, 1, 2, 0, 2, 3};
  const float st[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  MTGMeshInput in;
  in.verts = v, in.nverts = 4, in.faces = faces, in.nfaces = 2, in.texCoords = st;
  MTGTextureBuffer buf;
  buf.Create(kTex, kTex, 0, 0);
  MTGMesh job;
  job.texWidth = job.texHeight = kTex;
  job.filter = filter;
  job.accum = &buf;
  MTGImageBuffer surfaces;
  surfaces.Reset(kW, kH);
  MTGFrameImage im{kW, kH, FrameRGB().data(), nullptr};
  const double h = kHalf / 4, d = kDepth / 2;
  const double cardV[12] = {-h, h, -d, h, h, -d, h, -h, -d, -h, -h, -d};
  MTGMeshInput cardIn;
  cardIn.verts = cardV, cardIn.nverts = 4, cardIn.faces = faces, cardIn.nfaces = 2;
  MTGMesh card;
  const MTGMesh* jobs[2] = {&job, &card};
  ParallelPool* pool = PoolOf(threads);
  if (withCard && card.Build(cardIn, Camera(), im)) card.Accumulate(1, &surfaces, pool);
  for (auto _ : state) {
    job.Build(in, Camera(), im);
    job.AccumulateTexture(0, surfaces, jobs, pool);
  }
  benchmark::DoNotOptimize(buf.rec[size_t(kTex / 2) * kTex * 8]);
  state.SetItemsProcessed(state.iterations() * int64_t(kTex) * kTex);
}

void BM_OpenCVRemapAccumulate(benchmark::State& state) {
  const int interp = state.range(0) == kMTGBilinear ? cv::INTER_LINEAR : cv::INTER_LANCZOS4;
  cv::setNumThreads(int(state.range(1)));
  cv::Mat frame(kH, kW, CV_32FC3, const_cast<float*>(FrameRGB().data()));
  // The same texel-to-pixel map: texel (s, t) is the plane point it covers,
  // projected into the frame.
  cv::Mat mapX(kTex, kTex, CV_32FC1), mapY(kTex, kTex, CV_32FC1);
  const MTGCamera cam = Camera();
  const double focal = 1 / std::tan(cam.fovRad / 2);
  for (int ty = 0; ty < kTex; ty++)
    for (int tx = 0; tx < kTex; tx++) {
      const double x = -kHalf + 2 * kHalf * tx / kTex, y = kHalf - 2 * kHalf * ty / kTex;
      const double u = focal * x / kDepth, vv = -focal * cam.aspect * y / kDepth;
      mapX.at<float>(ty, tx) = float((u + 1) / 2 * kW - 0.5);
      mapY.at<float>(ty, tx) = float((vv + 1) / 2 * kH - 0.5);
    }
  cv::Mat sampled, acc = cv::Mat::zeros(kTex, kTex, CV_64FC3);
  for (auto _ : state) {
    cv::remap(frame, sampled, mapX, mapY, interp, cv::BORDER_REPLICATE);
    cv::accumulateWeighted(sampled, acc, 0.5);
  }
  benchmark::DoNotOptimize(acc.at<cv::Vec3d>(kTex / 2, kTex / 2));
  state.SetItemsProcessed(state.iterations() * int64_t(kTex) * kTex);
}

}  // namespace

BENCHMARK(BM_TexGenAccumulate)
    ->Args({kMTGBilinear, 1, 0})->Args({kMTGBilinear, 15, 0})->Args({kMTGLanczos3, 1, 0})->Args({kMTGLanczos3, 15, 0})
    ->Args({kMTGBilinear, 1, 1})->Args({kMTGBilinear, 15, 1})->Args({kMTGLanczos3, 1, 1})->Args({kMTGLanczos3, 15, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVRemapAccumulate)
    ->Args({kMTGBilinear, 1})->Args({kMTGBilinear, 15})->Args({kMTGLanczos3, 1})->Args({kMTGLanczos3, 15})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
