// The card plane fit of 60 and 600 points (30 % outliers) at 1 and 15
// threads beside Open3D's SegmentPlane with the same tolerance and 100
// iterations.
#include <benchmark/benchmark.h>

#include <open3d/geometry/PointCloud.h>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "persp/cardplane.h"
#include "persp/tests/cardplanecloud.h"
#include "testing/benchpool.h"

namespace {

// Times the card plane fit and Open3D's SegmentPlane on the same seeded clouds. The points are
// made before each loop, so only the fitting is timed. UseBenchThreads has to run before ThePool
// is handed to the fit.
void BM_FitCardPlane(benchmark::State& state) {
  const cardplanecloud::Cloud c = cardplanecloud::Make(7, static_cast<int>(state.range(0)));
  UseBenchThreads(static_cast<int>(state.range(1)));
  Vector n;
  double d = 0;
  std::vector<uint8_t> flags;
  for (auto _ : state) benchmark::DoNotOptimize(FitCardPlane(c.points, &n, &d, &flags, c.camera, false, ThePool));
  // Cleared so that code run later does not pick up this benchmark's pool.
  ThePool = nullptr;
}
BENCHMARK(BM_FitCardPlane)->Args({60, 1})->Args({60, 15})->Args({600, 1})->Args({600, 15})->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Open3DSegmentPlane(benchmark::State& state) {
  const cardplanecloud::Cloud c = cardplanecloud::Make(7, static_cast<int>(state.range(0)));
  open3d::geometry::PointCloud cloud;
  for (const Vector& p : c.points) cloud.points_.emplace_back(p.x, p.y, p.z);
  // Each of the 100 iterations samples 3 points, the fewest that define a plane.
  for (auto _ : state) benchmark::DoNotOptimize(cloud.SegmentPlane(c.tolerance, 3, 100));
}
BENCHMARK(BM_Open3DSegmentPlane)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
