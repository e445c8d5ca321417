// Writing and reading a scene of 10,000 trackers x 1,000 frames (160 MB),
// beside plain zlib moving the same bytes through the same gzip modes.
// Reports MB/s of uncompressed scene bytes, then the scene's speed as a
// ratio of zlib's. The write's flush to the disk is timed on a line of its
// own: zlib's write has none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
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

std::string TempPath(const char* name) {
  return "/tmp/qm_bench_" + std::to_string(getpid()) + name;
}

const char* Mode(int compressed) { return compressed ? "wb9" : "wb0"; }

void Processed(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SceneBytes().size()));
}

void BM_SceneWrite(benchmark::State& state) {
  Scene* db = BigScene();
  const std::string path = TempPath(".qmf");
  SetSceneSyncSkipped(true);
  for (auto _ : state)
    if (!WriteSceneTree(db->root, path.c_str(), Mode(static_cast<int>(state.range(0)))))
      state.SkipWithError(IoErrorText());
  SetSceneSyncSkipped(false);
  Processed(state);
  std::remove(path.c_str());
}

// The flush a scene write ends with, of a file just written.
void BM_SceneWriteSync(benchmark::State& state) {
  Scene* db = BigScene();
  const std::string path = TempPath("s.qmf");
  SetSceneSyncSkipped(true);
  for (auto _ : state) {
    state.PauseTiming();
    WriteSceneTree(db->root, path.c_str(), Mode(static_cast<int>(state.range(0))));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    state.ResumeTiming();
    if (fd < 0 || fsync(fd) != 0) state.SkipWithError("fsync failed");
    if (fd >= 0) close(fd);
  }
  SetSceneSyncSkipped(false);
  Processed(state);
  std::remove(path.c_str());
}

void BM_SceneRead(benchmark::State& state) {
  const std::string path = TempPath("r.qmf");
  WriteSceneTree(BigScene()->root, path.c_str(), Mode(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto back = std::make_unique<Scene>();
    if (!back->ReadFile(path.c_str())) state.SkipWithError(SceneReadErrorText());
    // Reading ends with the tree; freeing it is not part of it.
    state.PauseTiming();
    back.reset();
    state.ResumeTiming();
  }
  Processed(state);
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
  Processed(state);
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
  Processed(state);
  std::remove(path.c_str());
}

// The fastest of the repetitions: on a shared machine the others measure
// the load as much as the code.
double Fastest(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}

void Args(benchmark::internal::Benchmark* b, int64_t mode, int iterations, int repetitions) {
  b->Arg(mode)->Unit(benchmark::kMillisecond)->Iterations(iterations)->Repetitions(repetitions);
  b->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);
}

// Argument: 0 stored blocks (the default), 1 best compression. Each scene
// line sits beside its zlib line, so that both see the same machine load.
BENCHMARK(BM_SceneWrite)->Apply([](auto* b) { Args(b, 0, 2, 5); });
BENCHMARK(BM_ZlibWrite)->Apply([](auto* b) { Args(b, 0, 2, 5); });
BENCHMARK(BM_SceneWrite)->Apply([](auto* b) { Args(b, 1, 1, 3); });
BENCHMARK(BM_ZlibWrite)->Apply([](auto* b) { Args(b, 1, 1, 3); });
BENCHMARK(BM_SceneWriteSync)->Apply([](auto* b) { Args(b, 0, 1, 3); });
BENCHMARK(BM_SceneRead)->Apply([](auto* b) { Args(b, 0, 2, 5); });
BENCHMARK(BM_ZlibRead)->Apply([](auto* b) { Args(b, 0, 2, 5); });
BENCHMARK(BM_SceneRead)->Apply([](auto* b) { Args(b, 1, 2, 5); });
BENCHMARK(BM_ZlibRead)->Apply([](auto* b) { Args(b, 1, 2, 5); });

// The console lines, and the fastest time of each benchmark kept for the
// ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.aggregate_name == "min")
        seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nscene speed / zlib speed, fastest runs (goal: at least 0.90x)\n");
    for (const char* op : {"Write", "Read"})
      for (int mode : {0, 1}) {
        auto scene = seconds.find(std::string("BM_Scene") + op + "/" + std::to_string(mode));
        auto zlib = seconds.find(std::string("BM_Zlib") + op + "/" + std::to_string(mode));
        if (scene == seconds.end() || zlib == seconds.end()) continue;
        std::printf("  %-5s %-10s %.2fx\n", op, mode ? "compressed" : "stored",
                    zlib->second / scene->second);
      }
    auto sync = seconds.find("BM_SceneWriteSync/0");
    if (sync != seconds.end())
      std::printf("  the write's flush to the disk: %.1f ms\n", sync->second);
  }

private:
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
