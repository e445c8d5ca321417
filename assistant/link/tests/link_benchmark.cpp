// Attribute reads per second through the assistant's session beside a
// plain client sending the same bytes, both against the main program's own
// listener with its script-object words, in one run. The main thread
// serves the window layer's loop (the lock and the main-thread words run
// there) while the benchmarks run on another thread, as in the program.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <string>
#include <thread>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/options.h"
#include "core/base/globals.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/listenertms.h"
#include "script/tests/listenerclient.h"

namespace {

constexpr const char* kPin = "benchPIN.123";
int gPort = 0;
QilI* gScene = nullptr;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* client = reinterpret_cast<ListenerClient*>(l);
  if (msg == kMsgListenerCommand) {
    ListenerDispatchCommand(client, gScene, static_cast<int>(w));
    return 0;
  }
  if (msg == kMsgListenerLock) {
    ListenerLockLoop(gScene, client);
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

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
  benchmark::Initialize(&argc, argv);
  InitApplication(0);
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "QmLinkBench";
  RegisterClass(&wc);
  QilI scene(0);
  gScene = &scene;
  TheSceneInterface = &scene;
  scene.mainWindow = CreateWindowEx(0, "QmLinkBench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
  InstallListenerScriptWords();
  if (!StartListener(0, kPin)) return 1;
  gPort = ListenerPort();
  std::atomic<bool> done{false};
  std::thread runner([&] {
    benchmark::RunSpecifiedBenchmarks();
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  runner.join();
  benchmark::Shutdown();
  TheSceneInterface = nullptr;
  return 0;
}
