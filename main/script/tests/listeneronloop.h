// The listener over loopback sockets, served by this thread's main loop as
// the program's main thread serves it, for tests whose clients run on
// threads of their own.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "core/base/globals.h"
#include "platform/tests/wintest.h"
#include "scene/qili.h"
#include "script/listener.h"

// Runs `work` on the main thread the next time its loop is served (a
// client's lock loop and the modal loops included), from a client's
// thread; false when the loop was not served within ten seconds. The task
// outlives a wait that failed, so `work` holds nothing of the caller's
// frame by reference then.
inline bool OnMainLoop(std::function<void()> work) {
  struct Task {
    std::function<void()> work;
    std::atomic<bool> done{false};
  };
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  g_idle_add([](gpointer t) {
    auto* task = static_cast<std::shared_ptr<Task>*>(t);
    (*task)->work();
    (*task)->done = true;
    delete task;
    return G_SOURCE_REMOVE;
  }, new std::shared_ptr<Task>(task));
  for (int k = 0; k < 1000 && !task->done; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return task->done;
}

// Polls from a client's thread until `done`; false when the time-out
// passed first.
inline bool Within(int timeoutMs, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class ListenerOnLoopTest : public WindowTest {
 protected:
  static constexpr const char* kPin = "Pin_of.12chr";

  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }));
    scene = std::make_unique<QilI>(0);
    saved = TheSceneInterface;
    TheSceneInterface = scene.get();
    main = Top();
    scene->mainWindow = main;
    Override() = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
      auto* client = reinterpret_cast<ListenerClient*>(l);
      if (msg == kMsgListenerCommand) *result = ListenerMainCommand(scene.get(), client, static_cast<int>(w));
      if (msg == kMsgListenerLock) ListenerLockLoop(scene.get(), client);
      return msg == kMsgListenerCommand || msg == kMsgListenerLock;
    };
    ASSERT_EQ(StartListener(0, kPin), 1);
    port = ListenerPort();
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    // Connection threads end before the scene they may use goes.
    EXPECT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }, 10000));
    TheSceneInterface = saved;
    WindowTest::TearDown();
  }
  // Runs the clients' work on a thread while the main loop runs here.
  void OnClients(const std::function<void()>& work, int timeoutMs = 20000) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      work();
      done = true;
    });
    // Past the watchdog the loop still serves the clients, which may be
    // waiting on it; a client that never ends stops the test program.
    if (!RunUntil([&] { return done.load(); }, timeoutMs) && !RunUntil([&] { return done.load(); }, 30000)) {
      std::abort();
    }
    t.join();
  }

  std::unique_ptr<QilI> scene;
  QilI* saved = nullptr;
  HWND main = nullptr;
  int port = 0;
};
