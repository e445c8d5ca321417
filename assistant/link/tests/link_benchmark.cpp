// Attribute reads per second through the assistant's session beside a
// plain client sending the same bytes, both against the main program's own
// listener with its script-object words, in one run. The main thread
// serves the window layer's loop (the lock and the main-thread words run
// there) while the benchmarks run on another thread, as in the program.
#include <benchmark/benchmark.h>

#include <string>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/options.h"
#include "script/listenertms.h"
#include "script/tests/listenerclient.h"
#include "script/tests/listenerhost.h"

namespace {

constexpr const char* kPin = "benchPIN.123";
int gPort = 0;

// The scene's axis mode, as the session reads it, under one lock.
void BM_ReadThroughSession(benchmark::State& state) {
  RCLWorld world;
  TheParluneOptions.port = gPort;
  TheParluneOptions.pin = kPin;
  if (!world.face->Open()) {
    state.SkipWithError("no connection");
    return;
  }
  QilFace* face = world.face;
  face->Lock();
  for (auto _ : state) {
    face->SendS("axisMode");
    face->SendS("SCENE");
    face->SendIdent("GETTMSATTRvar");
    std::string tag;
    face->NextS(tag);
    benchmark::DoNotOptimize(face->NextD());
    if (!face->IsOpen()) state.SkipWithError("link lost");
  }
  face->Unlock();
  state.SetItemsProcessed(state.iterations());
}

// The same bytes from a plain client that only waits for the line's end.
void BM_ReadThroughPlainClient(benchmark::State& state) {
  TestListenerClient c;
  if (!c.Open(gPort, kPin) || !c.Handshake("1")) {
    state.SkipWithError("no connection");
    return;
  }
  c.Ask("LOCK ");
  for (auto _ : state) {
    if (c.Ask("\"axisMode\" \"SCENE\" GETTMSATTRvar ") == "<timeout>") state.SkipWithError("no reply");
  }
  c.Ask("UNLOCK ");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReadThroughSession)->UseRealTime();
BENCHMARK(BM_ReadThroughPlainClient)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  InstallListenerScriptWords();
  return RunBenchmarksBesideListener(argc, argv, kPin, [](int port) { gPort = port; });
}
