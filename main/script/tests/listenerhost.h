// The main program's listener served in a benchmark's own process: a main
// window whose procedure runs the listener's main-thread words and its
// lock, the window layer's loop on the main thread, and the benchmarks on
// another thread, as in the program.
#pragma once

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "core/base/globals.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/listener.h"

namespace listenerhost {

inline QilI*& Scene() {
  static QilI* scene = nullptr;
  return scene;
}

inline LRESULT MainProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* client = reinterpret_cast<ListenerClient*>(l);
  if (msg == kMsgListenerCommand) return ListenerMainCommand(Scene(), client, static_cast<int>(w));
  if (msg == kMsgListenerLock) {
    ListenerLockLoop(Scene(), client);
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace listenerhost

// Starts the listener with the PIN, hands its port to ready, and runs the
// benchmarks; the process's exit code.
inline int RunBenchmarksBesideListener(int argc, char** argv, const char* pin, void (*ready)(int port)) {
  benchmark::Initialize(&argc, argv);
  InitApplication(0);
  // Without a display the main window receives no messages, and the
  // listener's first lock would wait for ever.
  if (!HaveDisplay()) {
    std::fprintf(stderr, "%s needs a display: tools/xvfb-test runs it on a private one\n", argv[0]);
    return 1;
  }
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = listenerhost::MainProc;
  wc.lpszClassName = "QmListenerBench";
  RegisterClass(&wc);
  QilI scene(0);
  listenerhost::Scene() = &scene;
  TheSceneInterface = &scene;
  scene.mainWindow = CreateWindowEx(0, "QmListenerBench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
  if (!StartListener(0, pin)) return 1;
  ready(ListenerPort());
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
