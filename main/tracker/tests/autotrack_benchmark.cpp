// The automatic run as a user starts it, beside OpenCV on the same files.
// The sequence (960 x 540, 30 frames of soft dots of several sizes over a
// noisy ramp, all moving 1.3 px right and 0.7 px up a frame) is written
// once as 8-bit RGB PNG files with a copy of the shipped motion
// configurations; the shot is opened on the files with the configuration
// "Normal" and the object's default limits, and each run reads the files
// afresh (a new fetcher, an empty frame cache): the blip search with the
// areal motion maps and linking in one round, then the peel. The peer reads
// the same files with cv::imread and runs goodFeaturesToTrack with
// calcOpticalFlowPyrLK, a forward-backward check and re-detection.
// Counters: frames per second of each stage, track count, mean track length
// in frames, the RMS distance in pixels of tracked positions from the true
// dot centres; time_vs_OpenCV, our run's time over the peer's, both on one
// thread and one core (our frame readers too), each repetition's ratio of
// runs made in turn (also printed per repetition); on the 15-thread row
// vs_1_thread, how many times faster the whole run is there than on one
// thread and core, measured in turn with it. The rows without the maps
// show what frame reading alone allows.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/linkage.h"
#include "tracker/megapeel.h"
#include "tracker/peelchoose.h"
#include "tracker/tests/autoshot.h"
#include "tracker/tests/benchframes.h"
#include "tracker/tests/shotfiles.h"

namespace {

using namespace autoshot;

// The frames, written once for the peers' runs.
const std::vector<BlipImage*>& BenchFrames() {
  static const bool written = [] {
    const std::vector<BlipImage*>& v = Frames();
    BenchTruth truth{"autotrack", "points", kW, kH, kFrames, {kDx, kDy}, 21, 16, {}};
    for (const Dot& d : Dots()) truth.points.push_back({d.x, d.y});
    WriteBenchFrames(truth, [&v](int f, int y) { return v[f]->Row(y); });
    return true;
  }();
  (void)written;
  return Frames();
}

// Squared pixel distance from (x, y) at frame f to the nearest true centre.
double TruthError2(int f, double x, double y) {
  double best = 1e30;
  for (const Dot& d : Dots()) {
    const double dx = d.x + kDx * f - x, dy = d.y + kDy * f - y;
    best = std::min(best, dx * dx + dy * dy);
  }
  return best;
}

// The peer pipeline: each frame read from its file and made grey;
// goodFeaturesToTrack (at most 200, 10 pixels apart) on the first frame,
// pyramidal Lucas-Kanade from frame to frame with a forward-backward check
// (a point that does not come back within a pixel ends its track), and new
// features wherever fewer than 150 are left.
struct CvTrack {
  std::vector<cv::Point2f> pts;
  int start;
};

cv::Mat ReadGrey(int f) {
  cv::Mat grey;
  cv::cvtColor(cv::imread(TheShotFolder().files[f], cv::IMREAD_COLOR), grey, cv::COLOR_BGR2GRAY);
  return grey;
}

std::vector<CvTrack> RunOpenCvPipeline() {
  std::vector<CvTrack> done, live;
  cv::Mat previous = ReadGrey(0), grey;
  auto detect = [&](const cv::Mat& frame, int f) {
    cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(255));
    for (const CvTrack& t : live) cv::circle(mask, t.pts.back(), 10, cv::Scalar(0), -1);
    std::vector<cv::Point2f> found;
    cv::goodFeaturesToTrack(frame, found, 200 - static_cast<int>(live.size()), 0.01, 10, mask);
    for (const cv::Point2f& p : found) live.push_back({{p}, f});
  };
  detect(previous, 0);
  for (int f = 1; f < kFrames; ++f, cv::swap(previous, grey)) {
    grey = ReadGrey(f);
    std::vector<cv::Point2f> from, to, back;
    for (const CvTrack& t : live) from.push_back(t.pts.back());
    std::vector<uint8_t> ok, okBack;
    std::vector<float> err;
    if (!from.empty()) {
      cv::calcOpticalFlowPyrLK(previous, grey, from, to, ok, err);
      cv::calcOpticalFlowPyrLK(grey, previous, to, back, okBack, err);
    }
    std::vector<CvTrack> next;
    for (size_t i = 0; i < live.size(); ++i) {
      const bool inside = i < ok.size() && ok[i] && to[i].x >= 0 && to[i].y >= 0 && to[i].x < kW && to[i].y < kH;
      const bool returns = i < okBack.size() && okBack[i] && std::hypot(back[i].x - from[i].x, back[i].y - from[i].y) <= 1;
      if (inside && returns) {
        live[i].pts.push_back(to[i]);
        next.push_back(std::move(live[i]));
      } else {
        done.push_back(std::move(live[i]));
      }
    }
    live = std::move(next);
    if (live.size() < 150) detect(grey, f);
  }
  for (CvTrack& t : live) done.push_back(std::move(t));
  return done;
}

