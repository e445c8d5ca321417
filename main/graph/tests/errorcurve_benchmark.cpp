// The error statistics of 2,000 solved trackers over 2,000 frames, built by
// ErrorCurve on 1 and 15 pool threads, beside OpenCV's projectPoints plus
// norm over the same cameras, points and tracks (its own threads set to the
// same counts, frames split between them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "graph/errorcurve.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kTrackers = 2000;
constexpr int kFrames = 2000;
constexpr int kWidth = 1920;
constexpr double kAspect = 16.0 / 9.0;
// In radians, about 57 degrees across the image width; the focal length follows as 1 / tan(0.5) =
// 1.83 half-widths.
constexpr double kHfov = 1.0;

// The camera slides along x, 0.002 a frame, looking along -Z; each tracker
// is a fixed point ahead with a track a pixel or two off its image.
struct Shot {
  QilI scene{1};
  ObjRef cam;
  // Indexed by tracker row, so points[t] and tracks[g][t] describe the same tracker.
  std::vector<cv::Point3d> points;
  std::vector<std::vector<cv::Point2d>> tracks;  // per frame, per tracker, pixels

  Shot() {
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f < kFrames; ++f) {
      OldTransformKey key{};
      // Nine rotation terms, here the identity, then the camera position.
      key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, CameraX(f), 0, 0}};
      key.state = 2;
      scene.SetObjPose(cam, f, &key, kPathSolved);
      scene.SetObjFOV(cam, f, 1, kHfov);
    }
    const int first = scene.CreateTracker(cam.row);
    scene.SetEnable(first, 0, true);
    // Copies double the filled rows: 1, 2, 4 and so on up to 1024, then a last step of 976 reaches
    // exactly 2000. The source is row 0, so the tracker made above must be that row.
    for (int count = 1; count < kTrackers;) {
      const int k = count < kTrackers - count ? count : kTrackers - count;
      scene.CopyNodes(k, &scene, A_TRACKER, count, -1, A_TRACKER, 0, -1);
      count += k;
    }
    for (int i = 1; i < kTrackers; ++i) scene.SetInt(i, A_OBJ, cam.row, ObjF::Trackers, i);
    scene.SyncCache();

    // The fixed seed gives each run the same points and noise.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> spread(-1, 1), noise(-2, 2);
    const double f = 1 / std::tan(kHfov / 2), H = kWidth / kAspect;
    tracks.assign(kFrames, std::vector<cv::Point2d>(kTrackers));
    for (int t = 0; t < kTrackers; ++t) {
      // Depth falls between -4 and -10, so -z stays positive in the divisions below.
      const double z = -4 - 3 * (spread(rng) + 1);
      const Vector p{spread(rng) * 1.5, spread(rng) * 0.8, z};
      points.push_back({p.x, p.y, p.z});
      scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
      scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
      // The loop below writes kFrames consecutive records straight through rec, so the track is
      // first set at its last frame.
      const TrackerHist last{7, 0, 0, 0.5f};
      scene.Set(DT_TRACKERHIST, &last, sizeof last, A_TRACKER, t, TrkF::Track, kFrames - 1);
      auto* rec = static_cast<TrackerHist*>(
          scene.GetElemPtr(DT_TRACKERHIST, sizeof(TrackerHist), A_TRACKER, t, TrkF::Track, 0));
      for (int g = 0; g < kFrames; ++g) {
        // Image coordinates run from -1 to 1 across each axis with v pointing down, hence the
        // minus sign and the aspect factor. The noise, up to 2 pixels, is divided by half the
        // image size to match.
        const double cx = p.x - CameraX(g), u = f * cx / -z, v = -kAspect * f * p.y / -z;
        rec[g] = TrackerHist{7, static_cast<float>(u + noise(rng) / (kWidth / 2.0)),
                             static_cast<float>(v + noise(rng) / (H / 2.0)), 0.5f};
        // Read back from the stored floats, so both benchmarks measure against the same rounded
        // track; u = 0 maps to pixel 960.
        tracks[g][t] = cv::Point2d((rec[g].u + 1) * kWidth / 2.0, (rec[g].v + 1) * H / 2.0);
      }
    }
  }
  static double CameraX(int frame) { return 0.002 * frame; }
};

Shot& TheShot() {
  // Built on the first call, which both benchmarks make before their timed loops, and then shared.
  static Shot shot;
  return shot;
}

ParallelPool* PoolOf(int threads) {
  static ParallelPool pools[2];
  static bool started[2] = {false, false};
  // Slot 0 is for one thread and slot 1 for any other count. A slot keeps the size it was first
  // started with, so a third thread count would need its own slot.
  const int i = threads == 1 ? 0 : 1;
  if (!started[i]) {
    ParallelPool::Init(&pools[i], threads);
    started[i] = true;
  }
  return &pools[i];
}

void BM_ErrorCurve(benchmark::State& state) {
  Shot& shot = TheShot();
  ParallelPool* const saved = ThePool;
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  ErrorCurve curve(&shot.scene);
  for (auto _ : state) {
    // Build is called directly because SetData can answer a repeated range from its cache.
    curve.Build(shot.cam.row, 0, kFrames - 1, 0);
    benchmark::DoNotOptimize(curve.rmsError.data());
  }
  ThePool = saved;
  state.counters["projections/s"] =
      benchmark::Counter(double(kTrackers) * kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
// Wall time is used because pool threads do work that the calling thread's CPU time would miss.
BENCHMARK(BM_ErrorCurve)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same statistics with OpenCV: one projectPoints call per frame over
// every point, then the norm of each point's difference to its track.
void BM_OpenCvProjectPointsNorm(benchmark::State& state) {
  Shot& shot = TheShot();
  // One focal length in pixels, about 1757, serves both axes because pixels are square.
  const double fpx = kWidth / 2.0 / std::tan(kHfov / 2), H = kWidth / kAspect;
  const cv::Matx33d K(fpx, 0, kWidth / 2.0, 0, fpx, H / 2.0, 0, 0, 1);
  // Our camera axes are OpenCV's with y and z flipped.
  const cv::Matx33d R(1, 0, 0, 0, -1, 0, 0, 0, -1);
  cv::Vec3d rvec;
  cv::Rodrigues(R, rvec);
  std::vector<float> maxError(kFrames), rmsError(kFrames);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::parallel_for_(cv::Range(0, kFrames), [&](const cv::Range& r) {
      std::vector<cv::Point2d> img;
      for (int g = r.start; g < r.end; ++g) {
        // Translation is minus the rotated camera position: at frame 500 the camera is at x = 1
        // and tvec is (-1, 0, 0).
        const cv::Vec3d tvec = -(R * cv::Vec3d(Shot::CameraX(g), 0, 0));
        cv::projectPoints(shot.points, rvec, tvec, K, cv::noArray(), img);
        double big = 0, sum = 0;
        for (int t = 0; t < kTrackers; ++t) {
          const double e = cv::norm(img[t] - shot.tracks[g][t]);
          big = e > big ? e : big;
          sum += e * e;
        }
        maxError[g] = static_cast<float>(big);
        // Every tracker has a track on every frame, so the divisor is constant. Each frame writes
        // only its own element, so the ranges need no lock.
        rmsError[g] = static_cast<float>(std::sqrt(sum / kTrackers));
      }
    });
    benchmark::DoNotOptimize(rmsError.data());
  }
  // The thread count is global to OpenCV, so the earlier value is put back.
  cv::setNumThreads(saved);
  state.counters["projections/s"] =
      benchmark::Counter(double(kTrackers) * kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCvProjectPointsNorm)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
