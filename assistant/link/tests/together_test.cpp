// The assistant's session against the main program's own listener and
// script-object words: the words it sends exist, take their arguments in
// the order it pushes them, and answer what it reads. The session runs on
// a thread of its own while this thread serves the main loop, as the main
// program's main thread does.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/options.h"
#include "core/base/globals.h"
#include "platform/tests/wintest.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/listenertms.h"

namespace {

constexpr const char* kPin = "Pin_of.12chr";

class Together : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }));
    scene = std::make_unique<QilI>(0);
    saved = TheSceneInterface;
    TheSceneInterface = scene.get();
    scene->mainWindow = Top();
    Override() = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
      auto* client = reinterpret_cast<ListenerClient*>(l);
      if (msg == kMsgListenerCommand) ListenerDispatchCommand(client, scene.get(), static_cast<int>(w));
      if (msg == kMsgListenerLock) ListenerLockLoop(scene.get(), client);
      return msg == kMsgListenerCommand || msg == kMsgListenerLock;
    };
    InstallListenerScriptWords();
    ASSERT_EQ(StartListener(0, kPin), 1);
    TheParluneOptions.port = ListenerPort();
    TheParluneOptions.pin = kPin;
  }
  void TearDown() override {
    EXPECT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }, 10000));
    TheSceneInterface = saved;
    WindowTest::TearDown();
  }
  // Runs the steps on a thread of their own while this one serves the loop.
  void OnEngineThread(const std::function<void()>& steps) {
    std::atomic<bool> done{false};
    std::thread engine([&] {
      steps();
      done = true;
    });
    RunUntil([&] { return done.load(); }, 20000);
    engine.join();
  }
  // Words among the items of the last reply line: the listener's refusals.
  static std::string Refusals(QilFace* face) {
    std::string words;
    if (face->link)
      for (const ReplyItem& item : face->link->items)
        if (item.kind == REPLY_WORD) words += item.text + " ";
    return words;
  }
  std::unique_ptr<QilI> scene;
  QilI* saved = nullptr;
};

TEST_F(Together, TheSessionSpeaksTheListenersLanguage) {
  OnEngineThread([] {
    RCLWorld world;
    QilFace* face = world.face;
    ASSERT_TRUE(face->Open());
    EXPECT_FALSE(MainProgramVersion().empty());
    face->Lock();
    face->SendIdent("FRAME");
    EXPECT_EQ(face->PeekType(), REPLY_INT);
    face->Skip();
    world.axisMode = -5;
    face->VerifyAxisMode();
    EXPECT_NE(world.axisMode, -5) << "the scene's axis mode was read";
    face->Begin();
    face->AddUndo("Set a.b");
    face->Accept();
    EXPECT_EQ(Refusals(face), "");
    face->PushFrame(3);
    face->PopFrame();
    face->Unlock();
    EXPECT_EQ(Refusals(face), "");
    EXPECT_EQ(face->TryToLock(), Locked);
    face->Unlock();
    EXPECT_TRUE(face->IsOpen());
  });
}

}  // namespace
