// Automatic tracking of a synthetic 960 x 540 sequence with known motion
// (soft dots of several sizes over a noisy ramp, all moving 1.3 px right
// and 0.7 px up a frame), generated once: the blip search, linking and the
// peel, beside OpenCV's goodFeaturesToTrack with calcOpticalFlowPyrLK, a
// forward-backward check and re-detection on the same frames. Counters:
// frames per second of each stage, track count, mean track length in
// frames, the RMS distance in pixels of tracked positions from the true dot
// centres, time_vs_OpenCV, our run's time over the peer's on one thread
// measured right after, and on the 15-thread row vs_1_thread, how many
// times faster the whole run is there than on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <random>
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


// The peer pipeline: goodFeaturesToTrack (at most 200, 10 pixels apart) on
// the first frame, pyramidal Lucas-Kanade from frame to frame with a
// forward-backward check (a point that does not come back within a pixel
// ends its track), and new features wherever fewer than 150 are left.
struct CvTrack {
  std::vector<cv::Point2f> pts;
  int start;
};

const std::vector<cv::Mat>& GreyFrames() {
  static std::vector<cv::Mat> grey = [] {
    std::vector<cv::Mat> v;
    for (BlipImage* f : BenchFrames()) {
      cv::Mat m(kH, kW, CV_8UC1);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) m.at<uint8_t>(y, x) = static_cast<uint8_t>(f->Row(y)[x] >> 8);
      v.push_back(m);
    }
    return v;
  }();
  return grey;
}

std::vector<CvTrack> RunOpenCvPipeline() {
  const std::vector<cv::Mat>& grey = GreyFrames();
  std::vector<CvTrack> done, live;
  auto detect = [&](int f) {
    cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(255));
    for (const CvTrack& t : live) cv::circle(mask, t.pts.back(), 10, cv::Scalar(0), -1);
    std::vector<cv::Point2f> found;
    cv::goodFeaturesToTrack(grey[f], found, 200 - static_cast<int>(live.size()), 0.01, 10, mask);
    for (const cv::Point2f& p : found) live.push_back({{p}, f});
  };
  detect(0);
  for (int f = 1; f < kFrames; ++f) {
    std::vector<cv::Point2f> from, to, back;
    for (const CvTrack& t : live) from.push_back(t.pts.back());
    std::vector<uint8_t> ok, okBack;
    std::vector<float> err;
    if (!from.empty()) {
      cv::calcOpticalFlowPyrLK(grey[f - 1], grey[f], from, to, ok, err);
      cv::calcOpticalFlowPyrLK(grey[f], grey[f - 1], to, back, okBack, err);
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
    if (live.size() < 150) detect(f);
  }
  for (CvTrack& t : live) done.push_back(std::move(t));
  return done;
}

// The peer pipeline's seconds for the whole run on one thread, the least
// of three runs, measured right after one of ours so both see the same load.
double OpenCvSeconds() {
  cv::setNumThreads(1);
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    uint64_t t0 = MonotonicTicks();
    benchmark::DoNotOptimize(RunOpenCvPipeline());
    best = std::min(best, (MonotonicTicks() - t0) * SecondsPerTick());
  }
  return best;
}

struct RunSeconds {
  double blips = 0, linking = 0, peel = 0;
  double Total() const { return blips + linking + peel; }
};

// A SpotTask that notes when its last frame's blips were in, whole or in
// bands.
struct TimedSpots : SpotTask {
  using SpotTask::SpotTask;
  std::atomic<uint64_t> lastFound{0};
  void FindFrame(int f, int t) override {
    SpotTask::FindFrame(f, t);
    Found();
  }
  void EndFrame(int f, int t, bool complete) override {
    SpotTask::EndFrame(f, t, complete);
    Found();
  }
  void Found() {
    const uint64_t now = MonotonicTicks();
    uint64_t seen = lastFound.load();
    while (seen < now && !lastFound.compare_exchange_weak(seen, now)) {
    }
  }
};

// One automatic run from a scene without blips or trackers, on ThePool:
// the blip search and linking in one round (the blips' time ends when the
// last frame's blips are in, linking's when the links are stored), then
// the peel.
RunSeconds AutoTrackOnce(Fixture* fx, int threads) {
  fx->Reset();
  TimedSpots spots(&fx->scene, threads);
  uint64_t t0 = MonotonicTicks();
  FindAndLinkFrames(&fx->scene, 0, 0, kFrames - 1, &spots);
  uint64_t t2 = MonotonicTicks();
  const uint64_t t1 = std::clamp(spots.lastFound.load(), t0, t2);
  RunPeel(&fx->scene, fx->cam);
  uint64_t t3 = MonotonicTicks();
  return {(t1 - t0) * SecondsPerTick(), (t2 - t1) * SecondsPerTick(), (t3 - t2) * SecondsPerTick()};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_AutoTrack960(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  ThePool = PoolOf(threads);
  BenchFrames();
  static Fixture* fx = new Fixture;
  double blipSec = 0, linkSec = 0, peelSec = 0;
  std::vector<double> totals;
  for (auto _ : state) {
    const RunSeconds r = AutoTrackOnce(fx, threads);
    blipSec += r.blips;
    linkSec += r.linking;
    peelSec += r.peel;
    totals.push_back(r.Total());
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
  // Our whole run (blips, linking, peel) over the peer pipeline's, both on
  // one thread.
  if (threads == 1) state.counters["time_vs_OpenCV"] = (blipSec + linkSec + peelSec) / n / OpenCvSeconds();
  // Above one thread: how many times faster the whole run is than on one
  // thread, medians of the runs above and of five on one thread right after
  // (the setting-up between runs, serial, is left out of both).
  if (threads > 1) {
    ThePool = PoolOf(1);
    std::vector<double> one;
    for (int k = 0; k < 5; ++k) one.push_back(AutoTrackOnce(fx, 1).Total());
    state.counters["vs_1_thread"] = Median(one) / Median(totals);
  }
  ThePool = nullptr;
}
BENCHMARK(BM_AutoTrack960)->Arg(1)->Arg(15)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_OpenCVTrack960(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  GreyFrames();
  std::vector<CvTrack> done;
  for (auto _ : state) done = RunOpenCvPipeline();
  double err2 = 0, samples = 0, kept = 0;
  for (const CvTrack& t : done) {
    if (t.pts.size() < 10) continue;  // the peel's shortest track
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
BENCHMARK(BM_OpenCVTrack960)->Arg(1)->Arg(15)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
