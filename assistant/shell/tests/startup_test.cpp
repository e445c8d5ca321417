// The ground rules the assistant starts with.
#include <gtest/gtest.h>

#include "assistant/engine/world.h"
#include "assistant/shell/engagement.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"
#include "core/base/folders.h"

namespace {

TEST(StartupLogic, ExitEndsTheEngineAndAsksTheWindowToStop) {
  RCLWorld world;
  world.StartupLogic();
  ClearChatLines();
  world.ProcessHot(new HotLine(kHotTyped, "exit", 0, nullptr));
  for (const std::string& l : ConsoleLines()) ADD_FAILURE() << l;
  EXPECT_EQ(world.running, 0);
  bool quit = false;
  for (const ChatRequest& r : ChatRequests()) quit = quit || r.kind == kChatQuit;
  EXPECT_TRUE(quit);
}

// Word engagement is set by a typed sentence.
TEST(StartupLogic, ATypedSentenceSetsTheActivationWord) {
  EngagementDefaults();
  // The sentence is one of the shipped ground rules, read from beside the
  // bundles at start-up.
  char* const saved = AppFolder;
  AppFolder = const_cast<char*>(QM_GROUND_RULES_DIR);
  RCLWorld world;
  world.StartupLogic();
  AppFolder = saved;
  world.speechOn = 0;
  ClearChatLines();
  world.ProcessHot(new HotLine(kHotTyped, "set size word go", 0, nullptr));
  EXPECT_EQ(EngageMode(), kEngageNone);
  EXPECT_EQ(ConversationLines(), (std::vector<std::string>{"You [Command 1]: set size word go",
                                                             "Parlune[1]: not activation or cancellation?"}));
  world.ProcessHot(new HotLine(kHotTyped, "set activation word go", 0, nullptr));
  EXPECT_EQ(EngageMode(), kEngageWord);
  EXPECT_STREQ(EngageWord(true).Text(), "go");
  EngagementDefaults();
}

}  // namespace

namespace {

// A control's text may hold bars itself: the note is cut at its first and
// last bar.
TEST(ProcessHot, AControlNoteSplitsAtItsFirstAndLastBar) {
  RCLWorld world;
  ClearChatLines();
  world.ProcessHot(new HotLine(36, "00000000000000ab", 1005, "Solver|Go|Now|BUTTON"));
  EXPECT_STREQ(world.lastControlName.Text(), "Go|Now");
  EXPECT_STREQ(world.lastControlClass.Text(), "BUTTON");
  EXPECT_EQ(world.lastControlId, 1005);
}

}  // namespace
