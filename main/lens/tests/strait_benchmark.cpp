// Strait::RMSErr over 200 lines of 20 points on 1 and 15 threads.
#include <benchmark/benchmark.h>

#include <cmath>

#include "lens/lensmodel.h"
#include "lens/strait.h"
#include "testing/benchpool.h"

namespace {

void BM_StraitRMSErr(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  Strait s(nullptr, -1);
  s.doLens = 0;
  s.lensfov = 1.0;
  s.quadratic = -0.03;
  s.SetLensType(1, 0x10);
  s.lensModel->LoadParams();
  for (int i = 0; i < 200; ++i) {
    s.AddLine();
    const double a = i * 0.0314, c = std::cos(a), sn = std::sin(a), off = -0.6 + 0.006 * i;
    for (int k = 0; k < 20; ++k) {
      const double t = -0.8 + 0.08 * k;
      // Slightly bent lines, so every point's search has work to do.
      s.AddPoint(t * c - off * sn, t * sn + off * c + 0.01 * t * t);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.RMSPixels());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StraitRMSErr)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
