// The observation model on a synthetic dolly shot (200 frames, 400 points,
// k1/k2 distortion, focal and quadratic term solved): the partials pass
// serially and on pools of 4 and 6 threads, and the RMS evaluation without
// and with a pool. The problem is laid out once per pool size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/base/globals.h"
#include "solver/bundle.h"
#include "solver/netrms.h"
#include "solver/partialens.h"
#include "solver/partials.h"
#include "solver/tests/bundlefile.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"
#include "solver/tests/testpools.h"

namespace {

// The laid-out problem for a pool of `threads` (the Crank's per-thread
// records follow the pool it was laid out with).
CrankFixture* Problem(int threads) {
  static std::unique_ptr<CrankFixture> made[8];
  if (!made[threads]) {
    UsePool pool(threads);
    SynthOptions o;
    o.frames = 200;
    o.points = 400;
    const SynthProblem s = MakeSynthProblem(o);
    auto fx = std::make_unique<CrankFixture>();
    std::string error;
    if (!LoadBundleProblem(s.problem, fx.get(), 0, 0, &error)) return nullptr;
    fx->crank.lensTracks[0]->solveTerm[0] = 1;
    if (!BuildLayout(&fx->crank)) return nullptr;
    made[threads] = std::move(fx);
  }
  return made[threads].get();
}

// The problem of the benchmark's pool size, run with that pool; null (and
// the benchmark skipped) when it did not lay out.
Crank* Ready(benchmark::State& state) {
  CrankFixture* fx = Problem(static_cast<int>(state.range(0)));
  if (!fx) state.SkipWithError("the problem did not lay out");
  return fx ? &fx->crank : nullptr;
}

void BM_Partials(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Crank* crank = Ready(state);
  if (!crank) return;
  UsePool pool(threads);
  Crank& c = *crank;
  for (auto _ : state) {
    MakePartiaLenses(&c);
    ZeroNormalEquations(&c);
    if (threads)
      ParPartials(&c);
    else
      SerPartials(&c);
    FreePartiaLenses(&c);
    benchmark::DoNotOptimize(c.work->rhsD.data[0]);
  }
}
BENCHMARK(BM_Partials)->Arg(0)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetRMS(benchmark::State& state) {
  Crank* crank = Ready(state);
  if (!crank) return;
  UsePool pool(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParNetRMS(crank, 1));
}
BENCHMARK(BM_NetRMS)->Arg(0)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
