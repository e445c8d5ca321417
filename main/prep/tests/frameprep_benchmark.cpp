// The 16-bit 4K frame preparation stage by stage, beside a frame copy for
// the memory bandwidth, on 1 and 15 threads: a 2-degree turn through the
// 2-Lanczos filter, levels, a 17-cell colour map, R, G and B curves, and
// all of them in one pass. Every stage gets the frame borrowed, as the
// late pass of raw caching does, so each reads one frame and writes
// another, as the copy does; bytes per second count the frame once.
#include <benchmark/benchmark.h>

#include "core/cpufeatures.h"
#include "image/imgbuffer.h"
#include "prep/frameprep.h"
#include "prep/resampletab.h"
#include "prep/tests/benchstages.h"
#include "testing/benchpool.h"

namespace {

constexpr int kW = 3840, kH = 2160;

ImgBuffer* Frame16() {
  static ImgBuffer* frame = [] {
    DetectProcessorFeatures();
    BuildLanczos2Tables();
    return BenchFrame16(kW, kH);
  }();
  return frame;
}

// The grade, with one reference kept for the run.
ColorMap* Grade() {
  static ColorMap* map = BenchGrade();
  return map;
}

void BM_Prepare16(benchmark::State& state) {
  const int stage = int(state.range(0)), threads = int(state.range(1));
  UseBenchThreads(threads);
  ImgBuffer* src = Frame16();
  FetchSpec spec;
  SetBenchStage(&spec, stage, kW, kH, Grade());
  for (auto _ : state) {
    ImgBuffer* out;
    if (stage == kBenchCopy) {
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
    ->ArgsProduct({{kBenchCopy, kBenchTurn, kBenchLevels, kBenchColourMap, kBenchCurves, kBenchAll}, {1, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