// While it lives, the calling thread and every thread it starts run on the
// core it is on: a one-thread run's frame readers (the fetcher's workers,
// started when the shot opens) share that core, as under taskset.
class OneCore {
public:
  OneCore() {
    saved = sched_getaffinity(0, sizeof was, &was) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, sched_getcpu()), &one);
    if (saved) sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() {
    if (saved) sched_setaffinity(0, sizeof was, &was);
  }

private:
  cpu_set_t was;
  bool saved;
};

// The peer pipeline's seconds for one run on one thread and core.
double OpenCvSeconds() {
  OneCore core;
  cv::setNumThreads(1);
  const uint64_t t0 = MonotonicTicks();
  benchmark::DoNotOptimize(RunOpenCvPipeline());
  return (MonotonicTicks() - t0) * SecondsPerTick();
}

struct RunSeconds {
  double blips = 0, linking = 0, peel = 0;
  double Total() const { return blips + linking + peel; }
};

// One automatic run as the program's automatic-tracking command makes it:
// the blip search and linking in one round (the blips' time ends when the
// search has ended, linking's when the links are stored), then the peel;
// on one thread, all on one core. Opening the shot anew is left out.
RunSeconds AutoTrackOnce(FileScene* fx, int threads, bool maps, bool* opened) {
  std::optional<OneCore> core;
  if (threads == 1) core.emplace();
  *opened = fx->Reset(threads, maps) && *opened;
  const uint64_t t0 = MonotonicTicks();
  std::atomic<uint64_t> t1{0};
  FindAndLinkBlips(&fx->scene, 0, 0, kFrames - 1, [&t1] { t1 = MonotonicTicks(); });
  const uint64_t t2 = MonotonicTicks();
  const uint64_t searched = std::clamp(t1.load(), t0, t2);
  RunPeel(&fx->scene, fx->cam);
  const uint64_t t3 = MonotonicTicks();
  return {(searched - t0) * SecondsPerTick(), (t2 - searched) * SecondsPerTick(), (t3 - t2) * SecondsPerTick()};
}

