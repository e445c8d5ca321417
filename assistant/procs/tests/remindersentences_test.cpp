// Reminders and alarms typed as a user types them, under the shipped rules,
// fired by the engine's own six-second tick event as the chat window queues
// it: due ones say their text once and leave the list.
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/procs/tests/sentences.h"

namespace {

class ReminderSentences : public Sentences {
 protected:
  void SetUp() override {
    Sentences::SetUp();
    FakeClock::SetLocal(2024, 3, 5, 10, 17, 40);
  }
  // The answer lines of one tick of the chat window.
  Lines Tick() {
    ClearChatLines();
    w.ProcessHot(new HotLine(kHotTick, nullptr, 0, nullptr));
    return ConversationLines();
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

}  // namespace
