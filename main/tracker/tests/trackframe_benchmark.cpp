// Tracking speed and accuracy: 400 Pattern Match trackers (21-pixel
// pattern, +-16-pixel search) tracked into frames of a textured picture
// moving by a known sub-pixel step, at hi-res factors 1, 4 and 8, with and
// without lighting invariance, on 1 and 15 threads; beside OpenCV's
// pyramidal Lucas-Kanade (window 21, 3 levels) on the same frames.
// The same trackers through the tracking step (TrackTrackers: candidates,
// contexts, the pool) at factor 1 on 1 and 15 threads.
// The same passes from the shot's own image files: the frames written once
// as 16-bit PNG files and read through the shot's images (reader, cache,
// fetcher), as the program tracks.
// Counters: track-frames/s (trackers times frames a second), the median
// error in pixels against the known motion, vs_LK, the track-frames a
// second against LK's on one thread measured right after the run, and on
// 15 threads vs_1_thread, the rate against the same passes on one thread
// measured right after.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <opencv2/video/tracking.hpp>
#include <unistd.h>
#include <vector>

#include "camview/camview.h"
#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/resampletab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "image/imgbuffer.h"
#include "scene/master.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/passframes.h"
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

// On a run with more than one thread, the counter "vs_1_thread": the run's
// track-frames a second over those of the same passes on the caller alone
// (pass(f) tracks frame f), timed for about a quarter of a second right
// after, so both see the same load.
void SetThreadScaling(benchmark::State& state, int threads, double trackFrames,
                      std::chrono::steady_clock::time_point t0, size_t trackers,
                      const std::function<void(int f)>& pass) {
  if (threads < 2) return;
  const auto t1 = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  int calls = 0, f = 1;
  double alone = 0;
  do {
    pass(f);
    ++calls;
    if (++f == kFrames) f = 1;
    alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  } while (alone < 0.25);
  const double oneRate = calls * static_cast<double>(trackers) / alone;
  state.counters["vs_1_thread"] = seconds > 0 && oneRate > 0 ? trackFrames / seconds / oneRate : 0;
}

// Our track-frames a second against LK's, as the counter "vs_LK".
void SetLkRatio(benchmark::State& state, double trackFrames, std::chrono::steady_clock::time_point t0) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["vs_LK"] = seconds > 0 ? trackFrames / seconds / LkRate() : 0;
}

// The shot's frames as 16-bit grey PNG files in a folder of this process,
// removed at exit; the first file's name.
const std::string& ShotFiles() {
  static struct Files {
    std::filesystem::path dir;
    std::string first;
    Files() {
      dir = std::filesystem::temp_directory_path() / ("qm-trackframe-" + std::to_string(getpid()));
      std::filesystem::create_directories(dir);
      Shot& shot = TheShot();
      for (int f = 0; f < kFrames; ++f) {
        cv::Mat m(kH, kW, CV_16UC1, shot.grey[f].data());
        char name[32];
        std::snprintf(name, sizeof name, "frame.%04d.png", f);
        cv::imwrite((dir / name).string(), m);
        if (f == 0) first = (dir / name).string();
      }
    }
    ~Files() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } files;
  return files.first;
}

// Opens shot 0 on the benchmark's files and reads every frame once, so the
// timed passes take them from the shot's frame cache as tracking does
// after its first pass; false unless they open at the shot's size.
bool OpenShotFiles(QilI* scene) {
  const Str name(ShotFiles().c_str());
  scene->SetString(name.Text(), A_SHOT, 0, ShotF::Name);
  ShotImages* shot = scene->GetShotImages(0);
  if (!shot) return false;
  shot->Open(name, Str(""));
  int w = 0, h = 0;
  shot->GetSize(&w, &h);
  for (int f = 0; f < kFrames; ++f)
    if (ImgBuffer* img = shot->GetFrame(f, 0)) img->Release();
  return w == kW && h == kH;
}

// Tracks the bench scene's grid into frames 1 .. kFrames - 1 over and over
// from `images`, or with a shot from the shot's frames through one pass
// store a pass, as the tracking step reads them; sets the counters.
void RunTrackFrames(benchmark::State& state, QilI& scene, const std::vector<int>& list, const TrackImages& images,
                    ParallelPool* pool, int threads, ShotImages* shot = nullptr) {
  std::vector<TrackFrameInfo> infos(threads);
  std::vector<double> err;
  int f = 1, frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    PassFrames pass(f);
    TrackPass(&scene, threads > 1 ? pool : nullptr, list, f, shot ? pass.ImagesOf(shot) : images, &infos);
    ++frames;
    if (++f == kFrames) f = 1;  // the run starts again from the key
  }
  SetThreadScaling(state, threads, static_cast<double>(frames) * list.size(), t0, list.size(), [&](int g) {
    PassFrames pass(g);
    TrackPass(&scene, nullptr, list, g, shot ? pass.ImagesOf(shot) : images, &infos);
  });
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
}

