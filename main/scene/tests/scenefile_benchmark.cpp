// Writing and reading a scene of 10,000 trackers x 1,000 frames, beside plain
// zlib moving the same bytes through the same gzip modes. Reports MB/s of
// uncompressed scene bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/scenefile.h"
#include "scene/tests/scenefixture.h"

namespace {

constexpr int kTrackers = 10000, kFrames = 1000;

Scene* BigScene() {
  static Scene* db = [] {
    auto* s = new Scene;
    s->mondoDepth++;
    for (int t = 0; t < 16; t++) s->NewNodeTab(t);
    TrackerHist def = {-1, 0, 0, 0};
    for (int r = 0; r < kTrackers; r++) {
      s->NewNodeTab(2, r);
      s->SetString("Tracker", 2, r, 0);
      s->NewList(DT_TRACKERHIST, &def, sizeof def, 2, r, 1);
      auto* list = static_cast<ListHdr*>(s->GetNode(2, r, 1));
      list->PadToCount(kFrames);
      for (int f = 0; f < kFrames; f++) {
        TrackerHist h = {f, 0.001f * f + r, -0.002f * f, 0.9f};
        *reinterpret_cast<TrackerHist*>(list->Elem(f)) = h;
      }
    }
    s->mondoDepth--;
    return s;
  }();
  return db;
}

const std::vector<uint8_t>& SceneBytes() {
  static std::vector<uint8_t> bytes = [] {
    scenefixture::Encoder e(false);
    e.Node(BigScene()->root);
    return e.out;
  }();
  return bytes;
}

std::string TempPath(const char* name) { return "/tmp/qm_bench_" + std::to_string(getpid()) + name; }

const char* Mode(int compressed) { return compressed ? "wb9" : "wb0"; }

void BM_SceneWrite(benchmark::State& state) {
  Scene* db = BigScene();
  const std::string path = TempPath(".qmf");
  for (auto _ : state)
    if (!WriteSceneTree(db->root, path.c_str(), Mode(static_cast<int>(state.range(0)))))
      state.SkipWithError(IoErrorText());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SceneBytes().size()));
  std::remove(path.c_str());
}

void BM_SceneRead(benchmark::State& state) {
  const std::string path = TempPath("r.qmf");
  WriteSceneTree(BigScene()->root, path.c_str(), Mode(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    Scene back;
    if (!back.ReadFile(path.c_str())) state.SkipWithError(SceneReadErrorText());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SceneBytes().size()));
  std::remove(path.c_str());
}

void BM_ZlibWrite(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = SceneBytes();
  const std::string path = TempPath(".gz");
  for (auto _ : state) {
    gzFile gz = gzopen(path.c_str(), Mode(static_cast<int>(state.range(0))));
    for (size_t at = 0; at < bytes.size(); at += kScenePiece) {
      size_t n = bytes.size() - at < kScenePiece ? bytes.size() - at : kScenePiece;
      gzwrite(gz, bytes.data() + at, static_cast<unsigned>(n));
    }
    gzclose(gz);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  std::remove(path.c_str());
}

void BM_ZlibRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = SceneBytes();
  const std::string path = TempPath("r.gz");
  {
    gzFile gz = gzopen(path.c_str(), Mode(static_cast<int>(state.range(0))));
    gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(gz);
  }
  std::vector<uint8_t> back(bytes.size());
  for (auto _ : state) {
    gzFile gz = gzopen(path.c_str(), "rb");
    for (size_t at = 0; at < back.size(); at += kScenePiece) {
      size_t n = back.size() - at < kScenePiece ? back.size() - at : kScenePiece;
      gzread(gz, back.data() + at, static_cast<unsigned>(n));
    }
    gzclose(gz);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  std::remove(path.c_str());
}

// Argument: 0 stored blocks (the default), 1 best compression.
BENCHMARK(BM_SceneWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ZlibWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SceneRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ZlibRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
