// The engine thread's start.
#include "assistant/shell/interpreter.h"

#include <gtest/gtest.h>

#include <string>

#include "assistant/engine/countedsema.h"
#include "assistant/engine/world.h"
#include "assistant/shell/tests/chatcapture.h"
#include "testing/threadless.h"

namespace {

// With no thread for the engine, neither with its own stack nor the
// default one (an address-space limit), the chat says why and the quit
// waits for no engine; before, the second start ended the assistant.
TEST(InterpreterStart, WithNoThreadTheChatSaysWhyAndTheQuitWaitsForNothing) {
  RCLWorld world;
  ClearChatLines();
  EXPECT_EQ(RunWithoutThreads(
                [&world] {
                  StartInterpreterThread(&world);
                  bool said = false;
                  for (const std::string& line : ConversationLines())
                    said = said || line.rfind("No thread could be started for the assistant's engine (", 0) == 0;
                  return said && world.threadDone->Wait(0);
                },
                size_t{8} << 20),
            "refused and said");
}

}  // namespace
