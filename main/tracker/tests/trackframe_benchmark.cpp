// Tracking speed and accuracy: 400 Pattern Match trackers (21-pixel
// pattern, +-16-pixel search) tracked into frames of a textured picture
// moving by a known sub-pixel step (seq 0), rolling and zooming (seq 1) or
// moving along a gain ramp with noise and blurred frames (seq 2), at hi-res
// factors 1, 4 and 8, with and without lighting invariance, on 1 and 15
// threads; beside OpenCV's pyramidal Lucas-Kanade (window 21, 3 levels) on
// the same frames. The same trackers through the tracking step
// (TrackTrackers: candidates, contexts, the pool) at factors 1 and 4 on 1
// and 15 threads.
// The same passes from the shot's own image files: the frames written once
// as 16-bit PNG files and read through the shot's images (reader, cache,
// fetcher), as the program tracks: from its cache, or (cold) read from the
// files during the run as on a first pass, LK then reading the same files.
// A first pass over a long 1080p shot from PNG files and from an MP4, with
// the shot's cache large enough to hold it and too small (TrackLongShotCold).
// Counters, each repetition its own: track-frames/s (trackers times frames
// a second), the median error in pixels of the valid positions against the
// known motion and the share lost, both at the last frame tracked, vs_LK,
// the track-frames a second against LK's on one thread measured right
// after the run, and on 15 threads vs_1_thread, the rate against the same
// passes on one thread measured right after.
// Accuracy over whole passes of natural-looking shots and photographs of
// edges and repeated texture that roll, zoom and pan, clean or with grain
// and blurred frames (TrackAccuracy, naturalshot.h): the valid samples far
// off their feature and the good frames lost, beside LK's plain and with a
// forward-backward check that ends a track or resumes it from where it was
// last held, and the track-frames per CPU-second beside LK's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <opencv2/video/tracking.hpp>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "camview/camview.h"
#include "platform/kernel.h"
#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/resampletab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "scene/master.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/passframes.h"
#include "tracker/tests/benchframes.h"
#include "tracker/tests/benchshot.h"
#include "tracker/tests/naturalshot.h"
#include "tracker/tests/trackpass.h"
#include "tracker/tracktrackers.h"

namespace {

using namespace benchshot;

// The sequences' shots, each made when first asked for; the translation's
// frames are written out for outside trackers.
Shot& TheShot(Sequence seq = kTranslate) {
  static Shot* shots[3] = {};
  if (!shots[seq]) {
    shots[seq] = new Shot(seq);
    if (seq == kTranslate) {
      Shot& s = *shots[seq];
      BenchTruth truth{"trackframe", "uniform", kW, kH, kFrames, {kStep[0], kStep[1]}, 21, 16, {}};
      for (int i = 0; i < kGrid * kGrid; ++i) truth.points.push_back({KeyX(i), KeyY(i)});
      WriteBenchFrames(truth, [&s](int f, int y) { return &s.grey[f][static_cast<size_t>(y) * kW]; });
    }
  }
  return *shots[seq];
}

// Tracker i's error in pixels at frame f of the sequence, position (u, v).
double ErrorAt(Sequence seq, int i, int f, double u, double v) {
  double x, y;
  PlaceOf(seq, f, KeyX(i), KeyY(i), &x, &y);
  return std::hypot(Pixel(u, kW) - x, Pixel(v, kH) - y);
}

// Over the trackers' records at frame f: the median error of the valid
// positions as "median_err_px" and the share of positions lost as "lost".
void SetAccuracy(benchmark::State& state, QilI& scene, const std::vector<int>& list, Sequence seq,
                 int f) {
  std::vector<double> err;
  for (size_t i = 0; i < list.size(); ++i) {
    double u, v;
    if (scene.GetPos2D(list[i], f, &u, &v, nullptr, true) & kTrkValid)
      err.push_back(ErrorAt(seq, static_cast<int>(i), f, u, v));
  }
  std::sort(err.begin(), err.end());
  state.counters["median_err_px"] = err.empty() ? -1 : err[err.size() / 2];
  state.counters["lost"] = list.empty() ? 0 : 1 - double(err.size()) / list.size();
}
// OpenCV's pyramidal Lucas-Kanade over the shot's frames, one frame a step:
// the peer every tracking figure is set beside, on one thread (OpenCV
// would otherwise spread the points over every core it finds free, and the
// figures are per core).
struct LkRun {
  Sequence seq;
  int count;  // frames
  std::vector<cv::Mat> frames;
  std::vector<cv::Point2f> start, prev, next;
  std::vector<uint8_t> status;
  std::vector<float> error;
  std::vector<double> lastErrors;  // of the last run through the shot
  int f = 1;

