// Reading a long key-map file: 20,000 and 80,000 lines, each binding a key
// of its own, so every line adds to the map it is looked up in.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/keymgr.h"

namespace {

std::string WriteKeyFile(int lines) {
  char path[] = "/tmp/keymap_benchmark_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  FILE* f = std::fopen(path, "w");
  for (int i = 0; i < lines; ++i) std::fprintf(f, "%x F9 Solver Panel\n", 0x10 + i);
  std::fclose(f);
  return path;
}

void BM_ReadKeyMapFile(benchmark::State& state) {
  const std::string path = WriteKeyFile(static_cast<int>(state.range(0)));
  KeyMgr km;
  ScriptNames none;
  km.BuildContextsAndNames();
  km.BuildRegistry(none, none, none);
  for (auto _ : state) {
    km.ResetKeyMapToFactory();
    km.ReadKeyMapFile(path.c_str());
    benchmark::DoNotOptimize(km.bindings.Count());
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadKeyMapFile)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
