// The assistant's voice with its samples taken back instead of played (a
// test machine has no sound device): it speaks, reports that it does until
// the text has ended, and a stop ends a long text at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "assistant/shell/espeaksink.h"
#include "assistant/shell/speech.h"

namespace {

std::atomic<long> gSamples{0};
std::atomic<int> gEnded{0};

int Collect(short*, int count, espeak_EVENT* events) {
  gSamples += count;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
    if (e->type == espeakEVENT_MSG_TERMINATED) ++gEnded;
  return 0;
}

template <typename F>
bool WaitFor(F done, int ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(EspeakSink, SpeaksEachTextToItsEndAndStopsAtOnce) {
  static EspeakSink sink(AUDIO_OUTPUT_RETRIEVAL);
  ASSERT_TRUE(sink.Started()) << "espeak-ng's voice data is missing";
  espeak_SetSynthCallback(Collect);
  SetSpeechSink(&sink);

  SpeakMessage("The scene is open.");
  ASSERT_TRUE(WaitFor([] { return gEnded.load() == 1; }));
  EXPECT_GT(gSamples.load(), 1000);
  ASSERT_TRUE(WaitFor([] { return !IsStillSpeaking(); }));

  // A long text: still being spoken soon after it starts, and not after a
  // stop.
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "the tracker solved the whole shot again and again. ";
  gSamples = 0;
  SpeakMessage(longText.c_str());
  ASSERT_TRUE(WaitFor([] { return gSamples.load() > 0; }));
  EXPECT_TRUE(IsStillSpeaking());
  StopSpeaking();
  EXPECT_FALSE(IsStillSpeaking());
  const long afterStop = gSamples.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(gSamples.load(), afterStop);
  SetSpeechSink(nullptr);
}

}  // namespace
