// One closest-point query on a 10,000-face sphere at 1 and 15 threads,
// beside what CGAL needs to answer one query from scratch: its AABB tree
// build (with the distance acceleration) plus closest_point. Each iteration
// asks for the next of 64 points round the sphere.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "mesh/meshclosest.h"
#include "mesh/data/meshrow.h"
#include "mesh/tests/cgalclosest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/benchpool.h"

namespace {

// Both benchmarks take their iteration counter modulo this, so iteration 64 asks for point 0 again
// and a long run keeps cycling through the same set.
constexpr int kPoints = 64;

struct Fixture {
  QilI scene{1};
  cgalclosest::Sphere sphere;
  int mesh = -1;
  double points[kPoints][3];
  Fixture() {
    // The preferences are a process-wide global, so they are created only when none exist yet, and
    // before the scene is set up.
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
    mesh = CreateMesh(&scene);
    for (size_t i = 0; i < sphere.vertices.size(); ++i)
      scene.Set(DT_VECTOR, &sphere.vertices[i], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, static_cast<int>(i));
    for (size_t i = 0; i < sphere.faces.size(); ++i)
      scene.Set(DT_FACE, &sphere.faces[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, static_cast<int>(i));
    for (int k = 0; k < kPoints; ++k) {
      // The radius cycles through 1.5, 1.8, 2.1, 2.4 and 2.7 while the polar angle climbs from 0.4
      // to 0.4 + 63 * 0.037 = 2.731, short of pi, so the points wind from near one pole to near
      // the other. Point 7, for instance, has r = 1.5 + 2 * 0.3 = 2.1 and th = 0.659.
      const double r = 1.5 + (k % 5) * 0.3, th = 0.4 + k * 0.037, ph = k * 2.3;
      points[k][0] = 0.3 + r * std::sin(th) * std::cos(ph);
      points[k][1] = -0.2 + r * std::sin(th) * std::sin(ph);
      points[k][2] = 0.1 + r * std::cos(th);
    }
  }
};

Fixture& TheFixture() {
  // Built on the first call and never deleted, so both benchmarks share one scene. Each calls this
  // before its timed loop, which keeps the building out of the measurement.
  static Fixture* f = new Fixture;
  return *f;
}

void BM_ClosestPointOnMesh(benchmark::State& state) {
  Fixture& f = TheFixture();
  UseBenchThreads(static_cast<int>(state.range(0)));
  int k = 0;
  for (auto _ : state) {
    MeshClosestResult r{};
    benchmark::DoNotOptimize(ClosestPointOnMesh(&f.scene, f.mesh, f.points[k++ % kPoints], &r, 10, ThePool));
  }
  // The pool is a global that outlives this function, so it is cleared to keep the next benchmark
  // from starting with this one's.
  ThePool = nullptr;
}
// Wall-clock time is what counts here: CPU time of the calling thread would leave out work done on
// the pool's threads.
BENCHMARK(BM_ClosestPointOnMesh)->Arg(1)->Arg(15)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CgalTreeBuildAndOneQuery(benchmark::State& state) {
  Fixture& f = TheFixture();
  // Converted once outside the loop, so only the tree and its query are timed. The tree refers to
  // these triangles through iterators, so they must outlive it.
  const cgalclosest::Triangles triangles = f.sphere.Cgal();
  int k = 0;
  for (auto _ : state) {
    cgalclosest::Tree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();
    const double* p = f.points[k++ % kPoints];
    benchmark::DoNotOptimize(tree.closest_point(cgalclosest::K::Point_3(p[0], p[1], p[2])));
  }
}
BENCHMARK(BM_CgalTreeBuildAndOneQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
