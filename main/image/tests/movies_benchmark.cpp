// Decoding speed of the sample-cursor fetcher, sequential and random
// access, beside ffmpeg's own decode of the same file (-f null) in one run;
// and the movie reader on one core beside ffmpeg on one thread over natural
// MJPEG, H.264 and ProRes 422 HQ frames (below). frames per second =
// items_per_second; and a movie's open beside its user data, and a long
// plain movie's open, each beside ffprobe's (below).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "image/abfetch.h"
#include "image/avlayer/avlasset.h"
#include "image/avlayer/avludta.h"
#include "image/bvfetch.h"
#include "image/imgbuffer.h"
#include "image/qtreader.h"
#include "image/tests/movieboxes.h"
#include "image/tests/userdatafixture.h"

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

// ---- opening a movie with many user-data items ----------------------------
//
// One open of a small MJPEG movie whose video track holds n tiny user-data
// items (9 bytes each), beside the same movie without them (n = 0), and of
// one with n QuickTime metadata keys: the time grows with n, not with its
// square.

const std::string& UserDataMovie(int items) {
  static std::map<int, std::string> made;
  auto it = made.find(items);
  if (it != made.end()) return it->second;
  std::string path = "/tmp/qm-movies-udta-" + std::to_string(getpid()) + "-" + std::to_string(items) + ".mov";
  const std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:d=0.2 -c:v mjpeg '" +
                          path + "' </dev/null >/dev/null 2>&1";
  std::string error;
  if (access("/usr/bin/ffmpeg", X_OK) != 0 || std::system(cmd.c_str()) != 0 ||
      !AvlAddUserData(path, userdatafixture::ManyItems(items), &error))
    path.clear();
  if (made.empty())
    std::atexit([] {
      for (auto& m : made) unlink(m.second.c_str());
    });
  return made.emplace(items, path).first->second;
}

// The same movie with n QuickTime metadata keys ("key000001=v"), written by
// ffmpeg from a metadata file.
const std::string& MetadataKeysMovie(int keys) {
  static std::map<int, std::string> made;
  auto it = made.find(keys);
  if (it != made.end()) return it->second;
  const std::string stem = "/tmp/qm-movies-keys-" + std::to_string(getpid()) + "-" + std::to_string(keys);
  std::string path = stem + ".mov";
  {
    std::ofstream meta(stem + ".txt");
    meta << ";FFMETADATA1\n";
    char line[32];
    for (int i = 0; i < keys; ++i) meta.write(line, std::snprintf(line, sizeof line, "key%06d=v\n", i));
  }
  const std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:d=0.2 -i '" + stem +
                          ".txt' -map_metadata 1 -c:v mjpeg -movflags use_metadata_tags '" + path +
                          "' </dev/null >/dev/null 2>&1";
  if (access("/usr/bin/ffmpeg", X_OK) != 0 || std::system(cmd.c_str()) != 0) path.clear();
  unlink((stem + ".txt").c_str());
  if (made.empty())
    std::atexit([] {
      for (auto& m : made) unlink(m.second.c_str());
    });
  return made.emplace(keys, path).first->second;
}

void OpenMovie(benchmark::State& state, const std::string& path, int64_t items = -1) {
  if (path.empty()) return state.SkipWithError("ffmpeg missing");
  for (auto _ : state) {
    std::unique_ptr<AvlAsset> asset = AvlAsset::Open(path.c_str());
    if (!asset) return state.SkipWithError("cannot open");
    benchmark::DoNotOptimize(asset.get());
  }
  state.SetItemsProcessed(state.iterations() * (items < 0 ? state.range(0) : items));
}

