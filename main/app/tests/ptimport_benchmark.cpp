// A tracker-location file of 2,000 lines read into a new scene: every line
// short, or every line longer than 259 characters (x y z, then a long name).
// The counter "lines" gives the lines per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/ptimport.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "testing/scratch.h"

namespace {

constexpr int kLines = 2000;

std::string LocationsFile(const char* name, int nameLength) {
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    std::string tracker = "P" + std::to_string(i) + "_";
    tracker.resize(static_cast<size_t>(nameLength), 'n');
    text += std::to_string(i) + " 0.5 -2 " + tracker + "\n";
  }
  const std::string path = ScratchPath(name);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path;
}

void Import(benchmark::State& state, int nameLength) {
  const std::string path = LocationsFile(nameLength > 259 ? "long.txt" : "short.txt", nameLength);
  for (auto _ : state) {
    state.PauseTiming();
    QilI scene(1);
    NewScene(nullptr, &scene);
    scene.mondoDepth++;
    state.ResumeTiming();
    ImportTrackerLocations(&scene, path.c_str());
    benchmark::DoNotOptimize(scene.GetCount(A_TRACKER));
    state.PauseTiming();
    scene.mondoDepth--;
    state.ResumeTiming();
  }
  state.counters["lines"] = kLines;
  std::remove(path.c_str());
}

BENCHMARK_CAPTURE(Import, ShortLines, 40)->Name("LocationImport/ShortLines")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, LongLines, 400)->Name("LocationImport/LongLines")->Unit(benchmark::kMillisecond);

}  // namespace
