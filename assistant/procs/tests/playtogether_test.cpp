// Typed sentences while the user plays the shot, against the main program's
// own listener and player: each sentence that reads the scene holds the
// frame under its lock, answers as the scene stands ("is it playing" yes),
// and playback goes on once the sentence is done. The session runs on a
// thread of its own while this thread serves the main loop, as in the
// program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/tests/chatcapture.h"
#include "script/listenertms.h"
#include "ui/tests/playingbeside.h"

namespace {

class PlayTogether : public PlayingListenerTest {
 protected:
  void SetUp() override {
    InstallListenerScriptWords();
    PlayingListenerTest::SetUp();
    scene->Begin(QM_BEGIN_TAG);
    for (int k = 0; k < 3; ++k) scene->CreateTracker(scene->activeObject.row);
    scene->Accept("trackers");
    TheParluneOptions.port = port;
    TheParluneOptions.pin = kPin;
  }
  int Frame() {
    int frame = -1;
    EXPECT_TRUE(OnMainLoop([&] { frame = scene->currentFrame; }));
    return frame;
  }
};

TEST_F(PlayTogether, SentencesWhileTheShotPlaysAnswerAndPlaybackGoesOn) {
  ASSERT_TRUE(Play()) << "playback does not move the frame";
  OnClients([this] {
    RCLWorld w;
    ASSERT_TRUE(w.LoadXML(QM_GROUND_RULES));
    w.speechOn = 0;
    ASSERT_TRUE(w.face->Open());
    const struct {
      const char* typed;
      const char* said;
    } kCases[] = {{"is it playing", "yes"}, {"how many trackers are there", "3 on Camera01"}, {"is it stopped", "no"},
                  {"is it playing", "yes"}};
    for (const auto& c : kCases) {
      ClearChatLines();
      w.ProcessHot(new HotLine(kHotTyped, c.typed, 0, nullptr));
      const std::vector<std::string> lines = ConversationLines();
      ASSERT_FALSE(lines.empty()) << c.typed;
      EXPECT_EQ(lines.back().substr(lines.back().find(": ") + 2), c.said) << c.typed;
      EXPECT_EQ(w.face->lockState, Unlocked) << c.typed;
      const int after = Frame();
      EXPECT_TRUE(Within(10000, [&] { return Frame() != after; })) << "playback did not go on after: " << c.typed;
    }
  });
  EXPECT_EQ(scene->playState.load(), 1);
  for (const std::string& line : StatusCapture::Lines())
    EXPECT_EQ(line.find("stopped playback"), std::string::npos) << line;
}

}  // namespace
