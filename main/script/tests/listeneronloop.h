// The listener over loopback sockets, served by this thread's main loop as
// the program's main thread serves it, for tests whose clients run on
// threads of their own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "core/base/globals.h"
#include "platform/tests/wintest.h"
#include "scene/qili.h"
#include "script/listener.h"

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
