// Timers under a hand-set clock: numbering, firing and rescheduling by the
// periodic check, one-shot timers, actions that forget their own timer or
// wait into the next check, and the timer procedures' answers.
#include "assistant/procs/timers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/procs/datetime.h"
#include "assistant/procs/tests/calltable.h"
#include "assistant/procs/tests/fakeclock.h"

namespace {

int gFired = 0;
int gForgetOnFire = -1;        // the timer the action forgets, or -1
bool gCheckAgain = false;      // the action runs the periodic check itself
int gDepth = 0, gDeepest = 0;  // actions running inside actions
// Each firing: the elapsed minutes since gElapsedFrom, and the wall clock's
// local date and time.
std::vector<std::string> gFiredAt;
double gElapsedFrom = 0;

RCLXTree* Fired(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  ++gFired;
  const CalendarTime wall = CurrentLocalTime();
  char at[48];
  std::snprintf(at, sizeof at, "%ld %02d-%02d %02d:%02d",
                std::lround((ElapsedSeconds() - gElapsedFrom) / 60), wall.month, wall.day,
                wall.hour, wall.minute);
  gFiredAt.push_back(at);
  gDeepest = ++gDepth > gDeepest ? gDepth : gDeepest;
  if (gForgetOnFire >= 0) ForgetTimer(w, gForgetOnFire);
  if (gCheckAgain) RCLXTree::Release(MainTimerProc(nullptr, nullptr, nullptr, w));
  --gDepth;
  return nullptr;
}

class Timers : public testing::Test {
 protected:
  Timers() {
    gFired = 0;
    gForgetOnFire = -1;
    gCheckAgain = false;
    gDepth = gDeepest = 0;
    gFiredAt.clear();
    fire = Proc(table.world, keep, "testFired", Fired);
    table.File("_timers", "all timers", "TMall", -1);
    FakeClock::SetLocal(2024, 3, 5, 10, 17);
  }
  RCLWorld& W() { return table.world; }
  RCLXTree* Action() { return new RCLXTree(kXProcCall, fire); }
  RCLAtom* At(int y, int mo, int d, int h, int mi) {
    CalendarTime t{};
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    return W().NewDateTime(t);
  }
  RCLAtom* Every(const char* text) { return W().NewAtom(text, W().NewNameSpace("repetition")); }
  int Make(RCLAtom* start, RCLAtom* repetition) {
    return static_cast<int>(CreateTimer(&W(), start, repetition, Action())->number);
  }
  void Check() { RCLXTree::Release(MainTimerProc(nullptr, nullptr, nullptr, &W())); }
  std::string StartOf(int n) {
    const RCLXTree* t = TimerValue(&W(), "time", n);
    return t && t->Atom() ? t->Atom()->Text() : "(gone)";
  }
  std::string Run(RCLProc proc, std::initializer_list<RCLAtom*> args, RCLRule* rule = nullptr) {
    RCLXTree* list = Node(kXList, nullptr);
    for (RCLAtom* a : args) list->Append(Leaf(a));
    RCLXTree* v = proc(rule, list, nullptr, &W());
    RCLXTree::Release(list);
    std::string t = !v                     ? "(none)"
                    : v->Type() == kXError ? std::string("error ") + v->Text()
                    : v->Type() == kXList  ? "list of " + std::to_string(v->Count())
                    : v->Atom()            ? v->Atom()->Text()
                                           : "(no atom)";
    RCLXTree::Release(v);
    return t;
  }

