// Decoding speed of the sample-cursor fetcher, sequential and random
// access, beside ffmpeg's own decode of the same file (-f null) in one run;
// and 1080p ProRes 422 HQ, H.264 and MJPEG frames as the fetcher hands them
// on beside ffmpeg's decode plus conversion to the same pixel format (both
// decoders choose their own threads; ffmpeg's time includes its start), with
// the ratio of the two rates printed after each pair (above 1: ours is
// faster). frames per second = items_per_second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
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

// ---- 1080p frames beside ffmpeg's decode and conversion ---------------------------

constexpr int kHdFrames = 96;

struct HdCodec {
  const char* name;
  const char* encode;    // ffmpeg's encoder options
  const char* file;      // the movie's name
  const char* pixelFormat;  // ffmpeg's name of what the fetcher hands on
};

const HdCodec kHdCodecs[] = {
    {"ProRes422HQ", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", "hd-prores.mov", "rgba64be"},
    {"H264", "-c:v libx264 -pix_fmt yuv420p -g 24 -bf 2", "hd-h264.mp4", "argb"},
    {"MJPEG", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", "hd-mjpeg.mov", "argb"},
};

// Made once per run in a folder of its own, gone at exit.
const std::string& HdMovie(const HdCodec& c) {
  static std::map<const HdCodec*, std::string> made;
  static const std::string dir = [] {
    char folder[] = "/tmp/qm-movies-hd-XXXXXX";
    return std::string(mkdtemp(folder) ? folder : "");
  }();
  static const bool cleaned = [] {
    std::atexit([] {
      for (auto& m : made) unlink(m.second.c_str());
      rmdir(dir.c_str());
    });
    return true;
  }();
  (void)cleaned;
  auto it = made.find(&c);
  if (it != made.end()) return it->second;
  std::string path = dir + "/" + c.file;
  std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v " +
                    std::to_string(kHdFrames) + " " + c.encode + " '" + path + "' </dev/null >/dev/null 2>&1";
  if (dir.empty() || access("/usr/bin/ffmpeg", X_OK) != 0 || std::system(cmd.c_str()) != 0) path.clear();
  return made.emplace(&c, path).first->second;
}

std::map<std::string, double>& Rates() {
  static std::map<std::string, double> rates;
  return rates;
}

double Rate(benchmark::State& state, std::chrono::steady_clock::time_point start, int frames) {
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s > 0 ? state.iterations() * double(frames) / s : 0;
}

void HdOurs(benchmark::State& state, const HdCodec* c) {
  const std::string& path = HdMovie(*c);
  if (path.empty()) return state.SkipWithError("ffmpeg missing");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BVfetch f;
    if (!f.Open(path.c_str())) return state.SkipWithError("cannot open");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kHdFrames; ++n) Fetch(f, n);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (seconds > 0) Rates()[std::string(c->name) + " ours"] = state.iterations() * double(kHdFrames) / seconds;
  state.SetItemsProcessed(state.iterations() * kHdFrames);
}

void HdFfmpeg(benchmark::State& state, const HdCodec* c) {
  const std::string& path = HdMovie(*c);
  if (path.empty()) return state.SkipWithError("ffmpeg missing");
  std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt " + c->pixelFormat +
                    " -y /dev/null </dev/null >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
  Rates()[std::string(c->name) + " ffmpeg"] = Rate(state, start, kHdFrames);
  state.SetItemsProcessed(state.iterations() * kHdFrames);
}

void HdRatio(benchmark::State& state, const HdCodec* c) {
  for (auto _ : state) benchmark::DoNotOptimize(c);
  const double ours = Rates()[std::string(c->name) + " ours"], theirs = Rates()[std::string(c->name) + " ffmpeg"];
  if (ours <= 0 || theirs <= 0) return state.SkipWithError("the pair did not run");
  state.counters["ratio"] = ours / theirs;
}

const bool kHdRegistered = [] {
  for (const HdCodec& c : kHdCodecs) {
    const std::string name = std::string("BM_Hd") + c.name;
    benchmark::RegisterBenchmark((name + "_Ours").c_str(), HdOurs, &c)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((name + "_FfmpegDecodeAndConvert").c_str(), HdFfmpeg, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "_RatioToFfmpeg").c_str(), HdRatio, &c)->Iterations(1);
  }
  return true;
}();

}  // namespace
