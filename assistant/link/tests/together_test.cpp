// The assistant's session against the main program's own listener and
// script-object words: the words it sends exist, take their arguments in
// the order it pushes them, and answer what it reads. The session runs on
// a thread of its own while this thread serves the main loop, as the main
// program's main thread does.
#include <gtest/gtest.h>

#include <string>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/options.h"
#include "script/listenertms.h"
#include "script/tests/listeneronloop.h"

namespace {

class Together : public ListenerOnLoopTest {
 protected:
  void SetUp() override {
    InstallListenerScriptWords();
    ListenerOnLoopTest::SetUp();
    TheParluneOptions.port = port;
    TheParluneOptions.pin = kPin;
  }
  // Words among the items of the last reply line: the listener's refusals.
  static std::string Refusals(QilFace* face) {
    std::string words;
    if (face->link)
      for (const ReplyItem& item : face->link->items)
        if (item.kind == REPLY_WORD) words += item.text + " ";
    return words;
  }
};

TEST_F(Together, TheSessionSpeaksTheListenersLanguage) {
  OnClients([] {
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
