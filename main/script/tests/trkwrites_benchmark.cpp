// Writing trackers' 2-D records through a script: 100 enabled trackers over
// 1,000 frames, "u", "v" and "valid" written once per tracker and frame.
// The counter "writes" gives the names written per iteration.
#include <benchmark/benchmark.h>

#include <string>

#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "script/tests/scriptbench.h"

namespace {

constexpr int kFrames = 1000, kTrackers = 100;
constexpr double kWrites = 3.0 * kFrames * kTrackers;

QilI& EnabledScene() {
  static QilI* scene = [] {
    QilI* s = new QilI(1);
    NewScene(nullptr, s);
    s->mondoDepth++;
    s->SetShotFrameCount(0, kFrames);
    for (int i = 0; i < kTrackers; ++i) s->SetEnable(s->CreateTracker(0), 0, true);
    return s;
  }();
  return *scene;
}

void Writes(benchmark::State& state) {
  QilI& scene = EnabledScene();
  const std::string body = "for (frame = 0; frame < " + std::to_string(kFrames) + "; frame++) for (i = 1; i <= " +
                           std::to_string(kTrackers) +
                           "; i++) t = Trk[i] t.u = 0.001 * frame t.v = -0.5 t.valid = 1 end end";
  RunScriptTextBenchmark(state, &scene, "trkwrites.tms", body);
  state.counters["writes"] = kWrites;
  state.counters["per_write"] =
      benchmark::Counter(kWrites, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(Writes)->Name("TrackerWrites/Tamsel")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
