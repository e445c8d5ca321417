// Frames per second through the camera-raw link's shared memory (request,
// reply, one copy out of the blocks, release), beside a plain memcpy of the
// same bytes. The test helper leaves its pixels unwritten, so only the
// transport is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/advlink.h"
#include "image/advreader.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

namespace {

constexpr int kW = 1920, kH = 1080;

void SetPref(int id, double v) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(id, v);
  TheWFPStore->Accept("Benchmark preference");
}

void BM_SharedMemoryFrames(benchmark::State& state, int format) {
  setenv("QM_ADVTEST_FAST", "1", 1);
  SetPref(424, 2048);  // 2 MiB blocks
  SetPref(425, 256);   // 256 MiB
  SetPref(426, 6);
  AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
  char clip[64];
  std::snprintf(clip, sizeof clip, "clip:%d:%d:%d:0:1000", kW, kH, format);
  AdvNetReader* r = AdvNetReader::Create('A', clip);
  if (!r) {
    state.SkipWithError("no helper");
    return;
  }
  FrameReadParams p;
  int f = 0;
  for (auto _ : state) {
    ImgBuffer* b = r->ReadFrame(f++ % 1000, &p);
    benchmark::DoNotOptimize(b);
    delete b;
  }
  int64_t bytes = int64_t{kW} * kH * AdvBytesPerPixel(format);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  delete r;
  AdvNetLink::ResetTable();
}

void BM_Memcpy(benchmark::State& state, int format) {
  size_t bytes = size_t{kW} * kH * AdvBytesPerPixel(format);
  // Two sources in turn so the cache does not hold the whole frame.
  std::vector<uint8_t> src[2] = {std::vector<uint8_t>(bytes, 1), std::vector<uint8_t>(bytes, 2)};
  std::vector<uint8_t> dst(bytes);
  int i = 0;
  for (auto _ : state) {
    std::memcpy(dst.data(), src[i++ & 1].data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_SharedMemoryFrames, bgr8_1080p, ADVPIX_BGR8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Memcpy, bgr8_1080p, ADVPIX_BGR8);
BENCHMARK_CAPTURE(BM_SharedMemoryFrames, rgbhalf_1080p, ADVPIX_RGBHALF)->UseRealTime();
BENCHMARK_CAPTURE(BM_Memcpy, rgbhalf_1080p, ADVPIX_RGBHALF);

}  // namespace
