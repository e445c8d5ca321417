// Placing a solve on 1 and 15 threads: Align Scene's fits of the panel's
// start grid, and Auto-place over 500 solved trackers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/random.h"
#include "phase/passthru.h"
#include "solver/autoplace.h"
#include "solver/lineup.h"
#include "solver/tests/crankscene.h"
#include "testing/benchpool.h"

namespace {

// Lines as a camera at (6, -8, 4) looking near the origin would see them.
void AddLines(Lineup& lu) {
  const LineupCheckLine lines[] = {{0.0553, 0.2101, 0.3204, 0.1525, 0x101, 0},
                                   {0.0313, 0.1931, -0.2043, 0.1327, 0x102, 1},
                                   {-0.1211, 0.0733, -0.1301, -0.1878, 3, 2},
                                   {-0.3906, 0.0610, -0.3998, -0.1690, 3, 3},
                                   {-0.2315, 0.0141, 0.0422, -0.0310, 1, 4}};
  for (const LineupCheckLine& l : lines) lu.lines.Add(l);
  lu.aspect = 16.0 / 9;
  // The field of view is stored in radians: 50 degrees becomes about 0.873.
  lu.fov = 50 * M_PI / 180;
}

void BM_AlignSceneFits(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new Lineup each pass keeps possibilities from piling up across iterations; building it is
    // part of the measured time.
    Lineup lu;
    AddLines(lu);
    LineupAddPossibilities(lu);
    LineupFitAll(lu);
    benchmark::DoNotOptimize(lu.possibilities[0]->error);
    // Overwritten rather than added to, so the report shows the count of one pass.
    state.counters["fits"] = lu.possibilities.Count();
  }
  // The thread setting outlives this function, so put it back to one for whatever runs next.
  UseBenchThreads(1);
}
// Wall time is reported because the default CPU time covers the main thread alone and would miss
// work done on pool threads.
BENCHMARK(BM_AlignSceneFits)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoPlace500(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  CrankScene s;
  s.SetShotRange(0, 9);
  PassThruPhase phase(&s.scene);
  Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -20, 150}};
  phase.SetSolvedPose(&s.cam, 0, &pose, 2, 0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> across(-50, 50), up(5, 40);
  for (int i = 0; i < 500; ++i) {
    const int t = s.AddTracker(s.cam, 0, 9);
    // Seven of every ten points lie on z = 0, giving 350 on the plane and 150 at heights from 5 to
    // 40. Braces fix the draw order as x, y, z.
    const Vector v{across(rng), across(rng), i % 10 < 7 ? 0.0 : up(rng)};
    phase.SetSolvedPos3D(&t, &v, 1);
  }
  for (auto _ : state) {
    // Reseeded inside the loop so that each pass begins from the same random state.
    ProgramRandomSeed(1);
    AutoCoordSys acs;
    acs.phase = &phase;
    ObjRef cam = s.cam;
    benchmark::DoNotOptimize(AssignAutomaticCoords(acs, cam, nullptr, 0));
    state.counters["trials"] = acs.trials.Count();
  }
  UseBenchThreads(1);
}
BENCHMARK(BM_AutoPlace500)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace


