// The curve editor's histogram gather as a repaint runs it (the frame
// before the curves already cached) on a 4K float frame in 1024 bins, on 1
// and on 15 threads, in one run; kurvehist_benchmark times cv::calcHist of
// the same frame's four channels.
#include <benchmark/benchmark.h>

#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/window/zazedit.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/benchpool.h"

namespace {

constexpr int kW = 3840, kH = 2160, kBins = 1024;

ImgBuffer* FourKFrame(Zazide*, const FetchSpec&) {
  std::vector<float> row(3 * size_t(kW));
  ImgBuffer* f = NewGenericFloat(kW, kH, nullptr, 0, 1.0f);
  for (int y = 0; y < kH; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = float((i * 7 + size_t(y) * 13 + i / 4099) % 1000) / 999;
    f->PutRowFloat(0, y, kW, row.data());
  }
  return f;
}

struct Editor {
  QilI scene{1};
  Zazide* z = nullptr;
  Editor() {
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
    z = new Zazide(nullptr, &scene, 0);
    z->readRawFrame = FourKFrame;
    z->plot = RECT{20, 10, 20 + kBins, 500};
    z->histMode = 1;
    z->GatherHistograms();  // reads and caches the frame
  }
};

Editor& TheEditor() {
  static Editor e;
  return e;
}

void BM_GatherHistograms(benchmark::State& state) {
  Zazide* z = TheEditor().z;
  UseBenchThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    z->GatherHistograms();
    benchmark::DoNotOptimize(z->histograms[0].bins.data());
  }
  state.counters["bins"] = z->histograms[kKurveR].n;
  state.counters["width"] = z->cachedImage ? z->cachedImage->Wid() : 0;
  UseBenchThreads(1);
}

BENCHMARK(BM_GatherHistograms)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
