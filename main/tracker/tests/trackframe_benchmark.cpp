// Tracking speed and accuracy: 400 Pattern Match trackers (21-pixel
// pattern, +-16-pixel search) tracked into frames of a textured picture
// moving by a known sub-pixel step, at hi-res factors 1, 4 and 8, with and
// without lighting invariance, on 1 and 15 threads; beside OpenCV's
// pyramidal Lucas-Kanade (window 21, 3 levels) on the same frames.
// The same trackers through the tracking step (TrackTrackers: candidates,
// contexts, the pool) at factor 1 on 1 and 15 threads.
// Counters: track-frames/s (trackers times frames a second) and the median
// error in pixels against the known motion.
#include <benchmark/benchmark.h>

#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/cpufeatures.h"
#include "core/globals.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/resampletab.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "tracker/finestage.h"
#include "tracker/tests/benchframes.h"
#include "tracker/tests/trackpass.h"
#include "tracker/tracktrackers.h"
#include "camview/camview.h"

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 8, kGrid = 20;
constexpr double kStep[2] = {0.61, -0.37};

// Frames of soft blobs, precomputed; frame f shows the picture moved by f
// steps.
struct Shot {
  std::vector<std::vector<uint16_t>> grey;  // per frame, kW x kH
  Shot() {
    grey.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) {
      std::vector<double> acc(static_cast<size_t>(kW) * kH, 60);
      uint32_t seed = 12345;
      auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
      };
      for (int b = 0; b < 6000; ++b) {
        double cx = rnd() * (kW + 40) - 20 + f * kStep[0], cy = rnd() * (kH + 40) - 20 + f * kStep[1];
        double s = 2 + 4 * rnd(), a = (rnd() - 0.4) * 160;
        int r = static_cast<int>(3 * s) + 1;
        for (int y = std::max(0, int(cy) - r); y < std::min(kH, int(cy) + r + 1); ++y)
          for (int x = std::max(0, int(cx) - r); x < std::min(kW, int(cx) + r + 1); ++x)
            acc[static_cast<size_t>(y) * kW + x] +=
                a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
      }
      grey[f].resize(acc.size());
      for (size_t i = 0; i < acc.size(); ++i)
        grey[f][i] = static_cast<uint16_t>(std::lround(std::clamp(acc[i], 0.0, 255.0) * 257));
    }
  }
  TrackImages Images() {
    TrackImages t;
    t.source = {this, Fetch, Size};
    return t;
  }
  static ImageRegion16* Fetch(void* context, int frame, const RECT* rect) {
    auto* s = static_cast<Shot*>(context);
    const std::vector<uint16_t>& g = s->grey[frame % kFrames];
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    ImageRegion16* r = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    r->fullWidth = kW;
    r->fullHeight = kH;
    for (int y = rect->top; y < rect->bottom; ++y) {
      uint16_t* p = r->At(rect->left, y);
      const uint16_t* q = &g[static_cast<size_t>(y) * kW + rect->left];
      for (int x = 0; x < w; ++x, p += 4) p[0] = p[1] = p[2] = q[x], p[3] = 65535;
    }
    return r;
  }
  static void Size(void*, int* w, int* h) {
    *w = kW;
    *h = kH;
  }
};

double KeyX(int i) { return 80 + (kW - 160) * (i % kGrid) / (kGrid - 1.0); }
double KeyY(int i) { return 80 + (kH - 160) * (i / kGrid) / (kGrid - 1.0); }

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
double Norm(double p, int size) { return 2 * (p + 0.5) / size - 1; }
double Pixel(double n, int size) { return size * (1 + n) / 2 - 0.5; }

// The grid of pattern trackers, each keyed at frame 0 on its grid point.
std::vector<int> AddTrackerGrid(QilI* scene, ObjRef cam) {
  std::vector<int> list;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    int t = scene->CreateTracker(cam.row);
    scene->SyncCache();
    scene->SetType(t, kKindPattern);
    scene->SetEnable(t, 0, true);
    scene->SetSizeWHKey(t, 0, 20.0 / kW, 20.0 / kH);
    scene->SetSearchSize(t, 0, 32.0 / kW, 32.0 / kH);
    scene->SetKey(t, 0, Norm(KeyX(i), kW), Norm(KeyY(i), kH), true);
    scene->SetPos2D(t, 0, 15, Norm(KeyX(i), kW), Norm(KeyY(i), kH), true, 0);
    list.push_back(t);
  }
  return list;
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
  ObjRef cam = NewScene(&scene);
  scene.mondoDepth++;
  scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
  scene.SetInt(0, A_SHOT, 0, ShotF::HandHeld);
  scene.SetInt(factor, A_SHOT, 0, ShotF::HiRezFactor);
  scene.SetInt(li ? 1 : 0, A_SHOT, 0, ShotF::TrackerFilterType);
  scene.SetInt(li, A_SHOT, 0, ShotF::LiTracking);
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  TrackImages images = TheShot().Images();
  std::vector<TrackFrameInfo> infos(threads);
  std::vector<double> err;
  int f = 1, frames = 0;
  for (auto _ : state) {
    TrackPass(&scene, threads > 1 ? pool : nullptr, list, f, images, &infos);
    ++frames;
    if (++f == kFrames) f = 1;  // the run starts again from the key
  }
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
  ObjRef cam = NewScene(&scene);
  scene.mondoDepth++;
  scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
  scene.SetInt(0, A_SHOT, 0, ShotF::HandHeld);
  scene.SetInt(1, A_SHOT, 0, ShotF::HiRezFactor);
  scene.SetInt(0, A_SHOT, 0, ShotF::LiTracking);
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  scene.RebuildObjectTrackerLists();
  CamView shown(&scene, nullptr, 0);
  TrackImages images = TheShot().Images();
  gStepImages = &images;
  TheTrackOneFrame = TrackWithBenchFrames;
  int f = 1, frames = 0;
  for (auto _ : state) {
    TrackTrackers(&scene, 2, f, nullptr);
    ++frames;
    if (++f == kFrames) f = 1;
  }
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
  Shot& shot = TheShot();
  std::vector<cv::Mat> frames;
  for (int f = 0; f < kFrames; ++f) {
    cv::Mat m(kH, kW, CV_8UC1);
    for (int i = 0; i < kW * kH; ++i) m.data[i] = static_cast<uint8_t>(shot.grey[f][i] >> 8);
    frames.push_back(m);
  }
  std::vector<cv::Point2f> start;
  for (int i = 0; i < kGrid * kGrid; ++i) start.emplace_back(KeyX(i), KeyY(i));
  std::vector<cv::Point2f> prev = start, next;
  std::vector<uint8_t> status;
  std::vector<float> error;
  std::vector<double> err;
  int f = 1, calls = 0;
  for (auto _ : state) {
    cv::calcOpticalFlowPyrLK(frames[f - 1], frames[f], prev, next, status, error, cv::Size(21, 21), 2);
    ++calls;
    prev = next;
    if (++f == kFrames) {
      err.clear();
      for (size_t i = 0; i < prev.size(); ++i)
        err.push_back(std::hypot(prev[i].x - KeyX(i) - (kFrames - 1) * kStep[0],
                                 prev[i].y - KeyY(i) - (kFrames - 1) * kStep[1]));
      prev = start;
      f = 1;
    }
  }
  std::sort(err.begin(), err.end());
  state.counters["track-frames/s"] =
      benchmark::Counter(static_cast<double>(calls) * start.size(), benchmark::Counter::kIsRate);
  state.counters["median_err_px"] = err.empty() ? -1 : err[err.size() / 2];
}
BENCHMARK(BM_OpenCvPyrLK)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
