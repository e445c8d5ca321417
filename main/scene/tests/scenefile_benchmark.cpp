// Writing and reading a scene of 10,000 trackers x 1,000 frames (160 MB),
// beside plain zlib moving the same bytes through the same gzip modes.
// Reports MB/s of uncompressed scene bytes, then the scene's speed as a
// ratio of zlib's. The write's flush to the disk is timed on a line of its
// own: zlib's write has none. zlib reads twice: into one buffer it keeps
// (in memory after the first run) and into memory new to each read, as a
// scene's tree is; the read's goal is against the second.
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
  // Argument 1: 0 into the kept buffer, 1 into new memory each time.
  std::vector<uint8_t> kept(bytes.size());
  const bool fresh = state.range(1) != 0;
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> made(fresh ? new uint8_t[bytes.size()] : nullptr);
    uint8_t* back = fresh ? made.get() : kept.data();
    gzFile gz = gzopen(path.c_str(), "rb");
    for (size_t at = 0; at < bytes.size(); at += kScenePiece) {
      size_t n = bytes.size() - at < kScenePiece ? bytes.size() - at : kScenePiece;
      gzread(gz, back + at, static_cast<unsigned>(n));
    }
    gzclose(gz);
    benchmark::DoNotOptimize(back);
    // As the scene's tree is freed: not part of the read.
    state.PauseTiming();
    made.reset();
    state.ResumeTiming();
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

void Args(benchmark::internal::Benchmark* b, int64_t mode, int iterations, int repetitions,
          int64_t fresh = -1) {
  if (fresh < 0)
    b->Arg(mode);
  else
    b->Args({mode, fresh});
  b->Unit(benchmark::kMillisecond)->Iterations(iterations)->Repetitions(repetitions);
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
BENCHMARK(BM_ZlibRead)->Apply([](auto* b) { Args(b, 0, 2, 5, 0); });
BENCHMARK(BM_ZlibRead)->Apply([](auto* b) { Args(b, 0, 2, 5, 1); });
BENCHMARK(BM_SceneRead)->Apply([](auto* b) { Args(b, 1, 2, 5); });
BENCHMARK(BM_ZlibRead)->Apply([](auto* b) { Args(b, 1, 2, 5, 0); });
BENCHMARK(BM_ZlibRead)->Apply([](auto* b) { Args(b, 1, 2, 5, 1); });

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
  // A read's goal is against zlib into new memory: the scene's tree is
  // new memory, and a third or more of its read goes in the page faults of
  // making it (perf, stored mode: 40 %), which zlib's kept buffer no longer
  // pays after its first run. With freed memory kept mapped
  // (MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ of gigabytes) the
  // scene read passes zlib's kept-buffer line too.
  void PrintRatios() const {
    std::printf(
        "\nscene speed / zlib speed, fastest runs (goal: at least 0.90x; a read's\n"
        "against zlib into new memory, as the scene's tree is)\n");
    struct Line {
      const char* op;
      const char* zlibArgs;  // after the mode
      const char* peer;
    } const lines[] = {{"Write", "", ""},
                       {"Read", "/1", " (zlib into new memory)"},
                       {"Read", "/0", " (zlib into a buffer it keeps)"}};
    for (const Line& line : lines)
      for (int mode : {0, 1}) {
        auto scene = seconds.find(std::string("BM_Scene") + line.op + "/" + std::to_string(mode));
        auto zlib = seconds.find(std::string("BM_Zlib") + line.op + "/" + std::to_string(mode) +
                                 line.zlibArgs);
        if (scene == seconds.end() || zlib == seconds.end()) continue;
        std::printf("  %-5s %-10s %.2fx%s\n", line.op, mode ? "compressed" : "stored",
                    zlib->second / scene->second, line.peer);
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
