// Building the hierarchy tree of a large scene: the view rebuilds it at every
// paint and every mouse move of a drag, and counts its rows for the scroll
// bar. One camera, 20 moving objects of 250 trackers each, 500 meshes spread
// over them and 100 helpers.
#include <benchmark/benchmark.h>

#include <string>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/hiertree.h"

namespace {

struct BigScene {
  BigScene() : scene(1) {
    if (!TheWFPrefs) WFPStore::Create();
    int cam = NewScene(&scene).row;
    scene.mondoDepth++;
    int objects[20];
    for (int i = 0; i < 20; ++i) {
      objects[i] = scene.NewObject(0).row;
      scene.SetInt(cam, A_OBJ, objects[i], ObjF::Host);
      scene.SetString(("Object" + std::to_string(19 - i)).c_str(), A_OBJ, objects[i], ObjF::Name);
      for (int t = 0; t < 250; ++t) {
        int r = scene.CreateTracker(objects[i]);
        scene.SetString(("Tracker" + std::to_string(t)).c_str(), A_TRACKER, r, TrkF::Name);
      }
    }
    for (int m = 0; m < 500; ++m) {
      scene.NewNodeTab(A_MESH, m);
      scene.SetString(("Mesh" + std::to_string((m * 37) % 500)).c_str(), A_MESH, m, MeshF::Name);
      int64_t uid = 1000 + m;
      scene.Set(DT_LONG, &uid, 8, A_MESH, m, MeshF::UniqueId);
      scene.SetInt(-1, A_MESH, m, MeshF::Parent);
      SetMeshParent(&scene, m, objects[m % 20]);
    }
    for (int h = 0; h < 100; ++h) {
      scene.NewNodeTab(A_HELPER, h);
      scene.SetString(("Helper" + std::to_string(h)).c_str(), A_HELPER, h, HelpF::Name);
    }
  }
  QilI scene;
};

BigScene& Scene() {
  static BigScene big;
  return big;
}

void BM_BuildHierTree(benchmark::State& state) {
  BigScene& big = Scene();
  HierNode root(&big.scene, nullptr, nullptr, -1, 0);
  int rows = 0;
  for (auto _ : state) rows = BuildHierTree(&big.scene, &root);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_BuildHierTree)->Unit(benchmark::kMillisecond);

void BM_CountHierRows(benchmark::State& state) {
  BigScene& big = Scene();
  int rows = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rows = CountHierRows(&big.scene));
  state.counters["rows"] = rows;
}
BENCHMARK(BM_CountHierRows)->Unit(benchmark::kMillisecond);

}  // namespace

