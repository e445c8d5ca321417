// Word engagement on an injected clock: which endings send, which empty the
// line, how long the line must stay as it is, and the settings shared by
// the engine thread and the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "assistant/shell/engagement.h"

namespace {

std::atomic<uint64_t> gNow{0};
uint64_t FakeClock() { return gNow.load(); }

class EngagementTest : public testing::Test {
 protected:
  EngagementTest() {
    SetEngageClock(FakeClock);
    EngagementDefaults();
    gNow = 1000;
  }
  ~EngagementTest() override {
    EngagementDefaults();
    SetEngageClock(nullptr);
  }
  static void At(double seconds) { gNow = 1000 + static_cast<uint64_t>(seconds * 1e9); }
  // The line as the window would send it, or "" when nothing is sent.
  static std::string SentAt(const char* text, double seconds) {
    At(seconds);
    const EngageAction a = EngageCheck(text);
    return a.kind == EngageAction::kSend ? std::string(text, static_cast<size_t>(a.cut)) : "";
  }
};

TEST(WordEndsText, OnlyTheLastWordFollowedByBlanks) {
  const struct {
    const char* text;
    const char* word;
    int at;
  } cases[] = {
      {"open the scene please", "please", 15},
      {"open it please  ", "please", 8},
      {"please \t\r\n", "please", 0},
      {"please", "please", 0},
      {"please open it", "please", -1},
      {"open it pleased", "please", -1},
      {"open it xplease", "please", -1},
      {"open it 2please", "please", -1},
      {"open it,please", "please", 8},
      {"open it please.", "please", -1},
      {"open it Please", "please", -1},
      {"lease", "please", -1},
      {"", "please", -1},
      {"anything ", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(WordEndsText(c.text, c.word), c.at) << '"' << c.text << '"';
}

TEST_F(EngagementTest, TheActivationWordSendsOnceTheLineRestsLongerThanTheDelay) {
  SetEngageWord(true, "please");
  EXPECT_EQ(EngageMode(), kEngageWord);
  EXPECT_EQ(SentAt("open the scene please", 0), "");
  EXPECT_EQ(SentAt("open the scene please", 1.9), "");
  EXPECT_EQ(SentAt("open the scene please", 2.0), "") << "exactly the delay is not more than it";
  EXPECT_EQ(SentAt("open the scene please", 2.1), "open the scene ");

  EXPECT_EQ(SentAt("open it please  ", 10), "");
  EXPECT_EQ(SentAt("open it please  ", 12.1), "open it ");
}

TEST_F(EngagementTest, AWordThatIsNotLastOrNotWholeSendsNothing) {
  for (const char* text : {"please open it", "open it pleased", "open it xplease"}) {
    EXPECT_EQ(SentAt(text, 0), "") << text;
    EXPECT_EQ(SentAt(text, 5), "") << text;
    EXPECT_EQ(SentAt(text, 50), "") << text;
  }
}

TEST_F(EngagementTest, TheCancellationWordEmptiesTheLineAfterTheDelay) {
  At(0);
  EXPECT_EQ(EngageCheck("stop that cancel").kind, EngageAction::kNothing);
  At(1.9);
  EXPECT_EQ(EngageCheck("stop that cancel").kind, EngageAction::kNothing);
  At(2.1);
  EXPECT_EQ(EngageCheck("stop that cancel").kind, EngageAction::kClear);
  // The emptied line is forgotten; a new sentence waits its own delay.
  EXPECT_EQ(EngageCheck("").kind, EngageAction::kNothing);
  EXPECT_EQ(SentAt("go please", 2.2), "");
  EXPECT_EQ(SentAt("go please", 4.0), "");
  EXPECT_EQ(SentAt("go please", 4.3), "go ");
}

TEST_F(EngagementTest, AnEditRestartsTheWait) {
  EXPECT_EQ(SentAt("open please", 0), "");
  EXPECT_EQ(SentAt("open it please", 1.5), "");
  EXPECT_EQ(SentAt("open it please", 3.0), "") << "2.1 s after the first text, 1.5 s after the edit";
  EXPECT_EQ(SentAt("open it please", 3.6), "open it ");
  // An edit that drops the word forgets the text: typing it again waits anew.
  EXPECT_EQ(SentAt("open it", 4), "");
  EXPECT_EQ(SentAt("open it please", 4.5), "");
  EXPECT_EQ(SentAt("open it please", 6.0), "");
  EXPECT_EQ(SentAt("open it please", 6.6), "open it ");
}

TEST_F(EngagementTest, TheSettingsAndWhatSetsTheMode) {
  EXPECT_EQ(EngageMode(), kEngageNone);
  EXPECT_EQ(EngageDelay(), 2.0);
  EXPECT_STREQ(EngageWord(true).Text(), "please");
  EXPECT_STREQ(EngageWord(false).Text(), "cancel");
  SetEngageWord(false, "scrap");
  EXPECT_EQ(EngageMode(), kEngageWord);
  SetEngageDelay(0.5);
  EXPECT_EQ(EngageMode(), kEngageManual);
  EXPECT_EQ(EngageDelay(), 0.5);
  EXPECT_EQ(SentAt("x scrap", 0), "");
  At(0.6);
  EXPECT_EQ(EngageCheck("x scrap").kind, EngageAction::kClear);
  SetEngageWord(true, "");
  EXPECT_EQ(SentAt("nothing ", 0), "");
  EXPECT_EQ(SentAt("nothing ", 9), "") << "an empty word never matches";
}

// The procedures write the settings on the engine thread while the window
// checks them on the main thread (a data race the thread sanitizer build
// reports without the lock).
TEST_F(EngagementTest, WritersAndTheCheckShareTheSettings) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      SetEngageWord(true, i % 2 ? "please" : "a much longer activation word than fits inline");
      SetEngageDelay(i % 3 * 0.25);
      SetEngageMode(kEngageWord);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    gNow += 100000000;
    EngageCheck(i % 5 ? "open the scene please" : "open it");
    (void)EngageWord(true);
  }
  stop = true;
  writer.join();
}

}  // namespace
