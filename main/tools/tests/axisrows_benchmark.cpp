// Building the Constrained Points View's rows and the cells of one screen
// of them, which the view does at every paint, click and key: one camera
// with 2000 trackers, every other one constrained.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tools/axisrows.h"

namespace {

struct BigScene {
  BigScene() : scene(1) {
    if (!TheWFPrefs) WFPStore::Create();
    const int cam = NewScene(&scene).row;
    scene.mondoDepth++;
    for (int i = 0; i < 2000; ++i) {
      const int t = scene.CreateTracker(cam);
      scene.SetString(("Tracker" + std::to_string((i * 7919) % 2000)).c_str(), A_TRACKER, t, TrkF::Name);
      scene.SetInt(i % 2 ? kAxisLockAll : 0, A_TRACKER, t, TrkF::AxisLocks);
      Vector p{i * 0.5, 1, -2};
      scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
      scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    }
  }
  QilI scene;
};

BigScene& Big() {
  static BigScene* big = new BigScene;
  return *big;
}

void BM_AxisRows(benchmark::State& state) {
  QilI* s = &Big().scene;
  std::vector<int> rows;
  for (auto _ : state) {
    BuildAxisRows(s, 1, static_cast<int>(state.range(0)), &rows);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_AxisRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A paint's work besides the drawing: the rows, 60 rows of cells, the RMS.
void BM_AxisScreen(benchmark::State& state) {
  QilI* s = &Big().scene;
  std::vector<int> rows;
  for (auto _ : state) {
    BuildAxisRows(s, 1, 0, &rows);
    AxisCells c;
    for (size_t i = 0; i < 60 && i < rows.size(); ++i) GetAxisCells(s, rows[i], &c);
    double rms = 0;
    benchmark::DoNotOptimize(AxisRms(s, &rms));
  }
}
BENCHMARK(BM_AxisScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
