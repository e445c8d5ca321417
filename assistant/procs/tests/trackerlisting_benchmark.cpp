// Listing a scene's 2,000 trackers with TKtrkscn through the main program's
// own listener, beside a Python client that locks and reads the same ids a
// thousand requests a line, as TKtrkscn asks them, in one run.
// The listener runs in this process's main loop, as in the program; the
// benchmarks run on another thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/listings.h"
#include "assistant/shell/options.h"
#include "scene/master.h"
#include "script/listenertms.h"
#include "script/tests/listenerhost.h"

namespace {

constexpr const char* kPin = "benchPIN.213";
constexpr int kTrackers = 2000;
int gPort = 0;

// The tamsel string rule that tells the session the trackers' tag.
void TrackerTag(RCLWorld& w) {
  RAtomList body;
  for (const char* word : {"the", "tamsel", "string", "for"}) body.Add(w.NewWord(word));
  body.Add(w.NewNonTerm("tracker"));
  w.NewRule(w.NewNonTerm("string"), body, w.FindProc("LLgetval", 0))
      ->SetAuxiliary(new RCLXTree(kXTerminal, w.NewString("TRK")));
}

bool Connect(RCLWorld& w) {
  TheParluneOptions.port = gPort;
  TheParluneOptions.pin = kPin;
  return w.face->Open();
}

// Made once through the listener, outside every timing.
bool MakeTrackers() {
  static bool made = false;
  if (made) return true;
  RCLWorld w;
  if (!Connect(w)) return false;
  QilFace* face = w.face;
  face->Begin();
  for (int i = 0; i < kTrackers; ++i) {
    face->EmitI(0);
    face->SendS("TRK");
    face->SendIdent("CREATENEWTMSvar");
  }
  for (int i = 0; i < kTrackers; ++i) face->NextI();
  face->AddUndo("trackers");
  face->Unlock();
  return made = true;
}

void BM_TKtrkscn(benchmark::State& state) {
  if (!MakeTrackers()) return state.SkipWithError("no connection");
  RCLWorld w;
  TrackerTag(w);
  if (!Connect(w)) return state.SkipWithError("no connection");
  int listed = 0;
  for (auto _ : state) {
    RCLXTree* all = TKtrkscn(nullptr, nullptr, nullptr, &w);
    listed = all ? all->Count() : 0;
    RCLXTree::Release(all);
    w.TidySession();  // the engine unlocks after every event
  }
  state.counters["rows"] = listed;
  state.SetItemsProcessed(state.iterations() * listed);
}

void BM_PythonThousandRowsALine(benchmark::State& state) {
  if (!MakeTrackers()) return state.SkipWithError("no connection");
  const std::string command = std::string("/usr/bin/python3 ") + QM_TRACKER_PEER + " " + std::to_string(gPort) +
                              " '" + kPin + "' 3";
  for (auto _ : state) {
    double ms = 0, rows = 0;
    FILE* p = popen(command.c_str(), "r");
    if (!p || std::fscanf(p, "%lf %lf", &ms, &rows) != 2) state.SkipWithError("the Python peer did not run");
    if (p) pclose(p);
    state.SetIterationTime(ms * 1e-3);
    state.counters["rows"] = rows;
    state.SetItemsProcessed(static_cast<int64_t>(rows));
  }
}

BENCHMARK(BM_TKtrkscn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonThousandRowsALine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  InstallListenerScriptWords();
  return RunBenchmarksBesideListener(argc, argv, kPin, [](int port) {
    gPort = port;
    NewScene(listenerhost::Scene());
  });
}
