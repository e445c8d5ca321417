// The additive deformation of a 1M-vertex, 30-joint rig on one thread,
// beside OpenSceneGraph's software skinning of the same rig.
#include <benchmark/benchmark.h>

#include <memory>

#include "geoh/tests/rigfixture.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"

namespace {

// Times the additive deformation in float and in double against OpenSceneGraph's software
// skinning, with one rig and one pose shared by the three benchmarks. Shared builds the rig on
// first use, ahead of the timed loops. Each loop deforms the whole mesh once per iteration, so the
// reported items are vertices.
constexpr int kVertices = 1000000;
constexpr int kJoints = 30;

struct Setup {
  Setup() : scene(1) {
    // The preferences are created only if none exist yet, and before NewScene runs.
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
    rig = BuildSyntheticRig(&scene, kVertices, kJoints);
    tree = std::make_unique<JeoNode>(&scene, rig.root.row, nullptr);
    PoseSyntheticRig(tree.get());
  }
  QilI scene;
  SyntheticRig rig;
  std::unique_ptr<JeoNode> tree;
};

// The setup is built once and never deleted, so the scene, rig and joint tree outlive the
// benchmarks that refer to them.
Setup& Shared() {
  static Setup* s = new Setup;
  return *s;
}

void BM_GeoHAdditiveFloat(benchmark::State& state) {
  Setup& s = Shared();
  std::vector<float> xyz(s.rig.rest);
  for (auto _ : state) {
    // The deformation adds to the positions in place, so they go back to rest first; otherwise the
    // displacements would pile up. The copy is part of the measured time.
    std::copy(s.rig.rest.begin(), s.rig.rest.end(), xyz.begin());
    DeformAdditive(s.tree.get(), xyz.data(), kVertices);
    benchmark::DoNotOptimize(xyz.data());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_GeoHAdditiveFloat)->Unit(benchmark::kMillisecond);

void BM_GeoHAdditiveDouble(benchmark::State& state) {
  Setup& s = Shared();
  // The rest positions are widened to double once, outside the loop, so the timed copy converts
  // nothing.
  std::vector<double> rest(s.rig.rest.begin(), s.rig.rest.end()), xyz(rest);
  for (auto _ : state) {
    std::copy(rest.begin(), rest.end(), xyz.begin());
    DeformAdditive(s.tree.get(), xyz.data(), kVertices);
    benchmark::DoNotOptimize(xyz.data());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_GeoHAdditiveDouble)->Unit(benchmark::kMillisecond);

void BM_OsgRigTransformSoftware(benchmark::State& state) {
  Setup& s = Shared();
  OsgRig peer = BuildOsgRig(s.rig, s.tree.get());
  peer.geometry->update();  // the first call only groups the vertices by influence
  for (auto _ : state) {
    peer.geometry->update();
    benchmark::DoNotOptimize(peer.Output()->getDataPointer());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_OsgRigTransformSoftware)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
