// The world built again from the user's rules file, as every update of the
// ground rules builds it: the shipped ground rules loaded, then a rules
// file of n taught sentences read back a statement a line. Times are per
// rebuild; a rebuild that grows with its file keeps statements/s flat.
// peak_rss_MB is the process's high-water mark, strict only for a size run
// alone (--benchmark_filter).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assistant/engine/rulestore.h"
#include "assistant/engine/world.h"
#include "assistant/shell/hotstream.h"
#include "core/base/folders.h"
#include "testing/scratch.h"

namespace {

// The application and user folders of the run, the ground rules in place.
struct Folders {
  Folders() : app(MakeScratchDir("app")), user(MakeScratchDir("user")) {
    std::filesystem::copy_file(QM_GROUND_RULES, app + "/parlune_ground_rules.xml");
    AppFolder = app.data();
    UserFolder = user.data();
  }
  std::string app, user;
};

const Folders& TheFolders() {
  static const Folders folders;
  return folders;
}

// Start-up and the rule files it queued, run as the engine runs them.
void StartAndRead(RCLWorld& w) {
  w.speechOn = 0;
  w.StartupLogic();
  while (HotLine* e = w.eventQueue->TakePending()) w.ProcessHot(e);
}

// n definitions as the save writes them, each of its own phrase; the
// maker is the user folder's own.
void WriteRulesFile(int n) {
  const Folders& f = TheFolders();
  uint64_t maker = 0;
  {
    RCLWorld w;
    StartAndRead(w);
    maker = w.CreatorID();
  }
  std::ofstream out(f.user + "/parlune_my_rules.plu", std::ios::binary);
  for (int k = 0; k < n; ++k)
    out << "define \"word " << k << "\" is a sentence do `$EXmeans` created by `" << maker
        << "` auxdata $ compoundsentence (what is " << k << " plus 2).\n";
}

void RebuildFromRulesFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WriteRulesFile(n);
  int read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(TheFolders().user + "/parlune.xml");
    state.ResumeTiming();
    RCLWorld w;
    StartAndRead(w);
    read = w.rules->LiveCount();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.counters["rules"] = read;
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

// The usual start: the saved world loaded, with a rules file of n
// statements beside it (its content checked, not read again). The trust
// check of the files it reads is part of it (core_distrust_benchmark gives
// the check's own share).
void StartFromSavedWorld(benchmark::State& state) {
  WriteRulesFile(static_cast<int>(state.range(0)));
  {
    RCLWorld w;
    StartAndRead(w);
    w.SaveLogic();
  }
  for (auto _ : state) {
    RCLWorld w;
    w.speechOn = 0;
    benchmark::DoNotOptimize(w.StartupLogic());
  }
}

BENCHMARK(StartFromSavedWorld)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK(RebuildFromRulesFile)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