// Each iteration one run of ours on the row's threads, then the peer's on
// one thread (one row) or ours on one thread (the 15-thread row), so both
// sides of a ratio see the same load. The iteration time is our run's.
void BM_AutoTrackFromFiles(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool maps = state.range(1) != 0;
  BenchFrames();
  static FileScene* fx = new FileScene;
  double blipSec = 0, linkSec = 0, peelSec = 0, ours = 0, other = 0;
  bool opened = true;
  for (auto _ : state) {
    const RunSeconds r = AutoTrackOnce(fx, threads, maps, &opened);
    blipSec += r.blips;
    linkSec += r.linking;
    peelSec += r.peel;
    ours += r.Total();
    state.SetIterationTime(r.Total());
    other += threads == 1 ? OpenCvSeconds() : AutoTrackOnce(fx, 1, maps, &opened).Total();
  }
  ThePool = nullptr;
  if (!opened) {
    state.SkipWithError("the shot's files did not open at the sequence's size");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  double err2 = 0, samples = 0;
  const int trackers = fx->scene.TrackerCount();
  for (int t = 0; t < trackers; ++t)
    for (int f = 0; f < kFrames; ++f) {
      double u, v;
      if (!(fx->scene.GetPos2D(t, f, &u, &v) & 4)) continue;
      err2 += TruthError2(f, (u + 1) * kW / 2 - 0.5, (v + 1) * kH / 2 - 0.5);
      samples += 1;
    }
  state.counters["blip_fps"] = kFrames * n / blipSec;
  state.counters["link_fps"] = kFrames * n / linkSec;
  state.counters["peel_fps"] = kFrames * n / peelSec;
  state.counters["tracks"] = trackers;
  state.counters["mean_len"] = trackers ? samples / trackers : 0;
  state.counters["rms_px"] = samples ? std::sqrt(err2 / samples) : 0;
  const char* name = threads == 1 ? "time_vs_OpenCV" : "vs_1_thread";
  const double ratio = threads == 1 ? ours / other : other / ours;
  state.counters[name] = ratio;
  std::fprintf(stderr, "auto-track from files, %d thread%s%s: %s %.3f (ours %.1f ms a run)\n", threads,
               threads == 1 ? "" : "s", maps ? "" : ", no maps", name, ratio, 1e3 * ours / n);
}
// maps 1: the shipped configuration; 0: the same without the motion maps.
BENCHMARK(BM_AutoTrackFromFiles)
    ->ArgNames({"threads", "maps"})
    ->ArgsProduct({{1, 15}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

// The peer alone on one thread and core, from the files: its tracks of at
// least a new object's shortest length (12 frames), their mean length and
// RMS error, to set beside ours.
void BM_OpenCVTrackFromFiles(benchmark::State& state) {
  BenchFrames();
  TheShotFolder();
  OneCore core;
  cv::setNumThreads(1);
  std::vector<CvTrack> done;
  for (auto _ : state) done = RunOpenCvPipeline();
  double err2 = 0, samples = 0, kept = 0;
  for (const CvTrack& t : done) {
    if (t.pts.size() < 12) continue;
    kept += 1;
    for (size_t k = 0; k < t.pts.size(); ++k) {
      err2 += TruthError2(t.start + static_cast<int>(k), t.pts[k].x, t.pts[k].y);
      samples += 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["tracks"] = kept;
  state.counters["mean_len"] = kept ? samples / kept : 0;
  state.counters["rms_px"] = samples ? std::sqrt(err2 / samples) : 0;
}
BENCHMARK(BM_OpenCVTrackFromFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peel's choosing loop alone, on one thread, from the context the run's
// peel hands it: blips, linking and the trail scan done once beforehand.
void BM_PeelChoose960(benchmark::State& state) {
  ThePool = PoolOf(15);
  BenchFrames();
  static Fixture* fx = new Fixture;
  fx->Reset();
  SpotTask spots(&fx->scene, 15);
  ParallelPool::Run(ThePool, &spots, 0, kFrames, 1);
  LinkBlipsForShot(&fx->scene, 0, 0, kFrames - 1);
  PeelContext found;
  found.scene = &fx->scene;
  found.Init(fx->cam);
  found.CountExistingCoverage();
  found.FindTrails();
  ThePool = PoolOf(1);
  PeelContext c;
  for (auto _ : state) {
    state.PauseTiming();
    c = found;
    state.ResumeTiming();
    ChooseTrails(&c);
  }
  state.counters["candidates"] = static_cast<double>(found.candidates.size());
  state.counters["chosen"] = static_cast<double>(c.chosen.size());
  ThePool = nullptr;
}
BENCHMARK(BM_PeelChoose960)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