void BM_OpenMovie(benchmark::State& state) { OpenMovie(state, UserDataMovie(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_OpenMovie)->Arg(0)->Arg(20000)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffprobe's open of a movie (its streams and format), the peer of our
// opens; its process's start is in its time.
void FfprobeOpen(benchmark::State& state, const std::string& path) {
  if (path.empty() || access("/usr/bin/ffprobe", X_OK) != 0)
    return state.SkipWithError("ffmpeg missing");
  const std::string cmd =
      "/usr/bin/ffprobe -v error -show_streams -show_format '" + path + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffprobe failed");
}

void BM_FfprobeOpenMovie(benchmark::State& state) {
  FfprobeOpen(state, UserDataMovie(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FfprobeOpenMovie)->Arg(0)->Arg(160000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- opening a long plain movie ----------------------------------------------
//
// A 20-second 640 x 360 H.264 MP4 of a noisy picture (about 90 MB, frames of
// some 190 kB, B-frames and an edit list), opened from the page cache:
// counter read_share, the part of the file the open read (the sample
// tables answer; a pass over the packets read all of it); beside ffprobe's
// open of it.
const std::string& LongPlainMovie() {
  static std::string path = [] {
    std::string p = "/tmp/qm-movies-long-" + std::to_string(getpid()) + ".mp4";
    const std::string cmd =
        "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i "
        "testsrc2=size=640x360:rate=24:duration=20 "
        "-vf noise=alls=60:allf=t -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -bf 2 '" +
        p + "' </dev/null >/dev/null 2>&1";
    if (access("/usr/bin/ffmpeg", X_OK) != 0 || std::system(cmd.c_str()) != 0) return std::string();
    std::atexit([] { unlink(LongPlainMovie().c_str()); });
    return p;
  }();
  return path;
}

void BM_OpenLongPlainMovie(benchmark::State& state) {
  const std::string& path = LongPlainMovie();
  if (path.empty()) return state.SkipWithError("ffmpeg missing");
  int64_t read = 0;
  for (auto _ : state) {
    std::unique_ptr<AvlAsset> asset = AvlAsset::Open(path.c_str());
    if (!asset) return state.SkipWithError("cannot open");
    read = asset->BytesReadAtOpen();
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  state.counters["read_share"] = static_cast<double>(read) / static_cast<double>(in.tellg());
}
BENCHMARK(BM_OpenLongPlainMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfprobeOpenLongPlainMovie(benchmark::State& state) { FfprobeOpen(state, LongPlainMovie()); }
BENCHMARK(BM_FfprobeOpenLongPlainMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMovieKeys(benchmark::State& state) {
  OpenMovie(state, MetadataKeysMovie(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenMovieKeys)->Arg(1000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain movie with n metadata keys (and an item for each) placed where
// the demuxer would read them unless they are counted: 1 a top-level box
// before the movie box, 2 a movie-level box of handlers mdta then mdir,
// 3 a keyless mdta box and then a box holding them; 0 is the placement the
// muxer writes (one movie-level box of handler mdta). Each placement opens
// in about the time of placement 0, and the time grows with n.
const std::string& PlacedKeysMovie(int placement, int keys) {
  static std::map<std::pair<int, int>, std::string> made;
  auto it = made.find({placement, keys});
  if (it != made.end()) return it->second;
  std::string path;
  const std::string& plain = UserDataMovie(0);
  if (!plain.empty()) {
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    using namespace movieboxes;
    const std::string keyed = KeysBox(NumberedKeys(keys)) + ItemListBox(OneItemAKey(keys));
    const std::string placed =
        placement == 0   ? Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + keyed))
        : placement == 1 ? Inserted(bytes, {}, Box("meta", Handler("mdta") + keyed))
        : placement == 2 ? Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + Handler("mdir") + keyed))
                         : Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + ItemListBox({})) +
                                                         Box("meta", Handler("mdir") + keyed));
    path = "/tmp/qm-movies-placed-" + std::to_string(getpid()) + "-" + std::to_string(placement) + "-" +
           std::to_string(keys) + ".mov";
    std::ofstream(path, std::ios::binary) << placed;
  }
  if (made.empty())
    std::atexit([] {
      for (auto& m : made) unlink(m.second.c_str());
    });
  return made.emplace(std::make_pair(placement, keys), path).first->second;
}

void BM_OpenMovieKeysPlaced(benchmark::State& state) {
  OpenMovie(state, PlacedKeysMovie(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), state.range(1));
}
BENCHMARK(BM_OpenMovieKeysPlaced)
    ->ArgsProduct({{0, 1, 2, 3}, {20000, 40000, 80000, 160000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- one core beside ffmpeg, natural frames ---------------------------------
//
// What a user gets: the movie reader's frames as image buffers, read in
// order on one core, beside ffmpeg decoding the same file on one thread
// (-threads 1) and converting to the same pixels (A, R, G, B: the bytes the
// reader's buffers hold, reordered). Both run pinned to one processor, one
// after the other in each iteration; ffmpeg's start (a run to its first
// frame) is taken off its time. Counters per repetition: both frame rates
// and their ratio (above 1: ours is faster).

constexpr int kNaturalFrames = 96;
const char* const kNaturalStill = "/usr/share/doc/opencv-doc/examples/data/aloeL.jpg";

struct OneCoreCodec {
  const char* name;
  const char* encode;       // ffmpeg's encoder options
  const char* file;         // the movie's name
  const char* pixelFormat;  // ffmpeg's name of the pixels our buffers hold
};

const OneCoreCodec kOneCoreCodecs[] = {
    {"MJPEG", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", "natural-mjpeg.mov", "argb"},
    {"H264", "-c:v libx264 -pix_fmt yuv420p -g 24 -bf 2", "natural-h264.mp4", "argb"},
    {"ProRes422HQ", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", "natural-prores.mov", "rgba64le"},
};

// 960 x 540 windows panning over a photograph, made once per run in a
// folder of its own, gone at exit; empty when ffmpeg or the still is missing.
const std::string& NaturalMovie(const OneCoreCodec& c) {
  static std::map<const OneCoreCodec*, std::string> made;
  static const std::string dir = [] {
    char folder[] = "/tmp/qm-movies-natural-XXXXXX";
    std::string d = mkdtemp(folder) ? folder : "";
    std::atexit([] {
      for (auto& m : made) {
        unlink(m.second.c_str());
        unlink((m.second.substr(0, m.second.rfind('.')) + ".bvtimes").c_str());
      }
      rmdir(dir.c_str());
    });
    return d;
  }();
  auto it = made.find(&c);
  if (it != made.end()) return it->second;
  std::string path = dir + "/" + c.file;
  std::string cmd = std::string("/usr/bin/ffmpeg -nostdin -v error -y -loop 1 -i ") + kNaturalStill +
                    " -vf \"crop=960:540:'mod(n*3,320)':'mod(n*2,570)'\" -frames:v " +
                    std::to_string(kNaturalFrames) + " " + c.encode + " '" + path + "' </dev/null >/dev/null 2>&1";
  if (dir.empty() || access("/usr/bin/ffmpeg", X_OK) != 0 || access(kNaturalStill, R_OK) != 0 ||
      std::system(cmd.c_str()) != 0)
    path.clear();
  return made.emplace(&c, path).first->second;
}

// Pins the calling thread (and what it starts: the decoder's threads, the
// ffmpeg child) to the processor it runs on; the old mask comes back after.
class OneCore {
 public:
  OneCore() {
    sched_getaffinity(0, sizeof before, &before);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { sched_setaffinity(0, sizeof before, &before); }

 private:
  cpu_set_t before;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for ffmpeg to decode and convert `frames` frames, or < 0.
double FfmpegSeconds(const std::string& path, const char* pixelFormat, int frames) {
  const std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -threads 1 -i '" + path +
                          "' -threads 1 -frames:v " + std::to_string(frames) + " -f rawvideo -pix_fmt " +
                          pixelFormat + " -y /dev/null </dev/null >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  return std::system(cmd.c_str()) == 0 ? SecondsSince(start) : -1;
}

void OneCoreBesideFfmpeg(benchmark::State& state, const OneCoreCodec* c) {
  const std::string& path = NaturalMovie(*c);
  if (path.empty()) return state.SkipWithError("ffmpeg or the still missing");
  OneCore pinned;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // A fresh reader each pass, as a new playback of the whole movie; its
    // opening is not timed.
    QTReader r;
    r.SetWriteIndex(0);
    Str p(path.c_str());
    if (!r.Open(&p) || r.FrameCount() != kNaturalFrames) return state.SkipWithError("cannot open");
    ReadOptions o;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kNaturalFrames; ++n) {
      ImgBuffer* b = r.ReadFrame(n, &o);
      if (!b) return state.SkipWithError("frame missing");
      benchmark::DoNotOptimize(b);
      delete b;
    }
    const double s = SecondsSince(start);
    const double all = FfmpegSeconds(path, c->pixelFormat, kNaturalFrames);
    const double first = FfmpegSeconds(path, c->pixelFormat, 1);
    if (all < 0 || first < 0) return state.SkipWithError("ffmpeg failed");
    state.SetIterationTime(s);
    ours += s;
    theirs += all - first;
  }
  state.SetItemsProcessed(state.iterations() * kNaturalFrames);
  const double n = double(state.iterations());
  state.counters["ours_fps"] = n * kNaturalFrames / ours;
  state.counters["ffmpeg_fps"] = n * (kNaturalFrames - 1) / theirs;
  state.counters["ratio"] = state.counters["ours_fps"] / state.counters["ffmpeg_fps"];
}

const bool kOneCoreRegistered = [] {
  for (const OneCoreCodec& c : kOneCoreCodecs)
    benchmark::RegisterBenchmark((std::string("BM_OneCore") + c.name + "_VsFfmpeg").c_str(), OneCoreBesideFfmpeg, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  return true;
}();

}  // namespace
