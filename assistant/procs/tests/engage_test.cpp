// The engagement procedures through the sentence loop: what they answer
// and the settings they leave for the chat window's check.
#include <gtest/gtest.h>

#include <cmath>

#include "assistant/procs/engage.h"
#include "assistant/procs/tests/calltable.h"
#include "assistant/shell/engagement.h"

namespace {

// The engagement settings belong to the program and not to the table, so a value set in one test
// would still be there in the next. They go back to their defaults before each test and again
// after it.
class EngageProcTest : public testing::Test {
 protected:
  EngageProcTest() { EngagementDefaults(); }
  ~EngageProcTest() override { EngagementDefaults(); }
  CallTable table;
};

TEST_F(EngageProcTest, TheDelayIsReadWithThreeAndSetWithFourInManualMode) {
  // Starting in word mode shows that setting a delay really changes the mode.
  SetEngageMode(kEngageWord);
  EXPECT_EQ(table.Call("MACengagedelay", "set engage delay #number", "set engage delay 0.5").value, "null");
  EXPECT_EQ(EngageDelay(), 0.5);
  EXPECT_EQ(EngageMode(), kEngageManual) << "word engagement is off until a word is set again";
  EXPECT_EQ(table.Call("MACengagedelay", "the engage delay", "the engage delay").value, "number 0.5");
}

// A NaN delay would never pass, and a word is no delay at all.
TEST_F(EngageProcTest, ADelayThatIsNoNumberOfSecondsChangesNothing) {
  EXPECT_EQ(table.Call("MACengagedelay", "set engage delay #word", "set engage delay soon").value,
            "error \"not a delay in seconds?\"");
  RCLWorld& w = table.world;
  // NaN is false in every ordered comparison, so a plain test for a negative delay would let it
  // through. Such values are put into a call tree by hand here, in the four-word form that sets
  // the delay.
  for (double bad : {-1.0, std::nan(""), HUGE_VAL}) {
    RCLXTree* call = new RCLXTree(kXProcCall, w.FindProc("MACengagedelay", 0));
    for (const char* t : {"set", "engage", "delay"}) call->Append(new RCLXTree(kXTerminal, w.NewWord(t)));
    call->Append(new RCLXTree(kXTerminal, w.NewNumber(bad)));
    RCLXTree* v = MACengagedelay(nullptr, call, nullptr, &w);
    EXPECT_EQ(CallTable::Canonical(v), "error \"not a delay in seconds?\"") << bad;
    RCLXTree::Release(v);
    RCLXTree::Release(call);
  }
  // The default delay and mode are still in force, so the refusal came before anything was stored.
  EXPECT_EQ(EngageDelay(), 2.0);
  EXPECT_EQ(EngageMode(), kEngageNone);
}

TEST_F(EngageProcTest, EitherWordIsReadWithThreeAndSetWithFourInWordMode) {
  EXPECT_EQ(table.Call("MACengageword", "the #word word", "the activation word").value, "word please");
  EXPECT_EQ(table.Call("MACengageword", "the #word word", "the cancellation word").value, "word cancel");
  EXPECT_EQ(EngageMode(), kEngageNone);
  EXPECT_EQ(table.Call("MACengageword", "set #word word #word", "set activation word go").value, "null");
  EXPECT_EQ(EngageMode(), kEngageWord);
  // True asks for the activation word, false for the cancellation word. Setting either one turns
  // word mode on.
  EXPECT_STREQ(EngageWord(true).Text(), "go");
  EXPECT_EQ(table.Call("MACengageword", "set #word word #word", "set cancellation word scrap").value, "null");
  EXPECT_STREQ(EngageWord(false).Text(), "scrap");
  EXPECT_EQ(table.Call("MACengageword", "the #word word", "the activation word").value, "word go");
}

TEST_F(EngageProcTest, AnyOtherWordNameAnswersAndChangesNothing) {
  for (const char* sentence : {"set size word go", "the size word"}) {
    // Searching backward from position 0 tests whether the sentence starts with "set", which
    // chooses between the setting pattern and the reading one.
    const CallOutcome out =
        table.Call("MACengageword", std::string(sentence).rfind("set", 0) == 0 ? "set #word word #word" : "the #word word",
                   sentence);
    EXPECT_EQ(out.value, "error \"not activation or cancellation?\"") << sentence;
  }
  EXPECT_EQ(EngageMode(), kEngageNone);
  EXPECT_STREQ(EngageWord(true).Text(), "please");
}

TEST_F(EngageProcTest, ManualModeAnswersNothing) {
  // Starts from another mode, so that the change to manual can be seen.
  SetEngageMode(kEngageWord);
  EXPECT_EQ(table.Call("MACengagemanual", "engage by hand", "engage by hand").value, "null");
  EXPECT_EQ(EngageMode(), kEngageManual);
}

}  // namespace