  FakeClock clock;
  CallTable table;
  Keeper keep;
  RCLAtom* fire = nullptr;
};

TEST_F(Timers, NumbersFollowTheHighest) {
  EXPECT_EQ(Make(At(2024, 3, 6, 9, 0), nullptr), 1);
  for (int n = 2; n <= 4; ++n) EXPECT_EQ(Make(At(2024, 3, 6, 9, 0), nullptr), n);
  ASSERT_TRUE(ForgetTimer(&W(), 2));
  ASSERT_TRUE(ForgetTimer(&W(), 3));
  EXPECT_FALSE(ForgetTimer(&W(), 3));
  EXPECT_EQ(Make(At(2024, 3, 6, 9, 0), nullptr), 5);  // timers 1 and 4 are left
  ASSERT_TRUE(ForgetTimer(&W(), 5));
  EXPECT_EQ(Make(At(2024, 3, 6, 9, 0), nullptr), 5);
  EXPECT_EQ(Run(TMall, {}), "list of 3");
}

// The check and the numbering go by the rule for "all timers": its
// newest rule lists only timer 2 here.
RCLXTree* OnlyTimerTwo(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return Node(kXList, nullptr, {Leaf(w->NewTimer(2))});
}

TEST_F(Timers, TheRuleForAllTimersListsWhatIsCheckedAndNumbered) {
  for (int k = 1; k <= 3; ++k) ASSERT_EQ(Make(At(2024, 3, 5, 10, 0), nullptr), k);
  RAtomList body;
  body.Add(W().NewWord("all"));
  body.Add(W().NewWord("timers"));
  RCLRule* only = W().NewRule(W().NewNonTerm("timers"), body, Proc(W(), keep, "testOnlyTwo", OnlyTimerTwo));
  Check();
  EXPECT_EQ(gFired, 1);
  EXPECT_EQ(StartOf(2), "(gone)");
  EXPECT_EQ(StartOf(1), "2024-03-05 10:00");
  // With the rule gone the older one lists timers 1 and 3.
  W().rules->ForgetRule(only);
  EXPECT_EQ(Make(At(2024, 3, 7, 10, 0), nullptr), 4);
}

TEST_F(Timers, RepeatsMoveOnAndSkipWhatWasMissed) {
  RCLRule* rule = MakeRule(W(), -1, {"alarm"});
  rule->body.Add(W().NewNonTerm("repetition"));
  RCLXTree* args = Node(kXList, nullptr, {Leaf(W().NewWord("alarm")), Leaf(Every("2 hours"))});
  RCLXTree* made = TMalarm(rule, args, nullptr, &W());
  ASSERT_TRUE(made && made->Atom());
  const int n = static_cast<int>(made->Atom()->number);
  RCLXTree::Release(made);
  RCLXTree::Release(args);
  delete rule;
  EXPECT_EQ(StartOf(n), "2024-03-05 12:17");
  // The alarm's action is the current time, shown and spoken.
  FakeClock::SetLocal(2024, 3, 5, 12, 16, 59);
  Check();
  EXPECT_EQ(StartOf(n), "2024-03-05 12:17");
  FakeClock::SetLocal(2024, 3, 5, 12, 17);
  ClearChatLines();
  Check();
  EXPECT_EQ(ConversationLines(), std::vector<std::string>{"12:17 pm"});
  EXPECT_EQ(StartOf(n), "2024-03-05 14:17");
  FakeClock::SetLocal(2024, 3, 5, 17, 0);  // no check from 13:00 to 17:00
  ClearChatLines();
  Check();
  EXPECT_EQ(ConversationLines(), std::vector<std::string>{"5 pm"});
  EXPECT_EQ(StartOf(n), "2024-03-05 18:17");
}

// The zone of Berlin as a POSIX rule: summer time from the last Sunday of
// March, 02:00, to the last Sunday of October, 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr int64_t kOct25 = 1792886400;  // 2026-10-25 00:00 UTC: summer time ends at 01:00 UTC
constexpr int64_t kMar29 = 1774742400;  // 2026-03-29 00:00 UTC: summer time starts at 01:00 UTC
constexpr int64_t kOct1 = kOct25 - 24 * 86400;

// A repetition checked every minute across summer time's ends and a clock
// set by hand: hours are lengths of elapsed time, days keep the local time
// of day (the first showing of a doubled one, the next valid time for a
// skipped one) on the wall clock, which a clock set back or forward moves.
TEST_F(Timers, RepeatsKeepLengthsAndLocalTimesOfDayAcrossClockChanges) {
  FakeClock berlin(kBerlin);
  const struct {
    const char* what;
    int64_t utcStart;  // the timer's start, at the wall clock's local reading of it
    const char* every;
    int set[2];  // at that elapsed minute the clock is set back so many minutes
    std::vector<std::string> fired;
  } kCases[] = {
      {"every hour over the night summer time ends",
       kOct25 - 3600,
       "1 hour",
       {-1, 0},
       {"0 10-25 01:00", "60 10-25 02:00", "120 10-25 02:00", "180 10-25 03:00",
        "240 10-25 04:00"}},
      {"every hour over the night summer time starts",
       kMar29 - 3600,
       "1 hour",
       {-1, 0},
       {"0 03-29 00:00", "60 03-29 01:00", "120 03-29 03:00", "180 03-29 04:00"}},
      {"every 30 minutes with the clock set back an hour",
       kOct1 + 8 * 3600,
       "30 minutes",
       {45, 60},
       {"0 10-01 10:00", "30 10-01 10:30", "60 10-01 10:00", "90 10-01 10:30", "120 10-01 11:00"}},
      {"every hour with the clock set forward an hour",
       kOct1 + 8 * 3600,
       "1 hour",
       {30, -60},
       {"0 10-01 10:00", "60 10-01 12:00", "120 10-01 13:00"}},
      {"every day at 02:30 over the night summer time starts",
       kMar29 - 86400 + 5400,
       "1 day",
       {-1, 0},
       {"0 03-28 02:30", "1410 03-29 03:00", "2820 03-30 02:30"}},
      {"every day at 02:30 over the night summer time ends",
       kOct25 - 86400 + 1800,
       "1 day",
       {-1, 0},
       {"0 10-24 02:30", "1440 10-25 02:30", "2940 10-26 02:30"}},
      {"every day at 9 with the clock set back an hour",
       kOct1 + 7 * 3600,
       "day",
       {90, 60},
       {"0 10-01 09:00", "1500 10-02 09:00"}},
      {"every day at 9 with the clock set forward three hours",
       kOct1 + 7 * 3600,
       "1 day",
       {1260, -180},
       {"0 10-01 09:00", "1260 10-02 09:00"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeClock::SetUtcSeconds(c.utcStart - 60);
    gFiredAt.clear();
    gElapsedFrom = ElapsedSeconds() + 60;
    const int n = Make(W().NewDateTime(LocalTimeAt(c.utcStart)), Every(c.every));
    // Checked each minute to the minute after the last firing asked for.
    const int minutes = std::stoi(c.fired.back()) + 1;
    for (int minute = -1; minute < minutes; ++minute) {
      if (minute == c.set[0]) FakeClock::SetWallClockBackMinutes(c.set[1]);
      Check();
      FakeClock::AdvanceMinutes(1);
    }
    EXPECT_EQ(gFiredAt, c.fired);
    ASSERT_TRUE(ForgetTimer(&W(), n));
  }
}

TEST_F(Timers, LongMissedRepeatsJumpPastNow) {
  const int minutely = Make(At(1974, 3, 5, 10, 0), Every("1 minute"));
  const int monthly = Make(At(1974, 3, 31, 10, 0), Every("1 month"));
  FakeClock::SetLocal(2024, 3, 5, 10, 17, 30);
  Check();
  EXPECT_EQ(gFired, 2);
  EXPECT_EQ(StartOf(minutely), "2024-03-05 10:18");
  EXPECT_EQ(StartOf(monthly),
            "2024-03-28 10:00");  // cut to February's end on the way, as months are
}

// A start at the very end of the tick range (from an older file) cannot be
// moved on: no sum overflows, and the timer goes as one that cannot move.
TEST_F(Timers, AStartAtTheEndOfTheRangeGoesWithoutOverflow) {
  for (int64_t end : {INT64_MIN, INT64_MAX}) {
    RCLAtom* start = W().NewAtom(end < 0 ? "far past" : "far future", W().NewNameSpace("datetime"));
    start->integer = end;
    const int n = Make(start, Every("1 minute"));
    Check();
    EXPECT_EQ(StartOf(n), end < 0 ? "(gone)" : "far future") << end;
  }
}

TEST_F(Timers, OneShotsFireOnceAtTheirMinute) {
  const int n = Make(At(2024, 3, 6, 7, 0), nullptr);
  FakeClock::SetLocal(2024, 3, 6, 6, 59, 59);
  Check();
  EXPECT_EQ(gFired, 0);
  FakeClock::SetLocal(2024, 3, 6, 7, 3);
  Check();
  Check();
  EXPECT_EQ(gFired, 1);
  EXPECT_EQ(StartOf(n), "(gone)");
  EXPECT_EQ(TimerValue(&W(), "action", n), nullptr);
}

TEST_F(Timers, AnActionMayForgetItsTimerOrCheckAgain) {
  const int n = Make(At(2024, 3, 5, 10, 0), Every("1 day"));
  const int other = Make(At(2024, 3, 5, 10, 0), nullptr);
  gForgetOnFire = n;
  gCheckAgain = true;  // as an action that waits takes the next timer event
  Check();
  EXPECT_EQ(gFired, 2);
  EXPECT_EQ(gDeepest, 1);  // the check inside the firing fires nothing
  EXPECT_EQ(StartOf(n), "(gone)");
  EXPECT_EQ(StartOf(other), "(gone)");
}

TEST_F(Timers, ARepetitionThatDoesNotMoveFiresOnceAndIsForgotten) {
  for (const char* every :
       {"0 days", "3 seconds", "-1 hours", "99999999999999999999 days", "2147483647 weeks"}) {
    const int n = Make(At(2024, 3, 5, 10, 0), Every(every));
    gFired = 0;
    table.world.showList.Clear();
    Check();
    EXPECT_EQ(gFired, 1) << every;
    EXPECT_EQ(StartOf(n), "(gone)") << every;
  }
}

TEST_F(Timers, OutOfContextActionsAreKeptAndMissingOnesParsedAgain) {
  FileReparseRules(W(), W().rules->highestNumber + 1);
  // Filed under the next free name: the timers hold numbered rules too.
  auto teach = [&] {
    RCLRule* r = MakeRule(W(), -1, {"wave"}, fire, "sentence");
    W().rules->AddRule(r);
    return r;
  };
  teach();
  RAtomList words;
  words.Add(W().NewWord("wave"));
  RCLXTree* parse = W().parser->DoParse(words);
  ASSERT_NE(parse, nullptr);
  const RCLXTree* sentence = parse;
  while (sentence && sentence->NonTerm() != W().NewNonTerm("sentence"))
    sentence = sentence->Child(0);
  ASSERT_NE(sentence, nullptr);
  ASSERT_EQ(sentence->Type(), kXRuleCall);
  RCLRule* waving = W().rules->FindRule(sentence->Atom());
  ASSERT_NE(waving, nullptr);

  // Out of context (dead): the action is kept as it was.
  const int kept = static_cast<int>(
      CreateTimer(&W(), At(2024, 3, 5, 10, 0), Every("1 day"), RCLXTree::intClone(sentence))
          ->number);
  const RCLXTree* before = TimerValue(&W(), "action", kept);
  W().rules->MakeDead(waving);
  RCLRule* twin = teach();  // what a parse would find now
  Check();
  EXPECT_EQ(TimerValue(&W(), "action", kept), before);
  W().rules->ForgetRule(twin);
  W().rules->MakeLive(waving);

  // Deleted and taught again: the action is parsed again and runs.
  const int renewed = static_cast<int>(
      CreateTimer(&W(), At(2024, 3, 5, 10, 0), nullptr, RCLXTree::intClone(sentence))->number);
  RCLXTree::Release(parse);
  W().rules->ForgetRule(waving);
  teach();
  ForgetTimer(&W(), kept);
  gFired = 0;
  Check();
  EXPECT_EQ(gFired, 1);
  EXPECT_EQ(StartOf(renewed), "(gone)");
}

TEST_F(Timers, FindingDescribingAndForgetting) {
  W().speechOn = 1;
  const int n = Make(At(2024, 3, 6, 7, 30), Every("1 day"));
  RCLAtom* number = W().NewNumber(n);
  EXPECT_EQ(Run(TMbynum, {W().NewWord("timer"), number}), "timer1");
  EXPECT_EQ(Run(TMbynum, {W().NewWord("timer"), W().NewNumber(99)}), "error no such timer");
  EXPECT_EQ(Run(TMbynum, {W().NewWord("timer"), W().NewNumber(1e300)}), "error no such timer");
  EXPECT_EQ(Run(TMbynam, {W().NewWord("timer1")}), "timer1");
  EXPECT_EQ(Run(TMbynam, {W().NewWord("timerx")}), "error not a valid timer name");
  EXPECT_EQ(Run(TMbynam, {W().NewWord("timer99")}), "error not a valid timer");
  RCLXTree* candidate = Node(kXRuleCall, nullptr, {Leaf(W().NewWord("timer1"))});
  EXPECT_EQ(TMchknamPC(nullptr, candidate, &W()), 1);
  candidate->Delete(0);
  candidate->Append(Leaf(W().NewWord("timer2")));
  EXPECT_EQ(TMchknamPC(nullptr, candidate, &W()), 0);
  RCLXTree::Release(candidate);

  EXPECT_EQ(Run(TMsay, {W().NewWord("say"), W().NewTimer(n)}), "(none)");
  ASSERT_EQ(W().showList.Count(), 1);
  EXPECT_EQ(std::string(W().showList.Text(0))
                .rfind("timer1 at 7:30 am tomorrow repeating every 1 day :: ", 0),
            0u)
      << W().showList.Text(0);
  EXPECT_STREQ(W().sayList.Text(0), "timer1 at 7 30 a m tomorrow repeating every 1 day");

  EXPECT_EQ(Run(TMrepeat, {W().NewWord("every"), W().NewNumber(2.7), W().NewWord("hours")}),
            "2 hours");
  EXPECT_EQ(Run(TMrepeat, {W().NewWord("every"), W().NewWord("day")}), "day");
  EXPECT_EQ(Run(TMforget, {W().NewWord("forget"), W().NewTimer(n)}), "(none)");
  EXPECT_EQ(Run(TMforget, {W().NewWord("forget"), W().NewTimer(n)}), "error no such timer");
}

TEST_F(Timers, SentencesAndRemindersNeedAStartOrARepetition) {
  RCLRule* rule = MakeRule(W(), -1, {"at"});
  rule->body.Add(W().NewNonTerm("starttime"));
  rule->body.Add(W().NewNonTerm("sentence"));
  RCLXTree* call =
      Node(kXRuleCall, nullptr, {Leaf(W().NewWord("at")), Leaf(At(2024, 3, 5, 11, 0)), Action()});
  EXPECT_EQ(Run(TMsent, {}, rule), "error nothing to do?");
  RCLXTree* made = TMsent(rule, call, nullptr, &W());
  ASSERT_TRUE(made && made->Atom());
  EXPECT_STREQ(made->Atom()->Text(), "timer1");
  RCLXTree::Release(made);
  EXPECT_EQ(StartOf(1), "2024-03-05 11:00");
  // A start that is nothing, and no repetition.
  call->Delete(1);
  call->Append(nullptr);
  RCLXTree* swapped = call->TakeChild(1);
  call->Delete(1);
  call->Append(nullptr);
  call->Append(swapped);
  call->Delete(1);
  RCLXTree* none = TMsent(rule, call, nullptr, &W());
  EXPECT_STREQ(none->Text(), "missing both starttime and repetition");
  RCLXTree::Release(none);
  RCLXTree::Release(call);
  delete rule;

  RCLRule* remind = MakeRule(W(), -1, {"remind"});
  remind->body.Add(W().NewNonTerm("repetition"));
  remind->body.Add(W().NewNonTerm("qphrase"));
  EXPECT_EQ(Run(TMremind, {W().NewWord("remind"), Every("day")}, remind),
            "error nothing to remind of");
  EXPECT_EQ(Run(TMremind, {W().NewWord("remind"), nullptr, W().NewWord("stretch")}, remind),
            "error missing both starttime and repetition");
  EXPECT_EQ(Run(TMremind, {W().NewWord("remind"), Every("day"), W().NewWord("stretch")}, remind),
            "timer2");
  EXPECT_EQ(StartOf(2), "2024-03-06 10:17");  // one repetition from now
  RAtomList words;
  W().MinimalPrintXTree(TimerValue(&W(), "action", 2), words);
  std::string text;
  for (int i = 0; i < words.Count(); ++i) text += std::string(i ? " " : "") + words[i]->Text();
  EXPECT_EQ(text, "say it is time to stretch");
  RCLXTree* phrase = Node(kXList, nullptr, {Leaf(W().NewWord("call")), Leaf(W().NewWord("home"))});
  RCLXTree* args = Node(kXList, nullptr, {Leaf(W().NewWord("remind")), Leaf(Every("day")), phrase});
  RCLXTree::Release(TMremind(remind, args, nullptr, &W()));
  RCLXTree::Release(args);
  words.Clear();
  W().MinimalPrintXTree(TimerValue(&W(), "action", 3), words);
  text.clear();
  for (int i = 0; i < words.Count(); ++i) text += std::string(i ? " " : "") + words[i]->Text();
  EXPECT_EQ(text, "say it is time to call home");
  delete remind;
}

}  // namespace
