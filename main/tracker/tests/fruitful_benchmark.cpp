// The harvest's triangulation of 100,000 synthetic trails (20 frames each,
// a little blip noise) on one thread and on 15, in trails per second, beside
// Eigen solving the same linear triangulation systems by SVD on the same
// pool. Trails and the solved camera are made once, outside the loop.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/fruitful.h"
#include "tracker/tests/synthdots.h"

namespace {

// A trail covers half the shot, so its first frame can be anything from 0 to 20.
constexpr int kTrails = 100000, kFrames = 40, kLength = 20;
constexpr double kFocal = 2.0, kAspect = 16.0 / 9.0;

// Built on the first call and then shared, so both benchmarks and both thread counts work on the
// same trails.
Harvester* Prepared() {
  static Harvester* h = [] {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    auto* s = new QilI(1);
    const int cam = NewScene(s).row;
    s->mondoDepth++;
    s->SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    s->SetInt(0, A_SHOT, 0, ShotF::Start);
    s->SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    s->SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    s->SetDouble(100.0, A_OBJ, cam, ObjF::WorldSize);
    for (int f = 0; f < kFrames; ++f) {
      OldTransformKey pose{};
      // The first nine entries are an identity rotation and m[9] is the x position. The sideways
      // movement, 1.9 units over a 20-frame trail, is what makes depth measurable.
      pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
      pose.xform.m[9] = 0.1 * f;
      pose.state = 1;
      s->SetObjPose(ObjRef{cam}, f, &pose, kPathSolved);
      s->SetObjSolvedFOV(ObjRef{cam}, f, 1, 2 * std::atan(1 / kFocal));
    }
    auto* out = new Harvester;
    out->Init(s, cam, 0, {});
    out->settings = DefaultHarvestSettings(s);
    out->MeasureSolvedCloud();
    // A fixed seed gives the same trails on each run, which keeps timings comparable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(-4, 4), uz(-30, -5), noise(-2e-4, 2e-4);
    std::uniform_int_distribution<int> start(0, kFrames - kLength);
    for (int k = 0; k < kTrails; ++k) {
      const double X[3] = {ux(rng), ux(rng) / 2, uz(rng)};
      BlipTrail t;
      const int a = start(rng);
      for (int f = a; f < a + kLength; ++f) {
        // With no rotation, camera coordinates are just the point minus the camera position. The
        // view is down -z, hence the division by -c[2], and image y points down. For X = (1, 0.5,
        // -10) at frame 0, before noise, x = 0.2 and y = -0.178.
        const double c[3] = {X[0] - 0.1 * f, X[1], X[2]};
        t.points.push_back({kFocal * c[0] / -c[2] + noise(rng), -kAspect * kFocal * c[1] / -c[2] + noise(rng), f});
      }
      t.head = k;
      t.amplitude = 5000;
      // Trails go straight into the harvester, bypassing Harvest(), so only triangulation is
      // timed.
      out->trails.push_back(std::move(t));
    }
    return out;
  }();
  return h;
}

void BM_HarvestTriangulate(benchmark::State& state) {
  Harvester* h = Prepared();
  // The triangulation takes its threads from the global pool, so that is swapped for the run and
  // put back afterwards.
  ParallelPool* old = ThePool;
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Clearing at the start of a pass leaves the last pass's results in place for the "kept"
    // counter.
    h->results.clear();
    h->TriangulateTrails();
    benchmark::DoNotOptimize(h->results.data());
  }
  ThePool = old;
  state.counters["trails/s"] = benchmark::Counter(double(kTrails) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["kept"] = static_cast<double>(h->results.size());
}

// The same 2n x 3 systems of the linear step, solved by Eigen's SVD.
class EigenTask : public ParallelTask {
public:
  // Each thread adds to its own slot, so no lock is needed. Thread numbers must stay below 16.
  explicit EigenTask(const Harvester* h) : h(h), sums(16, 0.0) {}
  void Run(int first, int count, int thread) override {
    Eigen::MatrixXd A(2 * kLength, 3);
    Eigen::VectorXd b(2 * kLength);
    for (int k = first; k < first + count; ++k) {
      const BlipTrail& t = h->trails[k];
      for (int i = 0; i < kLength; ++i) {
        const TrailPoint& p = t.points[i];
        // From x = (P0·X + P[9]) / (P2·X + P[11]), multiplying out gives (P0 - x P2)·X = x P[11] -
        // P[9]. Each point yields one such row for x and one for y.
        const double* P = h->Projection(p.frame);
        for (int j = 0; j < 3; ++j) {
          A(2 * i, j) = P[j] - p.x * P[6 + j];
          A(2 * i + 1, j) = P[3 + j] - p.y * P[6 + j];
        }
        b(2 * i) = p.x * P[11] - P[9];
        b(2 * i + 1) = p.y * P[11] - P[10];
      }
      Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
      // Singular values below a millionth of the largest count as zero.
      svd.setThreshold(1e-6);
      sums[thread] += svd.solve(b)(2);
    }
  }
  const Harvester* h;
  std::vector<double> sums;
};

void BM_EigenLinearTriangulate(benchmark::State& state) {
  Harvester* h = Prepared();
  ParallelPool* pool = PoolOf(static_cast<int>(state.range(0)));
  EigenTask task(h);
  const int threads = std::max(1, pool->threads);
  for (auto _ : state) {
    // About four chunks per thread: 15 threads get chunks of 1667 trails. A single thread bypasses
    // the pool.
    if (threads > 1)
      ParallelPool::Run(pool, &task, 0, kTrails, (kTrails + 4 * threads - 1) / (4 * threads));
    else
      task.Run(0, kTrails, 0);
    benchmark::DoNotOptimize(task.sums.data());
  }
  state.counters["trails/s"] = benchmark::Counter(double(kTrails) * state.iterations(), benchmark::Counter::kIsRate);
}

// Wall time is used because the calling thread's CPU time would not reflect work done on the pool.
BENCHMARK(BM_HarvestTriangulate)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenLinearTriangulate)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
