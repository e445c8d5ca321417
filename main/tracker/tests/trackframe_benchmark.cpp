// Tracking speed and accuracy: 400 Pattern Match trackers (21-pixel
// pattern, +-16-pixel search) tracked into frames of a textured picture
// moving by a known sub-pixel step, at hi-res factors 1, 4 and 8, with and
// without lighting invariance, on 1 and 15 threads; beside OpenCV's
// pyramidal Lucas-Kanade (window 21, 3 levels) on the same frames.
// The same trackers through the tracking step (TrackTrackers: candidates,
// contexts, the pool) at factor 1 on 1 and 15 threads.
// Counters: track-frames/s (trackers times frames a second), the median
// error in pixels against the known motion and vs_LK, the track-frames a
// second against LK's on one thread measured right after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "camview/camview.h"
#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/resampletab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "tracker/finestage.h"
#include "tracker/tests/benchframes.h"
#include "tracker/tests/benchshot.h"
#include "tracker/tests/trackpass.h"
#include "tracker/tracktrackers.h"

namespace {

using namespace benchshot;

Shot& TheShot() {
  static Shot shot = [] {
    Shot s;
    BenchTruth truth{"trackframe", "uniform", kW, kH, kFrames, {kStep[0], kStep[1]}, 21, 16, {}};
    for (int i = 0; i < kGrid * kGrid; ++i) truth.points.push_back({KeyX(i), KeyY(i)});
    WriteBenchFrames(truth, [&s](int f, int y) { return &s.grey[f][static_cast<size_t>(y) * kW]; });
    return s;
  }();
  return shot;
}
// OpenCV's pyramidal Lucas-Kanade over the shot's frames, one frame a step:
// the peer every tracking figure is set beside, on one thread (OpenCV
// would otherwise spread the points over every core it finds free, and the
// figures are per core).
struct LkRun {
  std::vector<cv::Mat> frames;
  std::vector<cv::Point2f> start, prev, next;
  std::vector<uint8_t> status;
  std::vector<float> error;
  std::vector<double> lastErrors;  // of the last run through the shot
  int f = 1;

