// Speech output without a window: a stop before anything was spoken, and
// texts that the speech list drops once speech is stopped.
#include <gtest/gtest.h>

#include "assistant/shell/chatstream.h"
#include "assistant/shell/speech.h"

namespace {

int gMade = 0, gStops = 0;
SpeechSink* CountingMaker() {
  ++gMade;
  return nullptr;
}
void CountingStop() { ++gStops; }

TEST(StopSpeaking, BeforeAnySpeechItOnlyEmptiesTheList) {
  SetSpeechSinkMaker(CountingMaker);
  SetSpeechStopHook(CountingStop);
  TheSpeechList()->Attach(nullptr);
  TheSpeechList()->SendLine("queued", kChatSpeak);
  TheSpeechList()->SendLine("and more", kChatSpeak);
  StopSpeaking();
  EXPECT_EQ(TheSpeechList()->TakeOneCommand(), nullptr);
  EXPECT_EQ(gMade, 0) << "no synthesiser is made to be stopped";
  EXPECT_EQ(gStops, 0);
  EXPECT_FALSE(IsStillSpeaking());
  TheSpeechList()->Detach();
  SetSpeechSinkMaker(nullptr);
  SetSpeechStopHook(nullptr);
}

}  // namespace
