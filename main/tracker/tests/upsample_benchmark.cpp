// The filtered up-sampler's blend forms side by side: the plain twin, the
// 128-bit and (where the processor has it) the AVX2 form, over the same
// requests cycled through several frames' worth of places.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cpufeatures.h"
#include "prep/resampletab.h"
#include "tracker/tests/synthframe.h"

namespace {

void Run(benchmark::State& state, BlendForm form, bool paired) {
  DetectProcessorFeatures();
  if (form == BlendForm::kVector256 && !(ProcessorFeatures() & PF_AVX2)) {
    state.SkipWithError("no AVX2");
    return;
  }
  std::vector<int16_t> table(kTable6Size);
  BuildResampleTable(ResampleKernel::kLanczos3, paired, table.data(), nullptr);
  SynthFrame f = NoisyFrame(256, 256);
  ImageRegion16* reuse = nullptr;
  int i = 0;
  for (auto _ : state) {
    int x = 64 * (i % 13), y = 64 * (i % 7);
    ++i;
    reuse = UpsampleFiltered(f.Source(), 0, RECT{x, y, x + 128, y + 128}, 4, 256, 256, reuse,
                             table.data(), 6, form, paired);
    benchmark::DoNotOptimize(reuse->pixels);
  }
  ReleaseImageRegion16(reuse);
}

void BM_Lanczos3Plain(benchmark::State& s) { Run(s, BlendForm::kPlain, false); }
void BM_Lanczos3Vector128(benchmark::State& s) { Run(s, BlendForm::kVector128, true); }
void BM_Lanczos3Vector256(benchmark::State& s) { Run(s, BlendForm::kVector256, false); }
BENCHMARK(BM_Lanczos3Plain);
BENCHMARK(BM_Lanczos3Vector128);
BENCHMARK(BM_Lanczos3Vector256);

}  // namespace
