// One frame request of a million vertices from a mapped ".pc2" (turned Y-up
// to Z-up and scaled), beside a memcpy of the frame's bytes: the request
// should stay within twice the copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duzeruzur/vtxcache.h"
#include "testing/scratch.h"

namespace {

constexpr int kPoints = 1000000, kFrames = 3;

const std::string& File() {
  static const std::string path = [] {
    const std::string file = MakeScratchDir("qm-vtxbench") + "/bench.pc2";
    FILE* out = std::fopen(file.c_str(), "wb");
    // With the 12 signature bytes, which include the string's closing zero, this makes a 32-byte
    // header. 0x3f800000 is the bit pattern of 1.0f, written as an integer so that one array holds
    // all five fields.
    const int32_t header[] = {1, kPoints, 0, 0x3f800000, kFrames};
    std::fwrite("POINTCACHE2", 1, 12, out);
    std::fwrite(header, 4, 5, out);
    std::vector<float> p(3 * static_cast<size_t>(kPoints));
    for (int f = 0; f < kFrames; ++f) {
      for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i % 1000) * 0.01f + f;
      std::fwrite(p.data(), 4, p.size(), out);
    }
    std::fclose(out);
    std::atexit([] { std::remove(path.c_str()); });
    return file;
  }();
  return path;
}

void BM_FrameRequest(benchmark::State& state) {
  VertexCache cache;
  // Loading stays outside the timed loop, as does the output buffer's allocation.
  if (!cache.Load(File().c_str())) {
    state.SkipWithError("no cache");
    return;
  }
  std::vector<float> out(3 * static_cast<size_t>(kPoints));
  // A scale other than one together with axis mode 1 makes each request both turn and scale.
  const double scale[3] = {1, 1, 2};
  int f = 0;
  for (auto _ : state) {
    // The file starts at frame 0, so f % 3 asks for each stored frame in turn and never needs
    // clamping.
    cache.GetFrameFloat(f++ % kFrames, "", kPoints, out.data(), nullptr, scale, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 12LL * kPoints);
}
BENCHMARK(BM_FrameRequest)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfAFrame(benchmark::State& state) {
  VertexCache cache;
  if (!cache.Load(File().c_str())) {
    state.SkipWithError("no cache");
    return;
  }
  std::vector<float> out(3 * static_cast<size_t>(kPoints));
  int f = 0;
  for (auto _ : state) {
    // Copies from the mapped frame in the same cycle as the request above, so the two timings
    // differ by the conversion work and not by the source.
    std::memcpy(out.data(), cache.frames[f++ % kFrames], 12 * static_cast<size_t>(kPoints));
    benchmark::DoNotOptimize(out.data());
  }
  // A vertex is three 4-byte floats, so an iteration counts 12,000,000 bytes.
  state.SetBytesProcessed(state.iterations() * 12LL * kPoints);
}
BENCHMARK(BM_MemcpyOfAFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
