// The 16-bit 4K frame preparation stage by stage, beside a frame copy for
// the memory bandwidth, on 1 and 15 threads: a 2-degree turn through the
// 2-Lanczos filter, levels, a 17-cell colour map, R, G and B curves, and
// all of them in one pass. Every stage gets the frame borrowed, as the
// late pass of raw caching does, so each reads one frame and writes
// another, as the copy does; bytes per second count the frame once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/cpufeatures.h"
#include "image/colormap.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "prep/frameprep.h"
#include "prep/resampletab.h"
#include "prep/tests/benchcurves.h"
#include "testing/benchpool.h"

namespace {

constexpr int kW = 3840, kH = 2160;
constexpr double kPi = 3.14159265358979323846;

ImgBuffer* Frame16() {
  static ImgBuffer* frame = [] {
    DetectProcessorFeatures();
    BuildLanczos2Tables();
    ImgBuffer* img = NewGeneric48(kW, kH, nullptr, 0);
    std::vector<float> row(3 * size_t(kW));
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c)
          row[3 * x + c] = 0.5f + 0.4f * std::sin(0.031f * float(x) + float(c)) * std::cos(0.017f * float(y));
      img->PutRowFloat(0, y, kW, row.data());
    }
    return img;
  }();
  return frame;
}

// A smooth 17 x 17 x 17 grade, with one reference kept for the run.
ColorMap* Grade() {
  static ColorMap* map = [] {
    ColorMap* m = new ColorMap;
    m->nR = m->nG = m->nB = 17;
    m->AllocCube();
    for (int b = 0; b < 17; ++b)
      for (int g = 0; g < 17; ++g)
        for (int r = 0; r < 17; ++r) {  // red fastest, as files list them
          const float p[3] = {std::pow(r / 16.0f, 0.9f), 0.05f + 0.9f * g / 16.0f, std::sqrt(b / 16.0f)};
          m->AddCubePoint(p);
        }
    m->AddRef();
    return m;
  }();
  return map;
}

enum Stage { kCopy, kTurn, kLevels, kColourMap, kCurves, kAll };

void SetStage(FetchSpec* spec, int stage) {
  spec->paddedAspect = spec->outAspect = double(kW) / kH;
  spec->storeFormat = 1;
  if (stage == kTurn || stage == kAll) {
    spec->interpolation = 1;
    spec->needsWarp = 1;
    spec->transformA.rotation = 2 * kPi / 180;
  }
  if (stage == kLevels || stage == kAll) {
    spec->levels[0] = 0.05;
    spec->levels[1] = 0.45;
    spec->levels[2] = 0.95;
  }
  if (stage == kColourMap || stage == kAll) spec->colorMap = Grade();
  if (stage == kCurves || stage == kAll) BenchCurveSpec(spec);
}

void BM_Prepare16(benchmark::State& state) {
  const int stage = int(state.range(0)), threads = int(state.range(1));
  UseBenchThreads(threads);
  ImgBuffer* src = Frame16();
  FetchSpec spec;
  SetStage(&spec, stage);
  for (auto _ : state) {
    ImgBuffer* out;
    if (stage == kCopy) {
      out = src->Clone();
    } else {
      int borrowed = 1;
      out = PrepareFrameForSpec(spec, threads > 1, src, &borrowed, 0);
    }
    benchmark::DoNotOptimize(out);
    if (out != src) delete out;
  }
  spec.colorMap = nullptr;  // the run's own reference stays
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 6);
  UseBenchThreads(1);
}

}  // namespace

BENCHMARK(BM_Prepare16)
    ->ArgNames({"stage", "threads"})
    ->ArgsProduct({{kCopy, kTurn, kLevels, kColourMap, kCurves, kAll}, {1, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
