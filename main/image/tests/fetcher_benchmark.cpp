// Frames per second through the fetcher for an in-memory reader (each read
// copies a stored frame, as a decode writes one), against that reader
// called directly: the cost of the queues, waiters, cache and hand-over,
// and what parallel workers win back.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/parallel.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/framecache.h"
#include "image/imgbuffer.h"
#include "image/reader.h"

namespace {

constexpr int kW = 960, kH = 540, kStored = 32;

class MemoryReader : public Reader {
 public:
  MemoryReader() {
    for (int i = 0; i < kStored; ++i) {
      ImgBuffer* img = NewImgBuffer(kW, kH, 0, 0);
      std::vector<uint8_t> row(3 * kW, static_cast<uint8_t>(i * 7));
      for (int y = 0; y < kH; ++y) img->PutRow8(0, y, kW, row.data());
      frames.push_back(img);
    }
  }
  ~MemoryReader() override {
    for (ImgBuffer* img : frames) delete img;
  }
  int Open(Str*) override { return 1; }
  int Width() override { return kW; }
  int Height() override { return kH; }
  double FrameRate() override { return 24; }
  double ImageAspect() override { return double(kW) / kH; }
  int FrameCount() override { return 1 << 30; }
  int TypeCode() override { return kReaderImageList; }
  int AllowsParallelReads() override { return 1; }
  ImgBuffer* ReadFrame(int frame, const ReadOptions*) override {
    ImgBuffer* img = frames[frame % kStored]->Clone();
    img->frame = frame;
    return img;
  }

 private:
  std::vector<ImgBuffer*> frames;
};

void BM_ReaderDirect(benchmark::State& state) {
  MemoryReader reader;
  int frame = 0;
  for (auto _ : state) {
    ImgBuffer* img = reader.ReadFrame(frame++, nullptr);
    benchmark::DoNotOptimize(img);
    delete img;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReaderDirect)->UseRealTime();

// Every fetch is a new frame, so each one is read, cached and, once the
// budget is full, pays for an eviction. range(0): workers (0 = one caller
// waiting on one worker, no read-ahead); with workers the caller keeps
// range(0) frames prefetched ahead.
void BM_FetcherFetch(benchmark::State& state) {
  int workers = static_cast<int>(state.range(0));
  FrameCacheList::SetLimit(CacheLimitForGB(0.5));
  int savedPool = PoolThreadCount;
  PoolThreadCount = 8;
  TheFramePrefs.framesInFlight = workers ? workers : 1;
  TheFramePrefs.readsInFlight = 0;
  TheFramePrefs.read1f = workers ? 0 : 1;
  MemoryReader reader;
  {
    Fetcher fetcher(&reader, 1 << 30, Str(""), AlphaSequenceLoader());
    FetchSpec spec;
    int frame = 0;
    for (auto _ : state) {
      for (int k = 1; k <= workers; ++k) {
        spec.frame = frame + k;
        fetcher.Prefetch(spec);
      }
      spec.frame = frame++;
      ImgBuffer* img = fetcher.Fetch(spec);
      benchmark::DoNotOptimize(img);
      img->Release();
    }
    fetcher.Flush();
    fetcher.Resume();
    fetcher.Shutdown();
  }
  state.SetItemsProcessed(state.iterations());
  PoolThreadCount = savedPool;
  TheFramePrefs.framesInFlight = 12;
  TheFramePrefs.readsInFlight = 12;
  TheFramePrefs.read1f = 1;
}
BENCHMARK(BM_FetcherFetch)->Arg(0)->Arg(4)->Arg(8)->UseRealTime();

// A frame that is cached: the look-up and its reference.
void BM_FetcherCacheHit(benchmark::State& state) {
  MemoryReader reader;
  Fetcher fetcher(&reader, 64, Str(""), AlphaSequenceLoader());
  FetchSpec spec;
  for (int f = 0; f < 16; ++f) {
    spec.frame = f;
    fetcher.Fetch(spec)->Release();
  }
  int frame = 0;
  for (auto _ : state) {
    spec.frame = frame++ & 15;
    ImgBuffer* img = fetcher.Fetch(spec);
    benchmark::DoNotOptimize(img);
    img->Release();
  }
  state.SetItemsProcessed(state.iterations());
  fetcher.Shutdown();
}
BENCHMARK(BM_FetcherCacheHit);

}  // namespace
