// Reminders and alarms typed as a user types them, under the shipped rules,
// fired by the engine's own six-second tick event as the chat window queues
// it: due ones say their text once and leave the list.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "assistant/link/qltalker.h"
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/procs/tests/sentences.h"

namespace {

class ReminderSentences : public Sentences {
 protected:
  void SetUp() override {
    // Under faketime the link's handshake deadline runs on the faked clock
    // too: its ten seconds are 17 ms at x600, less than a loaded machine
    // may take to answer.
    if (std::getenv("FAKETIME")) QLTalker::handshakeSeconds = 3600;
    Sentences::SetUp();
    FakeClock::SetLocal(2024, 3, 5, 10, 17, 40);
  }
  void TearDown() override {
    Sentences::TearDown();
    QLTalker::handshakeSeconds = handshakeKept;
  }
  const double handshakeKept = QLTalker::handshakeSeconds;
  // The answer lines of one tick of the chat window.
  Lines Tick() {
    ClearChatLines();
    w.ProcessHot(new HotLine(kHotTick, nullptr, 0, nullptr));
    return ConversationLines();
  }
  // The first lines ticks a (faked) second apart say, for ten minutes at
  // most.
  Lines TickUntilSaid() {
    Lines said;
    for (int k = 0; k < 600 && said.empty(); ++k) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      said = Tick();
    }
    return said;
  }
  // The system's own clocks and a zone file; the present second.
  static int64_t UnderTheSystemClockIn(const char* zone) {
    SetWallClock(nullptr);
    SetElapsedClock(nullptr);
    setenv("TZ", zone, 1);
    tzset();
    return WallClockSeconds();
  }
  FakeClock clock;
};

TEST_F(ReminderSentences, AReminderIsSaidWhenDueAndThenForgotten) {
  ASSERT_EQ(Type("remind me in 1 minute to drink some water"), Lines{"timer1"});
  EXPECT_EQ(Tick(), Lines{}) << "not due before its minute";
  FakeClock::SetLocal(2024, 3, 5, 10, 18, 0);
  EXPECT_EQ(Tick(), Lines{"it is time to drink some water"});
  EXPECT_EQ(Tick(), Lines{}) << "said once";
  EXPECT_EQ(Type("list the timers"), Lines{"none"}) << "a reminder that went off leaves the list";
  EXPECT_EQ(Type("describe timer 1"), Lines{"no such timer"});
}

TEST_F(ReminderSentences, DueTimersFireInOneTickAndOthersWait) {
  ASSERT_EQ(Type("set an alarm in 2 minutes"), Lines{"timer1"});
  ASSERT_EQ(Type("remind me in 1 minute to stretch"), Lines{"timer2"});
  ASSERT_EQ(Type("remind me in 3 hours to go home"), Lines{"timer3"});
  FakeClock::SetLocal(2024, 3, 5, 10, 25, 0);
  EXPECT_EQ(Tick(), (Lines{"10:25 am", "it is time to stretch"}));
  EXPECT_EQ(Type("list the timers"), Lines{"timer3"});
}

// Times of day, tomorrow and repetitions, as the description of each new
// timer reads them back, at 10:17 in the morning.
TEST_F(ReminderSentences, TimesOfDayAndRepetitionsSetTheStart) {
  const struct {
    const char* typed;
    const char* described;
  } kCases[] = {
      {"remind me at 5 pm to call home", "at 5 pm :: say it is time to call home"},
      {"remind me at 9 am to call home", "at 9 am tomorrow :: "},
      {"remind me tomorrow at 9 am to call home", "at 9 am tomorrow :: "},
      {"remind me at 7:30 am tomorrow to run", "at 7:30 am tomorrow :: "},
      {"remind me today at 11:45 pm to sleep", "at 11:45 pm :: "},
      {"set an alarm at noon", "at 12 pm :: "},
      {"set an alarm at midnight", "at 12 am tomorrow :: "},
      {"remind me every 2 hours to drink water", "at 12:17 pm repeating every 2 hours :: "},
      {"remind me every day at 9 am to stretch", "at 9 am tomorrow repeating every day :: "},
      {"remind me at 6 pm every day to stretch", "at 6 pm repeating every day :: "},
      {"set an alarm every day at 7 am", "at 7 am tomorrow repeating every day :: "},
  };
  int n = 0;
  for (const auto& c : kCases) {
    const std::string timer = "timer" + std::to_string(++n);
    ASSERT_EQ(Type(c.typed), Lines{timer}) << c.typed;
    const Lines described = Type(("describe timer " + std::to_string(n)).c_str());
    ASSERT_EQ(described.size(), 1u) << c.typed;
    EXPECT_EQ(described[0].rfind(timer + " " + c.described, 0), 0u) << c.typed << ": " << described[0];
  }
}

// A repeating reminder is said at each due time and moves on, staying in
// the list.
TEST_F(ReminderSentences, ARepeatingReminderMovesOn) {
  ASSERT_EQ(Type("remind me every 2 hours to drink water"), Lines{"timer1"});
  FakeClock::SetLocal(2024, 3, 5, 12, 17, 0);
  EXPECT_EQ(Tick(), Lines{"it is time to drink water"});
  EXPECT_EQ(Type("describe timer 1")[0].rfind("timer1 at 2:17 pm repeating every 2 hours", 0), 0u);
  EXPECT_EQ(Type("list the timers"), Lines{"timer1"});
}

// The zone of Berlin as a POSIX rule: summer time from the last Sunday of
// March, 02:00, to the last Sunday of October, 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr int64_t kUtc20261025 = 1792886400;  // 2026-10-25 00:00 UTC, the night summer time ends
constexpr int64_t kUtc20260329 = 1774742400;  // 2026-03-29 00:00 UTC, the night it starts

