// Decoding speed of the sample-cursor fetcher, sequential and random
// access, beside ffmpeg's own decode of the same file (-f null) in one run.
// frames per second = items_per_second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/abfetch.h"
#include "image/bvfetch.h"

namespace {

constexpr int kFrames = 240;

// A 640 x 360 H.264 movie with B-frames and a key frame every 24 frames,
// made once per run; empty when ffmpeg is missing.
const std::string& MoviePath() {
  static std::string path = [] {
    if (access("/usr/bin/ffmpeg", X_OK) != 0) return std::string();
    std::string p = "/tmp/qm-movies-benchmark-" + std::to_string(getpid()) + ".mp4";
    std::string cmd =
        "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=24 "
        "-frames:v " +
        std::to_string(kFrames) + " -c:v libx264 -pix_fmt yuv420p -g 24 -bf 2 '" + p +
        "' </dev/null >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    std::atexit([] {
      unlink(MoviePath().c_str());
      unlink((MoviePath().substr(0, MoviePath().size() - 4) + ".bvtimes").c_str());
    });
    return p;
  }();
  return path;
}

void Fetch(BVfetch& f, int n) {
  ABResp* r = nullptr;
  if (!f.FetchFrame(n, 0, &r)) std::abort();
  benchmark::DoNotOptimize(r->pixels);
  delete r;
}

void BM_FetcherSequential(benchmark::State& state) {
  if (MoviePath().empty()) return state.SkipWithError("ffmpeg missing");
  for (auto _ : state) {
    // A fresh fetcher each pass, as a new playback of the whole movie.
    state.PauseTiming();
    BVfetch f;
    if (!f.Open(MoviePath().c_str())) return state.SkipWithError("cannot open");
    state.ResumeTiming();
    for (int n = 1; n < kFrames; ++n) Fetch(f, n);
  }
  state.SetItemsProcessed(state.iterations() * (kFrames - 1));
}
BENCHMARK(BM_FetcherSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FetcherRandomAccess(benchmark::State& state) {
  if (MoviePath().empty()) return state.SkipWithError("ffmpeg missing");
  BVfetch f;
  if (!f.Open(MoviePath().c_str())) return state.SkipWithError("cannot open");
  std::mt19937 rng(11);
  std::vector<int> order(256);
  for (int& n : order) n = static_cast<int>(rng() % kFrames);
  size_t k = 0;
  for (auto _ : state) Fetch(f, order[k++ % order.size()]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetcherRandomAccess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: ffmpeg decoding the whole file to nothing (no pixel format
// conversion, which the fetcher does on every frame).
void BM_FfmpegNullSequential(benchmark::State& state) {
  if (MoviePath().empty()) return state.SkipWithError("ffmpeg missing");
  std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -i '" + MoviePath() +
                    "' -f null - </dev/null >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FfmpegNullSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