// withShotImages: scenes made after it get their shots' images (the
// in-memory rows run without them, as they always have).
void SetUpTracking(bool withShotImages) {
  if (!TheWFPrefs) WFPStore::Create();
  InstallShotImages(withShotImages ? kShotImagesOfShots : ShotImagesHook{});
  DetectProcessorFeatures();
  BuildLanczos2Tables();
  TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16,
                        Lanczos2TableF,  Lanczos3TableF,  MitchellTableF};
}

void BM_TrackFrame(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0)), li = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  SetUpTracking(false);
  ParallelPool* pool = ProcessPool(threads);
  ParallelPool* saved = ThePool;
  ThePool = pool;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, li);
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  RunTrackFrames(state, scene, list, TheShot().Images(), pool, threads);
  scene.mondoDepth--;
  ThePool = saved;
}
BENCHMARK(BM_TrackFrame)
    ->ArgsProduct({{1, 4, 8}, {0, 1}, {1, 15}})
    ->ArgNames({"factor", "li", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The same from the shot's files, read into the shot's frame cache first;
// store 1 reads each pass's frame through a pass store as the tracking
// step does, store 0 fetches every region from the shot.
void BM_TrackFrameFromFiles(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0)), li = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2)), store = static_cast<int>(state.range(3));
  SetUpTracking(true);
  ParallelPool* pool = ProcessPool(threads);
  ParallelPool* saved = ThePool;
  ThePool = pool;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, li);
  if (!OpenShotFiles(&scene)) {
    state.SkipWithError("the shot's files did not open at the shot's size");
  } else {
    const std::vector<int> list = AddTrackerGrid(&scene, cam);
    ShotImages* shot = scene.GetShotImages(0);
    RunTrackFrames(state, scene, list, ShotTrackImages(shot), pool, threads, store ? shot : nullptr);
  }
  scene.CloseAllShots();
  scene.mondoDepth--;
  ThePool = saved;
}
BENCHMARK(BM_TrackFrameFromFiles)
    ->ArgNames({"factor", "li", "threads", "store"})
    ->ArgsProduct({{1}, {0, 1}, {1, 15}, {0, 1}})
    ->ArgsProduct({{4}, {0}, {1, 15}, {0, 1}})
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

// TrackTrackers over the grid, from the benchmark's frames in memory or
// (fromFiles) from the shot's files through the shot's images.
void RunTrackTrackers(benchmark::State& state, bool fromFiles) {
  const int factor = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  SetUpTracking(fromFiles);
  ParallelPool* saved = ThePool;
  ThePool = threads > 1 ? ProcessPool(threads) : nullptr;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, 0);
  if (fromFiles && !OpenShotFiles(&scene)) {
    state.SkipWithError("the shot's files did not open at the shot's size");
    scene.CloseAllShots();
    scene.mondoDepth--;
    ThePool = saved;
    return;
  }
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  scene.RebuildObjectTrackerLists();
  CamView shown(&scene, nullptr, 0);
  TrackImages images = TheShot().Images();
  if (!fromFiles) {
    gStepImages = &images;
    TheTrackOneFrame = TrackWithBenchFrames;
  }
  int f = 1, frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TrackTrackers(&scene, 2, f, nullptr);
    ++frames;
    if (++f == kFrames) f = 1;
  }
  SetThreadScaling(state, threads, static_cast<double>(frames) * list.size(), t0, list.size(), [&](int g) {
    ParallelPool* many = ThePool;
    ThePool = nullptr;
    TrackTrackers(&scene, 2, g, nullptr);
    ThePool = many;
  });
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
  scene.CloseAllShots();
  scene.mondoDepth--;
  ThePool = saved;
}

void BM_TrackTrackers(benchmark::State& state) { RunTrackTrackers(state, false); }
BENCHMARK(BM_TrackTrackers)
    ->ArgsProduct({{1, 4}, {1, 15}})
    ->ArgNames({"factor", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The program's path from the shot's files: the step's own images.
void BM_TrackTrackersFromFiles(benchmark::State& state) { RunTrackTrackers(state, true); }
BENCHMARK(BM_TrackTrackersFromFiles)
    ->ArgsProduct({{1, 4}, {1, 15}})
    ->ArgNames({"factor", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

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
