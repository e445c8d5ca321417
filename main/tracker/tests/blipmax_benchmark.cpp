// Blip search frames per second on 1080p frames, on one thread and on 15,
// beside OpenCV's goodFeaturesToTrack on the same frames (each frame on one
// thread, frames spread over the same pool). The frames are made once, and
// every iteration cycles through all of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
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
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/tests/synthdots.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 16;

// Soft bright and dark spots of several sizes over a noisy ramp, moving a
// little from frame to frame.
BlipImage* MakeFrame(int k) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> ux(20, kW - 20), uy(20, kH - 20), us(1.0, 5.0), ua(-15000, 15000);
  std::vector<SynthDot> dots;
  for (int d = 0; d < 3000; ++d) dots.push_back({ux(rng), uy(rng), us(rng), ua(rng)});
  SynthBackground bg;
  bg.base = 20000, bg.ramp = 8, bg.noise = 300, bg.seed = 5;
  return RenderDots(kW, kH, dots, 1.5, 0.7, k, bg, 3);
}

const std::vector<BlipImage*>& Frames() {
  static std::vector<BlipImage*> frames = [] {
    std::vector<BlipImage*> f;
    for (int k = 0; k < kFrames; ++k) f.push_back(MakeFrame(k));
    return f;
  }();
  return frames;
}


QilI* Scene() {
  static QilI* scene = [] {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    auto* s = new QilI(1);
    NewScene(s);
    s->mondoDepth++;
    s->SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    for (int f = 0; f < kFrames; ++f) s->NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, 0, f);
    return s;
  }();
  return scene;
}

class SearchTask : public ParallelTask {
public:
  explicit SearchTask(int threads) : buffers(threads) {}
  ~SearchTask() override {
    for (auto& b : buffers) FreeBlipThreadBuffers(&b);
  }
  void Run(int first, int count, int threadIndex) override {
    for (int f = first; f < first + count; ++f) {
      Scene()->ClearBlips(0, f);
      SearchFrameSpots(Scene(), 0, f, Frames()[f], 0, &buffers[threadIndex]);
    }
  }
  std::vector<BlipThreadBuffers> buffers;
};

class OpenCVTask : public ParallelTask {
public:
  OpenCVTask() {
    for (BlipImage* f : Frames()) {
      cv::Mat m(kH, kW, CV_8UC1);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) m.at<uint8_t>(y, x) = static_cast<uint8_t>(f->Row(y)[x] >> 8);
      grey.push_back(m);
    }
  }
  void Run(int first, int count, int) override {
    for (int f = first; f < first + count; ++f) {
      std::vector<cv::Point2f> corners;
      // As many features as the blip search's default density asks for.
      cv::goodFeaturesToTrack(grey[f], corners, static_cast<int>(0.002 * kW * kH), 0.01, 3);
      benchmark::DoNotOptimize(corners.data());
    }
  }
  std::vector<cv::Mat> grey;
};

void BM_BlipSearch1080p(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  ParallelPool* pool = PoolOf(threads);
  Frames();
  SearchTask task(threads);
  for (auto _ : state) ParallelPool::Run(pool, &task, 0, kFrames, 1);
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["blips/frame"] = BlipCount(Scene(), 0, 0);
}
BENCHMARK(BM_BlipSearch1080p)->Arg(1)->Arg(15)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVGoodFeatures1080p(benchmark::State& state) {
  cv::setNumThreads(1);
  ParallelPool* pool = PoolOf(static_cast<int>(state.range(0)));
  OpenCVTask task;
  for (auto _ : state) ParallelPool::Run(pool, &task, 0, kFrames, 1);
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpenCVGoodFeatures1080p)->Arg(1)->Arg(15)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