// A wait typed as a duration comes after that much time, whatever the
// wall clock does meanwhile: summer time ending or starting, the clock
// set back by hand. Not a minute before, and at the minute after.
TEST_F(ReminderSentences, AWaitComesOnTimeAcrossClockChanges) {
  FakeClock berlin(kBerlin);
  const struct {
    const char* what;
    int64_t utcStart;
    const char* typed;
    int wallBackMinutes;  // the clock set back this much at once after the sentence
    int dueMinutes;
  } kCases[] = {
      {"summer time ends at 03:00, asked at 02:59", kUtc20261025 + 59 * 60,
       "remind me in 2 minutes to stretch", 0, 2},
      {"summer time ends within the hour", kUtc20261025 + 30 * 60, "remind me in 1 hour to stretch",
       0, 60},
      {"summer time starts at 02:00, asked at 01:59", kUtc20260329 + 59 * 60,
       "remind me in 2 minutes to stretch", 0, 2},
      {"the clock set back an hour", kUtc20261025 - 86400 * 30, "remind me in 2 minutes to stretch",
       60, 2},
      {"an alarm as the clock is set back", kUtc20261025 - 86400 * 30, "set an alarm in 5 minutes",
       60, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeClock::SetUtcSeconds(c.utcStart);
    ASSERT_EQ(Type(c.typed).size(), 1u);
    FakeClock::SetWallClockBackMinutes(c.wallBackMinutes);
    FakeClock::AdvanceMinutes(c.dueMinutes - 1);
    EXPECT_EQ(Tick(), Lines{}) << "a minute early";
    FakeClock::AdvanceMinutes(1);
    EXPECT_FALSE(Tick().empty()) << "not said at its minute";
    EXPECT_EQ(Type("list the timers"), Lines{"none"});
  }
}

// Under a zone that counts leap seconds (right/UTC: its minutes start 27
// seconds into UTC's), "in 1 minute" is said at the next local minute but
// one, not at once: asked 13 seconds into the local minute, 47 seconds
// later.
TEST_F(ReminderSentences, AWaitUnderALeapSecondZoneComesAtItsMinute) {
  FakeClock leap("right/UTC");
  constexpr int64_t kAsked = 1780315240;  // 2026-06-01 12:00:40 UTC, 12:00:13 there
  FakeClock::SetUtcSeconds(kAsked);
  ASSERT_EQ(Type("remind me in 1 minute to stretch"), Lines{"timer1"});
  EXPECT_EQ(Tick(), Lines{}) << "said at once";
  FakeClock::SetUtcSeconds(kAsked + 46);
  EXPECT_EQ(Tick(), Lines{}) << "a second early";
  FakeClock::SetUtcSeconds(kAsked + 47);
  EXPECT_EQ(Tick(), Lines{"it is time to stretch"});
}

// The same wait under the system's own clocks and zone files, run faster by
// faketime (ctest starts it so, at 02:59 CEST on the night summer time
// ends): said two minutes later, not an hour after.
TEST_F(ReminderSentences, AWaitOverSummerTimesEndUnderTheSystemClock) {
  if (!std::getenv("FAKETIME")) GTEST_SKIP() << "run under faketime";
  const int64_t asked = UnderTheSystemClockIn("Europe/Berlin");
  ASSERT_EQ(Type("remind me in 2 minutes to stretch"), Lines{"timer1"});
  const Lines said = TickUntilSaid();
  const int64_t at = WallClockSeconds();
  EXPECT_EQ(said, Lines{"it is time to stretch"});
  EXPECT_LE(at - asked, 3 * 60) << "said " << (at - asked) / 60 << " minutes after";
}

// A repeating reminder under the system's clocks, run faster by faketime
// (ctest starts it at 02:58 CEST on the night summer time ends): said an
// hour and two hours later, not an hour late for the hour the clocks show
// twice.
TEST_F(ReminderSentences, AnHourlyReminderOverSummerTimesEndUnderTheSystemClock) {
  if (!std::getenv("FAKETIME")) GTEST_SKIP() << "run under faketime";
  const int64_t asked = UnderTheSystemClockIn("Europe/Berlin");
  ASSERT_EQ(Type("remind me every 1 hour to stretch"), Lines{"timer1"});
  std::vector<int64_t> saidAfter;
  // Ticks five (faked) seconds apart, for two and a half hours at most.
  for (int k = 0; k < 1800 && saidAfter.size() < 2; ++k) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (!Tick().empty()) saidAfter.push_back((WallClockSeconds() - asked + 30) / 60);
  }
  ASSERT_EQ(saidAfter.size(), 2u);
  EXPECT_NEAR(saidAfter[0], 60, 2);
  EXPECT_NEAR(saidAfter[1], 120, 2);
}

// The same wait under the system's clocks and right/UTC's zone file, run
// faster by faketime (ctest starts it at 12:00:40 UTC, 12:00:13 there):
// not said at the first tick, and said within the next two minutes.
TEST_F(ReminderSentences, AWaitUnderALeapSecondZoneUnderTheSystemClock) {
  if (!std::getenv("FAKETIME")) GTEST_SKIP() << "run under faketime";
  const int64_t asked = UnderTheSystemClockIn("right/UTC");
  ASSERT_EQ(Type("remind me in 1 minute to stretch"), Lines{"timer1"});
  EXPECT_EQ(Tick(), Lines{}) << "said at once";
  const Lines said = TickUntilSaid();
  EXPECT_EQ(said, Lines{"it is time to stretch"});
  EXPECT_LE(WallClockSeconds() - asked, 2 * 60);
}

}  // namespace