  explicit LkRun(Sequence s) : seq(s), count(FramesOf(s)) {
    cv::setNumThreads(1);
    Shot& shot = TheShot(seq);
    for (int k = 0; k < count; ++k) {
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
    if (++f < count) return;
    lastErrors.clear();
    for (size_t i = 0; i < prev.size(); ++i) {
      double x, y;
      PlaceOf(seq, count - 1, KeyX(i), KeyY(i), &x, &y);
      lastErrors.push_back(std::hypot(prev[i].x - x, prev[i].y - y));
    }
    Restart();
  }
};
LkRun& TheLkRun(Sequence seq = kTranslate) {
  static LkRun* runs[3] = {};
  if (!runs[seq]) runs[seq] = new LkRun(seq);
  return *runs[seq];
}

// LK's track-frames a second over about a quarter of a second, measured
// right after a tracker benchmark so both see the same load.
double LkRate(Sequence seq) {
  LkRun& lk = TheLkRun(seq);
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

// The run's track-frames a second since t0.
double RateSince(std::chrono::steady_clock::time_point t0, double trackFrames) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return seconds > 0 ? trackFrames / seconds : 0;
}

// On a run with more than one thread, the counter "vs_1_thread": the run's
// track-frames a second over those of the same passes on the caller alone
// (pass(f) tracks frame f), timed for about a quarter of a second right
// after, so both see the same load.
void SetThreadScaling(benchmark::State& state, int threads, double runRate, size_t trackers,
                      const std::function<void(int f)>& pass, int frames = kFrames) {
  if (threads < 2) return;
  const auto t1 = std::chrono::steady_clock::now();
  int calls = 0, f = 1;
  double alone = 0;
  do {
    pass(f);
    ++calls;
    if (++f == frames) f = 1;
    alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  } while (alone < 0.25 || f != 1);
  const double oneRate = calls * static_cast<double>(trackers) / alone;
  state.counters["vs_1_thread"] = oneRate > 0 ? runRate / oneRate : 0;
}

// Our track-frames a second against LK's, as the counter "vs_LK".
void SetLkRatio(benchmark::State& state, double runRate, Sequence seq = kTranslate) {
  state.counters["vs_LK"] = runRate / LkRate(seq);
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

// LK reading each frame from the shot's PNG files as it goes (16 bits to
// 8), one thread: the peer of the runs that read the files while they
// track. The key frame is read once, as the trackers keep their patterns.
double LkFilesRate() {
  LkRun& lk = TheLkRun();
  const std::string first = ShotFiles();
  const std::string stem = first.substr(0, first.size() - std::strlen("0000.png"));
  auto read = [&](int f) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", f);
    cv::Mat wide = cv::imread(stem + name, cv::IMREAD_ANYDEPTH), narrow;
    wide.convertTo(narrow, CV_8U, 1.0 / 257);
    return narrow;
  };
  const cv::Mat key = read(0);
  std::vector<cv::Point2f> next;
  std::vector<uint8_t> status;
  std::vector<float> error;
  const auto t0 = std::chrono::steady_clock::now();
  int calls = 0;
  double seconds = 0;
  do {
    std::vector<cv::Point2f> prev = lk.start;
    cv::Mat before = key;
    for (int f = 1; f < kFrames; ++f, ++calls) {
      cv::Mat after = read(f);
      cv::calcOpticalFlowPyrLK(before, after, prev, next, status, error, cv::Size(21, 21), 2);
      prev.swap(next);
      before = after;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (seconds < 0.25);
  return calls * static_cast<double>(lk.start.size()) / seconds;
}

// Opens shot 0 on `path` without reading a frame; false unless it opens at
// width x height.
bool OpenShotAt(QilI* scene, const std::string& path, int width, int height) {
  const Str name(path.c_str());
  scene->SetString(name.Text(), A_SHOT, 0, ShotF::Name);
  ShotImages* shot = scene->GetShotImages(0);
  if (!shot) return false;
  shot->Open(name, Str(""));
  int w = 0, h = 0;
  shot->GetSize(&w, &h);
  return w == width && h == height;
}

// Opens shot 0 on the benchmark's files and reads every frame once, so the
// timed passes take them from the shot's frame cache as tracking does
// after its first pass; false unless they open at the shot's size.
bool OpenShotFiles(QilI* scene) {
  if (!OpenShotAt(scene, ShotFiles(), kW, kH)) return false;
  ShotImages* shot = scene->GetShotImages(0);
  for (int f = 0; f < kFrames; ++f)
    if (ImgBuffer* img = shot->GetFrame(f, 0)) img->Release();
  return true;
}

// Tracks the bench scene's grid into frames 1 .. the sequence's last over
// and over from `images`, or with a shot from the shot's frames through one
// pass store a pass, as the tracking step reads them; sets the counters.
void RunTrackFrames(benchmark::State& state, QilI& scene, const std::vector<int>& list, const TrackImages& images,
                    ParallelPool* pool, int threads, ShotImages* shot = nullptr, Sequence seq = kTranslate) {
  std::vector<TrackFrameInfo> infos(threads);
  const int count = FramesOf(seq);
  int f = 1, frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    PassFrames pass(f);
    TrackPass(&scene, threads > 1 ? pool : nullptr, list, f, shot ? pass.ImagesOf(shot) : images, &infos);
    ++frames;
    if (++f == count) f = 1;  // the run starts again from the key
  }
  const double rate = RateSince(t0, static_cast<double>(frames) * list.size());
  SetThreadScaling(state, threads, rate, list.size(), [&](int g) {
    PassFrames pass(g);
    TrackPass(&scene, nullptr, list, g, shot ? pass.ImagesOf(shot) : images, &infos);
  }, count);
  SetLkRatio(state, rate, seq);
  // The errors of the last frame tracked.
  if (frames > 0) SetAccuracy(state, scene, list, seq, f == 1 ? count - 1 : f - 1);
  state.counters["track-frames/s"] =
      benchmark::Counter(static_cast<double>(frames) * list.size(), benchmark::Counter::kIsRate);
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
  const Sequence seq = static_cast<Sequence>(state.range(3));
  state.SetLabel(NameOf(seq));
  SetUpTracking(false);
  ParallelPool* pool = ProcessPool(threads);
  ParallelPool* saved = ThePool;
  ThePool = pool;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, li, FramesOf(seq));
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  RunTrackFrames(state, scene, list, TheShot(seq).Images(), pool, threads, nullptr, seq);
  scene.mondoDepth--;
  ThePool = saved;
}
// seq: 0 the translation, 1 the roll and zoom, 2 the gain ramp.
BENCHMARK(BM_TrackFrame)
    ->ArgsProduct({{1, 4, 8}, {0, 1}, {1, 15}, {0, 1, 2}})
    ->ArgNames({"factor", "li", "threads", "seq"})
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

// Empties the shot's frame cache once its reads in progress are done, so
// the next passes read the files again, as the first passes over a shot do.
void EmptyShotCache(ShotImages* shot, int frames = kFrames) {
  Fetcher* fetcher = shot->GetFetcher();
  fetcher->Flush();
  for (int f = 0; f < frames; ++f) fetcher->DropFrame(f);
  fetcher->Resume();
}

// TrackTrackers over the grid, from the benchmark's frames in memory or
// (fromFiles) from the shot's files through the shot's images; cold empties
// the shot's cache before every run through the shot, so every frame is read
// from its file while the passes track (the one-thread figure then comes
// from the shot opened again with no pool, and vs_LK from LK reading the
// same files); with parallelReads the files are read several at once (the
// preference "Read 1f at a time" off), else one at a time as shipped.
void RunTrackTrackers(benchmark::State& state, bool fromFiles, bool cold = false, bool parallelReads = false,
                      Sequence seq = kTranslate) {
  const int factor = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  const int count = FramesOf(seq);
  SetUpTracking(fromFiles);
  ParallelPool* saved = ThePool;
  const int savedCount = PoolThreadCount;
  const int savedRead1f = TheFramePrefs.read1f;
  ThePool = threads > 1 ? ProcessPool(threads) : nullptr;
  PoolThreadCount = threads;  // as the program's pool sets it for the fetcher
  TheFramePrefs.read1f = parallelReads ? 0 : 1;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, 0, count);
  if (fromFiles && !OpenShotFiles(&scene)) {
    state.SkipWithError("the shot's files did not open at the shot's size");
    scene.CloseAllShots();
    scene.mondoDepth--;
    ThePool = saved;
    PoolThreadCount = savedCount;
    TheFramePrefs.read1f = savedRead1f;
    return;
  }
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  scene.RebuildObjectTrackerLists();
  CamView shown(&scene, nullptr, 0);
  TrackImages images = TheShot(seq).Images();
  if (!fromFiles) {
    gStepImages = &images;
    TheTrackOneFrame = TrackWithBenchFrames;
  }
  int f = 1, frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (cold && f == 1) {
      state.PauseTiming();
      EmptyShotCache(scene.GetShotImages(0));
      state.ResumeTiming();
    }
    TrackTrackers(&scene, 2, f, nullptr);
    ++frames;
    if (++f == count) f = 1;
  }
  const double rate = RateSince(t0, static_cast<double>(frames) * list.size());
  if (cold && threads > 1) {
    ParallelPool* many = ThePool;
    ThePool = nullptr;
    PoolThreadCount = 1;
    scene.CloseAllShots();
    scene.ResyncShots();
    if (OpenShotFiles(&scene)) SetThreadScaling(state, threads, rate, list.size(), [&](int g) {
        if (g == 1) EmptyShotCache(scene.GetShotImages(0));
        TrackTrackers(&scene, 2, g, nullptr);
      });
    else state.SkipWithError("the shot's files did not open again");
    ThePool = many;
  } else {
    SetThreadScaling(state, threads, rate, list.size(), [&](int g) {
      ParallelPool* many = ThePool;
      ThePool = nullptr;
      TrackTrackers(&scene, 2, g, nullptr);
      ThePool = many;
    }, count);
  }
  if (cold)
    state.counters["vs_LK"] = rate / LkFilesRate();
  else
    SetLkRatio(state, rate, seq);
  if (frames > 0) SetAccuracy(state, scene, list, seq, f == 1 ? count - 1 : f - 1);
  state.counters["track-frames/s"] =
      benchmark::Counter(static_cast<double>(frames) * list.size(), benchmark::Counter::kIsRate);
  TheTrackOneFrame = TrackFrame;
  gStepImages = nullptr;
  scene.CloseAllShots();
  scene.mondoDepth--;
  ThePool = saved;
  PoolThreadCount = savedCount;
  TheFramePrefs.read1f = savedRead1f;
}