  LkRun() {
    cv::setNumThreads(1);
    Shot& shot = TheShot();
    for (int k = 0; k < kFrames; ++k) {
      cv::Mat m(kH, kW, CV_8UC1);
      for (int i = 0; i < kW * kH; ++i) m.data[i] = static_cast<uint8_t>(shot.grey[k][i] >> 8);
      frames.push_back(m);
    }
    for (int i = 0; i < kGrid * kGrid; ++i) start.emplace_back(KeyX(i), KeyY(i));
    Restart();
  }
  void Restart() {
    prev = start;
    f = 1;
  }
  void Step() {
    cv::calcOpticalFlowPyrLK(frames[f - 1], frames[f], prev, next, status, error, cv::Size(21, 21), 2);
    prev = next;
    if (++f < kFrames) return;
    lastErrors.clear();
    for (size_t i = 0; i < prev.size(); ++i)
      lastErrors.push_back(std::hypot(prev[i].x - KeyX(i) - (kFrames - 1) * kStep[0],
                                      prev[i].y - KeyY(i) - (kFrames - 1) * kStep[1]));
    Restart();
  }
};
LkRun& TheLkRun() {
  static LkRun run;
  return run;
}

// LK's track-frames a second over about a quarter of a second, measured
// right after a tracker benchmark so both see the same load.
double LkRate() {
  LkRun& lk = TheLkRun();
  lk.Restart();
  const auto t0 = std::chrono::steady_clock::now();
  int calls = 0;
  double seconds = 0;
  do {
    lk.Step();
    ++calls;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (seconds < 0.25);
  return calls * static_cast<double>(lk.start.size()) / seconds;
}

// Our track-frames a second against LK's, as the counter "vs_LK".
void SetLkRatio(benchmark::State& state, double trackFrames, std::chrono::steady_clock::time_point t0) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["vs_LK"] = seconds > 0 ? trackFrames / seconds / LkRate() : 0;
}

void BM_TrackFrame(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0)), li = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  if (!TheWFPrefs) WFPStore::Create();
  DetectProcessorFeatures();
  BuildLanczos2Tables();
  TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16,
                        Lanczos2TableF,  Lanczos3TableF,  MitchellTableF};
  ParallelPool* pool = ProcessPool(threads);
  ParallelPool* saved = ThePool;
  ThePool = pool;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, li);
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  TrackImages images = TheShot().Images();
  std::vector<TrackFrameInfo> infos(threads);
  std::vector<double> err;
  int f = 1, frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TrackPass(&scene, threads > 1 ? pool : nullptr, list, f, images, &infos);
    ++frames;
    if (++f == kFrames) f = 1;  // the run starts again from the key
  }
  SetLkRatio(state, static_cast<double>(frames) * list.size(), t0);
  // The errors of the last frame tracked.
  int last = f == 1 ? kFrames - 1 : f - 1;
  for (size_t i = 0; frames > 0 && i < list.size(); ++i) {
    double u, v;
    scene.GetPos2D(list[i], last, &u, &v, nullptr, true);
    err.push_back(std::hypot(Pixel(u, kW) - KeyX(i) - last * kStep[0],
                             Pixel(v, kH) - KeyY(i) - last * kStep[1]));
  }
  std::sort(err.begin(), err.end());
  state.counters["track-frames/s"] =
      benchmark::Counter(static_cast<double>(frames) * list.size(), benchmark::Counter::kIsRate);
  state.counters["median_err_px"] = err.empty() ? -1 : err[err.size() / 2];
  for (TrackFrameInfo& info : infos) ReleaseTrackFrameInfo(&info);
  scene.mondoDepth--;
  ThePool = saved;
}
BENCHMARK(BM_TrackFrame)
    ->ArgsProduct({{1, 4, 8}, {0, 1}, {1, 15}})
    ->ArgNames({"factor", "li", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The step's per-tracker call with the benchmark's frames in place of the
// shot's images (whose size the per-thread context would otherwise take).
TrackImages* gStepImages = nullptr;
int TrackWithBenchFrames(QilI* s, int t, int f, const TrackFrameArgs& given) {
  TrackFrameArgs a = given;
  a.images = gStepImages;
  if (a.info) {
    a.info->width = kW;
    a.info->height = kH;
  }
  return TrackFrame(s, t, f, a);
}

void BM_TrackTrackers(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  if (!TheWFPrefs) WFPStore::Create();
  DetectProcessorFeatures();
  ParallelPool* saved = ThePool;
  ThePool = threads > 1 ? ProcessPool(threads) : nullptr;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, 1, 0);
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  scene.RebuildObjectTrackerLists();
  CamView shown(&scene, nullptr, 0);
  TrackImages images = TheShot().Images();
  gStepImages = &images;
  TheTrackOneFrame = TrackWithBenchFrames;
  int f = 1, frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TrackTrackers(&scene, 2, f, nullptr);
    ++frames;
    if (++f == kFrames) f = 1;
  }
  SetLkRatio(state, static_cast<double>(frames) * list.size(), t0);
  std::vector<double> err;
  int last = f == 1 ? kFrames - 1 : f - 1;
  for (size_t i = 0; frames > 0 && i < list.size(); ++i) {
    double u, v;
    scene.GetPos2D(list[i], last, &u, &v, nullptr, true);
    err.push_back(std::hypot(Pixel(u, kW) - KeyX(i) - last * kStep[0], Pixel(v, kH) - KeyY(i) - last * kStep[1]));
  }
  std::sort(err.begin(), err.end());
  state.counters["track-frames/s"] =
      benchmark::Counter(static_cast<double>(frames) * list.size(), benchmark::Counter::kIsRate);
  state.counters["median_err_px"] = err.empty() ? -1 : err[err.size() / 2];
  TheTrackOneFrame = TrackFrame;
  gStepImages = nullptr;
  scene.mondoDepth--;
  ThePool = saved;
}
BENCHMARK(BM_TrackTrackers)->ArgName("threads")->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_OpenCvPyrLK(benchmark::State& state) {
  LkRun& lk = TheLkRun();
  lk.Restart();
  int calls = 0;
  for (auto _ : state) {
    lk.Step();
    ++calls;
  }
  std::vector<double>& err = lk.lastErrors;
  std::sort(err.begin(), err.end());
  state.counters["track-frames/s"] =
      benchmark::Counter(static_cast<double>(calls) * lk.start.size(), benchmark::Counter::kIsRate);
  state.counters["median_err_px"] = err.empty() ? -1 : err[err.size() / 2];
}
BENCHMARK(BM_OpenCvPyrLK)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
