// Stellar::RMSErr over 500 hops of a pan on 1 and 15 threads.
#include <benchmark/benchmark.h>

#include "lens/lensmodel.h"
#include "testing/benchpool.h"
#include "tools/stellar.h"
#include "tools/tests/stellarscene.h"

namespace {

void BM_StellarRMSErr(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  static PanShot* pan = new PanShot(120, 0.5, 300, -0.05, false, 3);
  Stellar s(&pan->scene, pan->cam);
  s.doLens = 0;
  s.lensfov = pan->truth.lensfov;
  s.SetLensType(1, kLensRadial);
  s.maxalternate = -1;
  s.Setup();
  // Journeys of one hop each, of every length from 1 to 5 frames, until
  // there are 500 hops.
  for (int d = 1; s.hops.size() < 500; d = d % 5 + 1)
    for (int f = 0; f + d < pan->nf && s.hops.size() < 500; f += 5) {
      auto* j = new StellarJourney;
      auto* h = new StellarHop;
      h->from = f, h->to = f + d;
      j->hops.push_back(h);
      s.journeys.push_back(j);
      s.hops.push_back(h);
    }
  state.counters["hops"] = static_cast<double>(s.hops.size());
  for (auto _ : state) benchmark::DoNotOptimize(s.RMSPixels());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StellarRMSErr)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