void BM_TrackTrackers(benchmark::State& state) {
  const Sequence seq = static_cast<Sequence>(state.range(2));
  state.SetLabel(NameOf(seq));
  RunTrackTrackers(state, false, false, false, seq);
}
BENCHMARK(BM_TrackTrackers)
    ->ArgsProduct({{1, 4}, {1, 15}, {0, 1, 2}})
    ->ArgNames({"factor", "threads", "seq"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The program's path from the shot's files: the step's own images; cold 1
// reads every frame from its file during the run, as a first pass does,
// one file at a time as shipped; cold 2 the same with several at once.
void BM_TrackTrackersFromFiles(benchmark::State& state) {
  RunTrackTrackers(state, true, state.range(2) != 0, state.range(2) == 2);
}
BENCHMARK(BM_TrackTrackersFromFiles)
    ->ArgsProduct({{1, 4}, {1, 15}, {0, 1, 2}})
    ->ArgNames({"factor", "threads", "cold"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// A long shot as a first pass meets it: 1920 x 1080, 210 frames of a
// blurred noise texture drifting by a sub-pixel step, as 16-bit grey PNG
// files and as an H.264 MP4 made from them by ffmpeg, in a folder of this
// process removed at exit; movie is empty when ffmpeg could not make it.
constexpr int kLongW = 1920, kLongH = 1080, kLongFrames = 210;

struct LongShotFiles {
  std::filesystem::path dir;
  std::string png, movie;
};

const LongShotFiles& TheLongShot() {
  static struct Files : LongShotFiles {
    Files() {
      dir = std::filesystem::temp_directory_path() / ("qm-longshot-" + std::to_string(getpid()));
      std::filesystem::create_directories(dir);
      constexpr int kMargin = 120;
      cv::Mat noise(kLongH + 2 * kMargin, kLongW + 2 * kMargin, CV_32F), texture;
      cv::randu(noise, 0.0f, 65535.0f);
      cv::GaussianBlur(noise, texture, cv::Size(0, 0), 2.5);
      cv::normalize(texture, texture, 2000, 63000, cv::NORM_MINMAX);
      auto write = [&](int from, int step) {
        for (int f = from; f < kLongFrames; f += step) {
          const double shift[2] = {kMargin - 0.43 * f, kMargin - 0.21 * f};
          const cv::Matx23d m(1, 0, -shift[0], 0, 1, -shift[1]);
          cv::Mat frame, wide;
          cv::warpAffine(texture, frame, m, cv::Size(kLongW, kLongH), cv::INTER_LINEAR);
          frame.convertTo(wide, CV_16U);
          char name[32];
          std::snprintf(name, sizeof name, "long.%04d.png", f);
          cv::imwrite((dir / name).string(), wide, {cv::IMWRITE_PNG_COMPRESSION, 1});
        }
      };
      std::vector<std::thread> writers;
      for (int k = 0; k < 4; ++k) writers.emplace_back(write, k, 4);
      for (std::thread& t : writers) t.join();
      png = (dir / "long.0000.png").string();
      const std::string mp4 = (dir / "long.mp4").string();
      const std::string frames = (dir / "long.%04d.png").string();
      const std::string make = "ffmpeg -loglevel error -y -framerate 24 -i '" + frames +
                               "' -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p" +
                               " -threads 4 '" + mp4 + "'";
      if (std::system(make.c_str()) == 0 && std::filesystem::exists(mp4)) movie = mp4;
    }
    ~Files() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } files;
  return files;
}

// One cold pass of the tracking step over the whole long shot: the shot's
// cache emptied, then frames 1 .. last tracked from the key; its seconds.
double ColdLongPass(QilI* scene) {
  EmptyShotCache(scene->GetShotImages(0), kLongFrames);
  const auto t0 = std::chrono::steady_clock::now();
  for (int f = 1; f < kLongFrames; ++f) TrackTrackers(scene, 2, f, nullptr);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first pass over the long shot from its files on `threads` threads,
// 400 trackers at factor 1: every iteration one cold pass. Arguments:
// source (0 the PNG files, 1 the MP4), threads, cache (0 the shot's cache
// holds the whole shot, else its frame limit, which it cannot) and reads (1
// one file at a time as shipped, 0 several at once). Counters: pass_s, the
// seconds of a pass, and on more than one thread vs_1_thread, the rate
// against one cold pass on the caller alone timed right after, so both see
// the same load.
void BM_TrackLongShotCold(benchmark::State& state) {
  const int source = int(state.range(0)), threads = int(state.range(1));
  const int cacheFrames = int(state.range(2)), oneAtATime = int(state.range(3));
  const LongShotFiles& files = TheLongShot();
  const std::string path = source ? files.movie : files.png;
  if (path.empty()) {
    state.SkipWithError("ffmpeg did not make the long shot's movie");
    return;
  }
  SetUpTracking(true);
  ParallelPool* saved = ThePool;
  const int savedCount = PoolThreadCount, savedRead1f = TheFramePrefs.read1f;
  auto useThreads = [&](int n) {
    ThePool = n > 1 ? ProcessPool(n) : nullptr;
    PoolThreadCount = n;  // as the program's pool sets it for the fetcher
  };
  useThreads(threads);
  TheFramePrefs.read1f = oneAtATime;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, 1, 0, kLongFrames);
  auto open = [&] {
    if (!OpenShotAt(&scene, path, kLongW, kLongH)) return false;
    scene.GetShotImages(0)->GetFetcher()->SetFrameLimit(cacheFrames);
    return true;
  };
  if (!open()) {
    state.SkipWithError("the long shot did not open at its size");
  } else {
    const std::vector<int> list = AddTrackerGrid(&scene, cam);
    scene.RebuildObjectTrackerLists();
    CamView shown(&scene, nullptr, 0);
    double seconds = 0;
    int passes = 0;
    for (auto _ : state) {
      const double s = ColdLongPass(&scene);
      state.SetIterationTime(s);
      seconds += s;
      ++passes;
    }
    state.counters["pass_s"] = passes ? seconds / passes : 0;
    if (threads > 1 && passes) {
      useThreads(1);
      scene.CloseAllShots();
      scene.ResyncShots();
      if (open()) {
        state.counters["vs_1_thread"] = ColdLongPass(&scene) / (seconds / passes);
      } else {
        state.SkipWithError("the long shot did not open again");
      }
    }
  }
  scene.CloseAllShots();
  scene.mondoDepth--;
  ThePool = saved;
  PoolThreadCount = savedCount;
  TheFramePrefs.read1f = savedRead1f;
}
BENCHMARK(BM_TrackLongShotCold)
    ->ArgNames({"source", "threads", "cache", "reads1f"})
    ->ArgsProduct({{0, 1}, {15}, {0, 48}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// The warm pass over the long shot's MP4 (every frame in the shot's cache
// after a first pass), 400 trackers at factor 1 on 15 threads, in a process
// of its own started as `form` says: "ours" as the program starts
// (KeepAddressSpaceNearUse first), "glibc" with glibc's defaults, "eight"
// as the program started before its arenas followed the limit (eight
// arenas and 2 MiB stacks, whatever the limit). Prints the fastest of
// kWarmPasses passes' seconds (the load of other work only slows a pass)
// and their CPU seconds a pass; 1 when the shot did not open.
constexpr int kWarmPasses = 5;

double CpuSeconds() {
  rusage use;
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

int RunWarmPassChild(const std::string& form, const std::string& movie) {
  if (form == "eight") {
    mallopt(M_ARENA_MAX, 8);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kDefaultThreadStackBytes);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  } else if (form == "ours") {
    KeepAddressSpaceNearUse();
  }
  SetUpTracking(true);
  ThePool = ProcessPool(15);
  PoolThreadCount = 15;
  TheFramePrefs.read1f = 1;
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, 1, 0, kLongFrames);
  if (!OpenShotAt(&scene, movie, kLongW, kLongH)) return 1;
  scene.GetShotImages(0)->GetFetcher()->SetFrameLimit(0);
  const std::vector<int> list = AddTrackerGrid(&scene, cam);
  scene.RebuildObjectTrackerLists();
  CamView shown(&scene, nullptr, 0);
  ColdLongPass(&scene);  // fills the cache
  std::vector<double> wall;
  const double cpu0 = CpuSeconds();
  for (int k = 0; k < kWarmPasses; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 1; f < kLongFrames; ++f) TrackTrackers(&scene, 2, f, nullptr);
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double cpu = (CpuSeconds() - cpu0) / kWarmPasses;
  std::printf("%.6f %.6f\n", *std::min_element(wall.begin(), wall.end()), cpu);
  std::fflush(stdout);
  std::_Exit(0);  // the pool's threads are not ended
}

std::string gSelf;  // this program, for the children of BM_WarmPassArenas

// One child's warm pass seconds and CPU seconds; false when it failed.
// The form "ours_4gib" is ours under `ulimit -v` 4 GiB, "glibc_again"
// glibc's once more.
bool WarmPassOf(const std::string& form, const std::string& movie, double* wall, double* cpu) {
  const bool limited = form == "ours_4gib";
  const std::string start = limited ? "ours" : form == "glibc_again" ? "glibc" : form;
  const std::string command = std::string(limited ? "ulimit -v 4194304; " : "") + "exec '" + gSelf +
                              "' --warm_pass_child=" + start + " '" + movie + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  const bool read = std::fscanf(child, "%lf %lf", wall, cpu) == 2;
  return pclose(child) == 0 && read;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The warm 15-thread pass as the program starts beside glibc's defaults,
// the start with eight arenas and the program under `ulimit -v` 4 GiB, one
// child process each, their order turned round every round so that the
// load each sees is alike; glibc's defaults once more, so that the ratio
// of two like processes shows what the load alone moves. Counters: each
// form's median over the rounds of its fastest pass's seconds (ours_s,
// glibc_s, eight_s, ours_4gib_s, glibc_again_s) and of its CPU seconds a
// pass (_cpu_s), the medians of the rounds' ratios to glibc's (_vs_glibc;
// goal: ours within 1.05), and the 1-minute load before and after
// (load_before, load_after), as the other builds on the machine make it.
void BM_WarmPassArenas(benchmark::State& state) {
  const LongShotFiles& files = TheLongShot();
  if (files.movie.empty()) return state.SkipWithError("ffmpeg did not make the long shot's movie");
  const int rounds = static_cast<int>(state.range(0));
  const char* forms[] = {"ours", "glibc", "eight", "ours_4gib", "glibc_again"};
  constexpr int kForms = 5;
  double load[3] = {};
  getloadavg(load, 1);
  state.counters["load_before"] = load[0];
  for (auto _ : state) {
    std::map<std::string, std::vector<double>> wall, cpu;
    std::map<std::string, std::vector<double>> versus;
    for (int r = 0; r < rounds; ++r) {
      std::map<std::string, double> pass;
      for (int k = 0; k < kForms; ++k) {
        const std::string form = forms[(r + k) % kForms];
        double w = 0, c = 0;
        if (!WarmPassOf(form, files.movie, &w, &c))
          return state.SkipWithError("a child's warm pass failed");
        pass[form] = w;
        wall[form].push_back(w);
        cpu[form].push_back(c);
      }
      for (const char* form : forms) versus[form].push_back(pass[form] / pass["glibc"]);
    }
    for (const std::string form : forms) {
      state.counters[form + "_s"] = Median(wall[form]);
      state.counters[form + "_cpu_s"] = Median(cpu[form]);
      if (form != "glibc") state.counters[form + "_vs_glibc"] = Median(versus[form]);
    }
  }
  getloadavg(load, 1);
  state.counters["load_after"] = load[0];
}
BENCHMARK(BM_WarmPassArenas)
    ->ArgName("rounds")
    ->Arg(7)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Accuracy over whole passes of the natural shots (naturalshot.h): every
// frame of the shot tracked once, in order, as a user's run does, on one
// thread, 40,000 samples a pass. Counted over every sample of a frame that
// shows the feature: valid_off_3px, the valid ones more than 3 px from
// the truth, with worst_px the furthest and off_run the longest run of one
// tracker's frames valid and so far off; good_lost, those not valid. LK
// (the same window and levels as above, each point from where it was last
// found, a point it loses kept where it was) is counted the same way, its
// status its valid bit, and so are the two forms of LK with the usual
// forward-backward check (CheckedLk): lkends_, whose track ends at its
// first failure, and lkresumes_, tracked on from the frame and the place
// where it was last held. Of them on the trackers whose features are faint
// against the grain (naturalshot.h; faint_trackers of them):
// good_lost_faint and valid_off_faint, LK's lk_valid_off_faint. On the
// others, where a tracker should hold its feature: clear_off_3px,
// clear_worst_px and clear_lost, and LK's and the checked LKs' the same.
// Rates per CPU-second of the tracking thread: tf_per_cpu_s,
// lk_tf_per_cpu_s and their ratio vs_LK.
struct PassCount {
  int samples = 0, farValid = 0, lostGood = 0, longestRun = 0;
  int farFaint = 0, lostFaint = 0;
  double worstPx = 0, worstClearPx = 0;
  std::vector<int> run;  // per tracker, its current run of far valid frames
  void Add(int tracker, bool faint, bool valid, double errPx) {
    if (run.size() <= size_t(tracker)) run.resize(tracker + 1);
    ++samples;
    if (!valid) {
      ++lostGood;
      lostFaint += faint;
      run[tracker] = 0;
      return;
    }
    if (errPx <= 3) {
      run[tracker] = 0;
      return;
    }
    ++farValid;
    farFaint += faint;
    worstPx = std::max(worstPx, errPx);
    if (!faint) worstClearPx = std::max(worstClearPx, errPx);
    longestRun = std::max(longestRun, ++run[tracker]);
  }
  int FarClear() const { return farValid - farFaint; }
  int LostClear() const { return lostGood - lostFaint; }
};

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

// One natural shot at a time: each holds its 101 frames twice over.
naturalshot::Shot& TheNaturalShot(naturalshot::Variant v) {
  static std::unique_ptr<naturalshot::Shot> shot;
  static int made = -1;
  if (made != v) {
    shot.reset();
    shot = std::make_unique<naturalshot::Shot>(v);
    made = v;
  }
  return *shot;
}

// LK with the usual forward-backward check: a point is held at a frame
// where LK also tracks it back to within kForwardBackwardPx of where it
// started. A point that fails it is not valid there, and either its track
// ends (`resume` false) or it is tracked on from the frame and the place
// where it was last held.
constexpr float kForwardBackwardPx = 1;
struct CheckedLk {
  bool resume;
  std::vector<cv::Point2f> at;  // where each point was last held
  std::vector<int> frame;       // and in which frame; -1 once its track ended
  PassCount count;
  CheckedLk(bool r, const std::vector<cv::Point2f>& key) : resume(r), at(key), frame(key.size(), 0) {}
  // Frame f: the points held at each earlier frame tracked from it, both ways.
  void Step(const std::vector<cv::Mat>& grey, int f, std::vector<bool>* held) {
    held->assign(at.size(), false);
    std::vector<int> froms = frame;
    std::sort(froms.begin(), froms.end());
    froms.erase(std::unique(froms.begin(), froms.end()), froms.end());
    std::vector<cv::Point2f> from, ahead, back;
    std::vector<uint8_t> aheadStatus, backStatus;
    std::vector<float> error;
    for (const int g : froms) {
      if (g < 0) continue;
      std::vector<size_t> which;
      from.clear();
      for (size_t i = 0; i < at.size(); ++i)
        if (frame[i] == g) which.push_back(i), from.push_back(at[i]);
      cv::calcOpticalFlowPyrLK(grey[g], grey[f], from, ahead, aheadStatus, error, cv::Size(21, 21), 2);
      cv::calcOpticalFlowPyrLK(grey[f], grey[g], ahead, back, backStatus, error, cv::Size(21, 21), 2);
      for (size_t k = 0; k < which.size(); ++k) {
        const size_t i = which[k];
        (*held)[i] = aheadStatus[k] && backStatus[k] &&
                     std::hypot(back[k].x - from[k].x, back[k].y - from[k].y) <= kForwardBackwardPx;
        if ((*held)[i]) {
          at[i] = ahead[k];
          frame[i] = f;
        } else if (!resume) {
          frame[i] = -1;
        }
      }
    }
  }
};

// LK's passes over a natural shot: plain (each point from where it was
// last found, a point it loses kept where it was), and with the check
// ending the track or resuming it.
struct LkAccuracy {
  PassCount count, ends, resumes;
  double rate = 0;  // plain LK's track-frames per CPU-second
};
const LkAccuracy& TheLkAccuracy(naturalshot::Variant v) {
  static LkAccuracy runs[naturalshot::kVariants];
  static bool done[naturalshot::kVariants] = {};
  if (done[v]) return runs[v];
  cv::setNumThreads(1);
  naturalshot::Shot& shot = TheNaturalShot(v);
  std::vector<cv::Point2f> prev, next;
  for (int i = 0; i < naturalshot::kGrid * naturalshot::kGrid; ++i)
    prev.emplace_back(naturalshot::KeyX(v, i), naturalshot::KeyY(v, i));
  CheckedLk ends(false, prev), resumes(true, prev);
  std::vector<uint8_t> status;
  std::vector<float> error;
  std::vector<bool> endsHeld, resumesHeld;
  double cpu = 0;
  for (int f = 1; f < naturalshot::kFrames; ++f) {
    const double t0 = ThreadCpuSeconds();
    cv::calcOpticalFlowPyrLK(shot.grey[f - 1], shot.grey[f], prev, next, status, error, cv::Size(21, 21), 2);
    cpu += ThreadCpuSeconds() - t0;
    ends.Step(shot.grey, f, &endsHeld);
    resumes.Step(shot.grey, f, &resumesHeld);
    for (size_t i = 0; i < prev.size(); ++i) {
      double x, y;
      naturalshot::TruthAt(v, int(i), f, &x, &y);
      if (status[i]) prev[i] = next[i];
      if (!naturalshot::Shows(v, f, x, y)) continue;
      auto off = [x, y](const cv::Point2f& p) { return std::hypot(p.x - x, p.y - y); };
      runs[v].count.Add(int(i), shot.faint[i], status[i] != 0, off(prev[i]));
      runs[v].ends.Add(int(i), shot.faint[i], endsHeld[i], off(ends.at[i]));
      runs[v].resumes.Add(int(i), shot.faint[i], resumesHeld[i], off(resumes.at[i]));
    }
  }
  runs[v].rate = cpu > 0 ? (naturalshot::kFrames - 1) * double(prev.size()) / cpu : 0;
  done[v] = true;
  return runs[v];
}

// A pass's counts as counters, each name after `prefix`.
void SetPassCounters(benchmark::State& state, const std::string& prefix, const PassCount& count) {
  state.counters[prefix + "valid_off_3px"] = count.farValid;
  state.counters[prefix + "worst_px"] = count.worstPx;
  state.counters[prefix + "good_lost"] = count.lostGood;
  state.counters[prefix + "valid_off_faint"] = count.farFaint;
  state.counters[prefix + "clear_off_3px"] = count.FarClear();
  state.counters[prefix + "clear_worst_px"] = count.worstClearPx;
  state.counters[prefix + "clear_lost"] = count.LostClear();
}

void BM_TrackAccuracy(benchmark::State& state) {
  const auto variant = static_cast<naturalshot::Variant>(state.range(0));
  const int factor = static_cast<int>(state.range(1)), li = static_cast<int>(state.range(2));
  state.SetLabel(naturalshot::NameOf(variant));
  SetUpTracking(false);
  naturalshot::Shot& shot = TheNaturalShot(variant);
  if (shot.grey.empty()) {
    state.SkipWithError(("the photograph did not read: " + naturalshot::PhotoOf(variant)).c_str());
    return;
  }
  const LkAccuracy& lk = TheLkAccuracy(variant);
  const TrackImages images = shot.Images();
  const int w = shot.width, h = shot.height;
  auto keyX = [variant](int i) { return naturalshot::KeyX(variant, i); };
  auto keyY = [variant](int i) { return naturalshot::KeyY(variant, i); };
  PassCount count;
  double cpu = 0;
  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QilI scene(1);
    ObjRef cam = NewBenchScene(&scene, factor, li, naturalshot::kFrames);
    const std::vector<int> list = AddTrackerGrid(&scene, cam, keyX, keyY, w, h);
    std::vector<TrackFrameInfo> infos(1);
    state.ResumeTiming();
    const double t0 = ThreadCpuSeconds();
    for (int f = 1; f < naturalshot::kFrames; ++f) TrackPass(&scene, nullptr, list, f, images, &infos);
    const double seconds = ThreadCpuSeconds() - t0;
    state.SetIterationTime(seconds);
    cpu += seconds;
    state.PauseTiming();
    if (passes++ == 0)
      for (int f = 1; f < naturalshot::kFrames; ++f)
        for (size_t i = 0; i < list.size(); ++i) {
          double x, y, u, v;
          naturalshot::TruthAt(variant, int(i), f, &x, &y);
          if (!naturalshot::Shows(variant, f, x, y)) continue;
          const bool valid = scene.GetPos2D(list[i], f, &u, &v, nullptr, true) & kTrkValid;
          count.Add(int(i), shot.faint[i], valid,
                    valid ? std::hypot(Pixel(u, w) - x, Pixel(v, h) - y) : 0);
        }
    for (TrackFrameInfo& info : infos) ReleaseTrackFrameInfo(&info);
    scene.mondoDepth--;
    state.ResumeTiming();
  }
  const double rate = cpu > 0 ? passes * (naturalshot::kFrames - 1.0) * naturalshot::kGrid * naturalshot::kGrid / cpu : 0;
  state.counters["samples"] = count.samples;
  state.counters["off_run"] = count.longestRun;
  state.counters["faint_trackers"] = double(std::count(shot.faint.begin(), shot.faint.end(), true));
  state.counters["good_lost_faint"] = count.lostFaint;
  SetPassCounters(state, "", count);
  SetPassCounters(state, "lk_", lk.count);
  SetPassCounters(state, "lkends_", lk.ends);
  SetPassCounters(state, "lkresumes_", lk.resumes);
  state.counters["tf_per_cpu_s"] = rate;
  state.counters["lk_tf_per_cpu_s"] = lk.rate;
  state.counters["vs_LK"] = lk.rate > 0 ? rate / lk.rate : 0;
}
// variant: 0 clean, 1 grain and blur, 2 the same keyed at a zoom extreme,
// 3 and 4 the building front clean and grainy, 5 and 6 the street, 7 and 8
// the brick wall, 9 and 10 the gain ramp and occluder clean and grainy, 11
// the chessboard; modes plain factor 1, factor 4 and lighting-invariant
// factor 1.
BENCHMARK(BM_TrackAccuracy)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1}, {0, 1}})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {4}, {0}})
    ->ArgNames({"variant", "factor", "li"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

void BM_OpenCvPyrLK(benchmark::State& state) {
  const Sequence seq = static_cast<Sequence>(state.range(0));
  state.SetLabel(NameOf(seq));
  LkRun& lk = TheLkRun(seq);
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
BENCHMARK(BM_OpenCvPyrLK)->DenseRange(0, 2)->ArgName("seq")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

// --no_avx512 runs the tracker's plain vector paths, as on a processor
// without AVX-512, so both kinds are measured on one machine; the bit is
// cleared before any benchmark asks for it.
int main(int argc, char** argv) {
  // A child of BM_WarmPassArenas: its start is the form measured, before
  // anything else of this program runs.
  if (argc == 3 && std::strncmp(argv[1], "--warm_pass_child=", 18) == 0)
    return RunWarmPassChild(argv[1] + 18, argv[2]);
  gSelf = std::filesystem::canonical("/proc/self/exe").string();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no_avx512") == 0) ProcessorFeatures() &= static_cast<uint16_t>(~PF_AVX512);
    else argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "AVX-512 paths: %s\n", ProcessorFeatures() & PF_AVX512 ? "on" : "off");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
