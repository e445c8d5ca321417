// Events in the rule language: the event rules of controls, menus and
// windows, the readers of the event being handled and of the last ones,
// the wait for an event of a type, and the short waits on the queue's
// timer thread (delays scaled down).
#include "assistant/procs/eventprocs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assistant/procs/tests/procfixture.h"
#include "assistant/procs/waits.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"
#include "testing/threadless.h"

namespace {

using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The procedures below are plain functions with no access to the fixture, so they report through
// this global log. The fixture's constructor empties it for each test.
Strings gLog;
Clock::time_point gStart;
// Real seconds since gStart was last set. Tests that time several waits set it again before each
// one.
double Elapsed() { return std::chrono::duration<double>(Clock::now() - gStart).count(); }

// Takes over the tree and releases it after writing it out, so the caller must not use the value
// again.
std::string Canonical(RCLXTree* v) {
  const std::string t = CallTable::Canonical(v);
  RCLXTree::Release(v);
  return t;
}

// "log": the running rule's name, and what the readers of the event see.
RCLXTree* TestLog(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  std::string line = rule ? rule->name->Text() : "?";
  // The order of the readers fixes the layout of a log line. Tests compare against it, and one
  // relies on the input line coming last.
  for (RCLProc reader : {EVwname, EVcname, EVcclass, EVfname, EVcontrol, EVnotify, EVinput})
    line += " " + Canonical(reader(rule, nullptr, nullptr, world));
  gLog.push_back(line);
  return nullptr;
}
RCLXTree* TestDone(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  gLog.push_back(std::string("done ") + rule->name->Text());
  // Marks the event as completed, which keeps later rules from running for it. The log entry comes
  // first, so the test can see which rule did it.
  return EVcompleted(rule, nullptr, nullptr, world);
}
// "tick": a request answered, with its time.
RCLXTree* TestTick(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  gLog.push_back("tick");
  return nullptr;
}
// An inner wait, run from an event during an outer wait.
double gInnerEnd = 0, gInnerSeconds = 1;
// TestInnerWait is called without a fixture and needs the rule TMsleep reads its words by.
// WaitTest sets this pointer and clears it again in its destructor.
RCLRule* gSleepRule = nullptr;
RCLXTree* TestInnerWait(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  auto* call = new RCLXTree(kXList);
  // The seconds stand at position 1, as in "wait 5 seconds"; the zeros only fill the places of the
  // words around them.
  for (double v : {0.0, gInnerSeconds, 0.0}) call->Append(new RCLXTree(kXTerminal, world->NewNumber(v)));
  RCLXTree* v = TMsleep(gSleepRule, call, nullptr, world);
  // The time is taken before control goes back to the outer wait, so the ends of the two waits can
  // be told apart.
  gInnerEnd = Elapsed();
  RCLXTree::Release(call);
  return v;
}

// Puts the logging procedures into the world, builds event rules that run them, and feeds events
// in directly, without going through the queue.
class EventsTest : public ProcTest {
 protected:
  EventsTest() {
    gLog.clear();
    world.speechOn = 0;
    InstallProc("TESTlog", TestLog);
    InstallProc("TESTdone", TestDone);
    InstallProc("TESTtick", TestTick);
    InstallProc("TESTinner", TestInnerWait);
    ClearChatLines();
  }
  // An event rule: "process", the words ("`text`" a string, digits a
  // number) and "event".
  RCLRule* EventRule(std::initializer_list<const char*> words, const char* outcome = "TESTlog") {
    RAtomList body;
    body.Add(world.NewWord("process"));
    for (std::string w : words) {
      if (w[0] == '`')
        body.Add(world.NewString(w.substr(1, w.size() - 2).c_str()));
      else if (std::isdigit(static_cast<unsigned char>(w[0])))
        body.Add(world.NewNumber(std::stod(w)));
      else
        body.Add(world.NewWord(w.c_str()));
    }
    body.Add(world.NewWord("event"));
    return world.NewRule(world.NewNonTerm("sentence"), body, world.FindProc(outcome, 1));
  }
  RCLRule* EventTypeRule(const char* first, const char* second) {
    RAtomList body;
    body.Add(world.NewWord(first));
    body.Add(world.NewWord(second));
    return world.NewRule(world.NewNonTerm("eventtype"), body, Stock(kStockLLmyrul));
  }
  void Handle(int kind, const char* name, int value, const char* text) {
    world.ProcessHot(new HotLine(kind, name, value, text));
  }
  // With no running rule given, the reader has none to tell it which kind of value is wanted; the
  // tests of ids pass one for that reason.
  std::string Read(RCLProc reader, RCLRule* running = nullptr) {
    return Canonical(reader(running, nullptr, nullptr, &world));
  }
  std::string Text(const char* s) { return Canonical(S(s)); }
};

TEST_F(EventsTest, AControlRunsItsNameItsIdAndEveryControlRulesInOnePass) {
  RCLRule* byName = EventRule({"control", "`Solver|Go|BUTTON`"});
  RCLRule* byId = EventRule({"control", "1005"});
  RCLRule* any = EventRule({"control"});
  EventRule({"control", "`Solver|Stop|BUTTON`"});
  EventRule({"control", "1006"});
  EventRule({"menu"});
  // The value packs two numbers: the control's id in the low 16 bits and the notification above
  // them. 1005 | 1 << 16 is 66541, which must be read back as id 1005 and notification 1.
  Handle(36, "7f3a", 1005 | 1 << 16, "Solver|Go|BUTTON");
  const std::string seen = " " + Text("Solver") + " " + Text("Go") + " " + Text("BUTTON") + " " +
                           Text("Solver|Go|BUTTON") + " " + Canonical(V(world.NewAtom(world.NewNumber(1005)->Text(), world.NewNonTerm("controlid")))) +
                           " number 1 error \"event's input line currently unavailable\"";
  // Also fixes the order: the rule with the name first, then the one with the id, then the one for
  // every control. The rules for another name, another id and menus leave no line.
  EXPECT_EQ(gLog, (Strings{std::string(byName->name->Text()) + seen, std::string(byId->name->Text()) + seen,
                           std::string(any->name->Text()) + seen}));
  EXPECT_EQ(Read(EVcname), "error \"event's control name currently unavailable\"") << "no event now";
  // Once the event is over, its names can still be had through the readers of the last control,
  // while those of the current event answer with errors.
  EXPECT_EQ(Read(EVlastcnm), Text("Go"));
  EXPECT_EQ(Read(EVlastclass), Text("BUTTON"));
  EXPECT_EQ(Read(EVlastfull), Text("Solver|Go|BUTTON"));
  EXPECT_NE(Read(EVlastc), "error \"no last control available?\"");
  // A menu command forgets the last control.
  gLog.clear();
  Handle(37, "7f3a", 40012, "Main|Open...");
  EXPECT_EQ(gLog.size(), 1u);
  EXPECT_EQ(Read(EVlastc), "error \"no last control available?\"");
  EXPECT_EQ(Read(EVlastmnm), Text("Open..."));
  EXPECT_EQ(Read(EVlastcnm), Text(""));
}

TEST_F(EventsTest, IdsArePlainNumbersOnlyUnderARuleEndingInNumber) {
  RCLRule* plain = Teach("number", "the control number");
  RCLRule* typed = Teach("controlid", "the control");
  HotLine event(36, "1", 1005 | 3 << 16, "A|B|C");
  // The event lives on the stack and is made current by hand, so the pointer has to be cleared
  // again before the event goes out of scope.
  world.currentEvent = &event;
  RCLXTree* asNumber = EVcontrol(plain, nullptr, nullptr, &world);
  RCLXTree* asId = EVcontrol(typed, nullptr, nullptr, &world);
  world.currentEvent = nullptr;
  RCLXTree* last = nullptr;
  world.lastControlId = 1005;
  last = EVlastc(typed, nullptr, nullptr, &world);
  ASSERT_TRUE(asNumber && asId && last);
  EXPECT_EQ(asNumber->Atom(), world.NewNumber(1005));
  // Both atoms hold the number 1005, but the id has a kind of its own, so it cannot be mistaken
  // for a plain number. The mark before the kind tells a current id ("_") from a last one ("@").
  EXPECT_NE(asId->Atom(), asNumber->Atom());
  EXPECT_EQ(asId->Atom()->number, 1005);
  EXPECT_EQ(std::string(asId->Atom()->Kind()->Text()), "_controlid");
  EXPECT_EQ(std::string(last->Atom()->Kind()->Text()), "@controlid") << "a current and a last id differ";
  EXPECT_EQ(std::string(last->Atom()->Text()), asId->Atom()->Text());
  for (RCLXTree* t : {asNumber, asId, last}) RCLXTree::Release(t);
  // A solve request is a control only where a number is wanted.
  HotLine solve(13, nullptr, 77, nullptr);
  world.currentEvent = &solve;
  EXPECT_EQ(Canonical(EVcontrol(plain, nullptr, nullptr, &world)), "number 77");
  EXPECT_EQ(Canonical(EVcontrol(typed, nullptr, nullptr, &world)), "error \"event's control currently unavailable\"");
  world.currentEvent = nullptr;
}

// An opened window is matched by its name, by its id and by the rule that names neither, which
// makes three lines. The rules for id 13 and for closing stay out.
TEST_F(EventsTest, WindowRulesGoByNameIdAndState) {
  EventRule({"window", "`Preferences`", "opened"});
  EventRule({"window", "12", "opened"});
  EventRule({"window", "opened"});
  EventRule({"window", "closed"});
  EventRule({"window", "13", "opened"});
  Handle(4, "5e", 12, "Preferences");
  EXPECT_EQ(gLog.size(), 3u);
  EXPECT_EQ(Read(EVlastwnm), Text("Preferences"));
  gLog.clear();
  Handle(5, "5e", 12, "Preferences");
  EXPECT_EQ(gLog.size(), 1u) << "closing runs the closed rule alone";
}

// A solve request runs the rules of its own words and names the control
// that asked for it.
TEST_F(EventsTest, ASolveRequestIsNotASolveCompleted) {
  RCLRule* requested = EventRule({"solve", "requested"});
  EventRule({"solve", "completed"});
  Handle(13, nullptr, 0x10042, nullptr);
  ASSERT_EQ(gLog.size(), 1u);
  // The space after the name is part of the test: without it, a rule whose name merely begins with
  // the same characters would pass too.
  EXPECT_EQ(gLog[0].rfind(std::string(requested->name->Text()) + " ", 0), 0u) << gLog[0];
  // This id is wider than 16 bits and is kept whole, while the value of a control event is split
  // into id and notification.
  EXPECT_EQ(world.lastControlId, 0x10042);
}

TEST_F(EventsTest, ACompletedEventRunsNoFurtherRules) {
  RCLRule* first = EventRule({"selection", "changed"}, "TESTdone");
  // The precedence puts this rule ahead of the other one. It must run first for the test to mean
  // anything, since the flag stops only the rules that come after it.
  first->SetPrecedence(world.NewString("events"), 5);
  EventRule({"selection", "changed"});
  Handle(10, nullptr, 0, nullptr);
  EXPECT_EQ(gLog, (Strings{std::string("done ") + first->name->Text()}));
  EXPECT_EQ(world.eventsCompleted, 0) << "the flag goes back with the event";
}

// Three different failures are told apart: no event at all, an event of a kind that has no type,
// and a known type for which no rule has been written. Adding the rule turns the last one into an
// answer, the rule's own name.
TEST_F(EventsTest, TheEventTypeIsTheRuleOfItsWords) {
  EXPECT_EQ(Read(EVtype), "error \"no event type currently available\"");
  HotLine opened(4, nullptr, 0, nullptr), odd(99, nullptr, 0, nullptr);
  world.currentEvent = &odd;
  EXPECT_EQ(Read(EVtype), "error \"undefined event type\"");
  world.currentEvent = &opened;
  EXPECT_EQ(Read(EVtype), "error \"no rule defines this event type\"");
  RCLRule* type = EventTypeRule("window", "opened");
  EXPECT_EQ(Read(EVtype), Canonical(Name(type)));
  world.currentEvent = nullptr;
  EXPECT_EQ(Call(EVsaytype, {W("say"), Name(type)}), "null");
  EXPECT_EQ(Shown(), (Strings{"window", "opened"}));
  EXPECT_EQ(Call(EVsaytype, {W("say"), W("nothing")}), "null");
  EXPECT_EQ(Shown(), (Strings{"unknown event type"}));
}

TEST_F(EventsTest, AStartupRuleRunsWhenTheWindowReportsItsStart) {
  RCLXTree* made = nullptr;
  {
    auto* call = new RCLXTree(kXProcCall, world.FindProc("$EVstartup", 0));
    for (RCLXTree* c : {W("at"), W("startup"), W(","), P("TESTtick")}) call->Append(c);
    made = EVstartup(nullptr, call, nullptr, &world);
    RCLXTree::Release(call);
  }
  ASSERT_TRUE(made && made->Atom());
  const RCLRule* rule = world.rules->FindRule(made->Atom());
  // Only the value is released; the rule found through it belongs to the world and is used below.
  RCLXTree::Release(made);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->body.Count(), 4);
  Handle(kHotStartup, "startup", 0, nullptr);
  EXPECT_EQ(gLog, (Strings{"tick"}));
}

// Runs waits against the real queue and its timer thread, with delays scaled so that five seconds
// take one. Lower bounds in the tests use the scaled delay exactly, while upper bounds leave room
// for a slow machine.
class WaitTest : public EventsTest {
 protected:
  WaitTest() {
    world.eventQueue->delayScale = kScale;
    FileSentenceRules();
    FileRule("_sentence", "tick", "TESTtick");
    sleepRule = gSleepRule = Teach("sentence", "wait _cardinal seconds", "TMsleep");
    waitRule = Teach("sentence", "wait for _eventtype then _compoundsentence", "$EVwait");
    gStart = Clock::now();
    // A wait that never ends is ended as by an exit, so the test fails
    // instead of hanging.
    watchdog = std::thread([this] {
      std::unique_lock<std::mutex> hold(watchLock);
      // The condition covers a test that ends before this thread starts to wait: finished is then
      // already true and it returns at once.
      if (!watchWoken.wait_for(hold, std::chrono::seconds(20), [this] { return finished; })) {
        // The flag is cleared before the event is sent. A wait looks at the flag when an event
        // reaches it, so the other order could wake it while it still sees a running program.
        world.running.store(0);
        world.eventQueue->SendSnoop(0, nullptr, 0, nullptr, false);
      }
    });
  }
  ~WaitTest() override {
    {
      // Setting the flag under the lock keeps the change from falling between the watchdog's check
      // and its sleep, where the notification would be lost.
      std::lock_guard<std::mutex> hold(watchLock);
      finished = true;
    }
    watchWoken.notify_all();
    // The thread uses members of this object, so it must end before they are destroyed. Destroying
    // a std::thread that has not been joined would also end the program.
    watchdog.join();
    gSleepRule = nullptr;
  }
  // "wait <seconds> seconds".
  std::string Sleep(double seconds) { return Call(TMsleep, {W("wait"), N(seconds), W("seconds")}, sleepRule); }
  // "wait for <type> then <continuation>".
  std::string WaitFor(RCLRule* type, RCLXTree* continuation) {
    return Dollar(EVwait, {W("wait"), W("for"), Name(type), W("then"), continuation}, waitRule);
  }

  static constexpr double kScale = 0.2;  // five seconds take one
  RCLRule* sleepRule = nullptr;
  RCLRule* waitRule = nullptr;
  // Started in the constructor's body, when the lock and the condition declared below already
  // exist. An initializer here would start it before they were built.
  std::thread watchdog;
  std::mutex watchLock;
  std::condition_variable watchWoken;
  bool finished = false;
};

TEST_F(WaitTest, ShortWaitsAreTenSecondsAtMost) {
  // NaN needs a check of its own kind, since it is neither below zero nor above ten. The quick
  // return measured below shows that nothing was waited for.
  for (double s : {11.0, -1.0, std::nan(""), HUGE_VAL})
    EXPECT_EQ(Sleep(s), "error \"can wait at most 10 sec this way; use a timer\"") << s;
  EXPECT_LT(Elapsed(), 0.5) << "refused at once";
  EXPECT_EQ(Call(TMsleep, {W("wait"), W("a"), W("while"), W("now")}, Teach("sentence", "wait a while now", "TMsleep")),
            "error \"unrecognized rule\"");
  gStart = Clock::now();
  EXPECT_EQ(Call(TMsleep, {W("wait"), W("a"), W("second")}, Teach("sentence", "wait a second", "TMsleep")),
            "null");
  EXPECT_GE(Elapsed(), 1 * kScale);
  gStart = Clock::now();
  EXPECT_EQ(Sleep(10), "null") << "ten seconds are allowed";
  EXPECT_GE(Elapsed(), 10 * kScale);
}

TEST_F(WaitTest, ARequestTypedDuringAWaitIsAnsweredInIt) {
  // The line is queued before the wait begins, so the wait meets it first, runs it and then goes
  // on to its full five seconds, one second of real time.
  world.eventQueue->SendInput("tick", kHotTyped);
  EXPECT_EQ(Sleep(5), "null");
  const double end = Elapsed();
  EXPECT_EQ(gLog, (Strings{"tick"}));
  EXPECT_GE(end, 5 * kScale);
  EXPECT_LT(end, 5 * kScale + 1.0);
}

// An inner wait ends on its own wake-up; an outer one's that comes during
// it is set aside and posted again once the inner one is over.
TEST_F(WaitTest, NestedWaitsEndOnTheirOwnWakeUps) {
  // In the first case the inner wait runs from 1 to 2 and the outer one ends at 5 as asked. In the
  // second the outer wake-up is due at 1, during an inner wait from 0.5 to 3.5; it is held back,
  // so both end at 3.5.
  struct Case {
    double outer, inner, begun, innerEnd, outerEnd;
  } cases[] = {{5, 1, 1, 2, 5}, {1, 3, 0.5, 3.5, 3.5}};
  EventRule({"timer", "update"}, "TESTinner");
  for (const Case& c : cases) {
    gInnerSeconds = c.inner;
    gStart = Clock::now();
    // The tick runs the "timer update" rule, and that starts the inner wait. The delay is in
    // milliseconds and is scaled by the queue like the waits themselves.
    world.eventQueue->SendLater(kHotTick, 0, static_cast<int64_t>(c.begun * 1000));
    EXPECT_EQ(Sleep(c.outer), "null");
    const double outer = Elapsed();
    EXPECT_GE(gInnerEnd, c.innerEnd * kScale) << c.outer << " " << c.inner;
    EXPECT_LT(gInnerEnd, c.innerEnd * kScale + 0.5) << c.outer << " " << c.inner;
    EXPECT_GE(outer, c.outerEnd * kScale) << c.outer << " " << c.inner;
    EXPECT_LT(outer, c.outerEnd * kScale + 0.5) << c.outer << " " << c.inner;
  }
}

TEST_F(WaitTest, AHaltOrAnExitEndsAWaitAtTheNextEvent) {
  // The halt is requested before the wait starts and is noticed when the queued line arrives. The
  // wait clears the request as it ends, which is why it is set again for the second kind of wait.
  world.interrupt.store(1);
  world.eventQueue->SendInput("tick", kHotTyped);
  EXPECT_EQ(Sleep(5), "error \"wait canceled by request\"");
  EXPECT_EQ(world.interrupt.load(), 0);
  EXPECT_TRUE(gLog.empty()) << "the event that ended the wait is not handled";
  RCLRule* type = EventTypeRule("window", "opened");
  world.interrupt.store(1);
  world.eventQueue->SendInput("tick", kHotTyped);
  EXPECT_EQ(WaitFor(type, P("TESTtick")), "error \"wait canceled by request\"");
  // Unlike a halt, an exit is not used up by the wait that sees it: the next wait ends the same
  // way, until the test sets the flag back.
  world.running.store(0);
  world.eventQueue->SendInput("tick", kHotTyped);
  EXPECT_EQ(WaitFor(type, P("TESTtick")), "error \"wait canceled due to exit\"");
  world.eventQueue->SendInput("tick", kHotTyped);
  EXPECT_EQ(Sleep(1), "error \"wait canceled due to exit\"");
  world.running.store(1);
  EXPECT_TRUE(gLog.empty());
}

// The typed line waited for is the answer: it is not run, the input field
// is cleared, and other waits' wake-ups come back once it is over.
TEST_F(WaitTest, AWaitForInputTakesTheLineAsItsAnswer) {
  RCLRule* type = EventTypeRule("user", "input");
  RCLRule* opened = EventRule({"window", "opened"});
  // Three events are queued in order: a wake-up that belongs to some other wait, a window event to
  // be handled on the way, and the line that ends the wait.
  world.eventQueue->SendSnoop(kHotWakeUp, nullptr, 77, nullptr, false);
  world.eventQueue->SendSnoop(4, "5e", 3, "Preferences", false);
  world.eventQueue->SendInput("tick", kHotTyped);
  ClearChatLines();
  EXPECT_EQ(WaitFor(type, P("TESTlog")), "null");
  // One entry for the window event and one for the continuation; the typed "tick" leaves none of
  // its own.
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0].rfind(std::string(opened->name->Text()) + " ", 0), 0u) << "handled as usual: " << gLog[0];
  EXPECT_EQ(gLog[1].substr(gLog[1].size() - Text("tick").size()), Text("tick")) << "the continuation sees the line";
  EXPECT_EQ(Read(EVlastinput), Text("tick"));
  EXPECT_EQ(world.commandNumber, 0) << "not run as a request";
  bool cleared = false;
  for (const ChatRequest& r : ChatRequests()) cleared = cleared || (r.kind == kChatSetInput && r.text.empty());
  EXPECT_TRUE(cleared);
  // The wake-up numbered 77 was set aside during the wait and is back in the queue. Taking it
  // hands it over to the test, which deletes it.
  HotLine* again = world.eventQueue->TakePending();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->kind, kHotWakeUp);
  EXPECT_EQ(again->value, 77);
  delete again;
}

// The rule must name the event type in exactly one place. A value that is no name of a type is an
// error, while a word with no type behind it is only reported in the chat and answers null.
TEST_F(WaitTest, AWaitNeedsItsTypeOnceAndAKnownOne) {
  RCLRule* twice = Teach("sentence", "wait _eventtype or _eventtype", "$EVwait");
  EXPECT_EQ(Dollar(EVwait, {W("wait"), W("a"), W("or"), W("b")}, twice), "error \"bad rule\"");
  EXPECT_EQ(Dollar(EVwait, {W("wait"), W("for"), P("TESTtick"), W("then"), W("x")}, waitRule),
            "error \"bad eventtype\"");
  EXPECT_EQ(Dollar(EVwait, {W("wait"), W("for"), W("nothing"), W("then"), W("x")}, waitRule), "null");
  EXPECT_EQ(Shown(), (Strings{"unknown event type"}));
}

TEST(HotStreamTimer, AQueueGoesWithItsWakeUpsStillPending) {
  const auto start = Clock::now();
  {
    HotStream queue;
    // A ten-second wake-up is still pending when the queue goes. The second one, due at once,
    // comes first and shows that the timer thread is really running by then.
    queue.SendLater(kHotWakeUp, 1, 10000);
    queue.SendLater(kHotWakeUp, 2, 0);
    HotLine* first = queue.TakeOneCommand();
    EXPECT_EQ(first->value, 2);
    delete first;
  }
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0) << "the timer thread was joined";
}

// With no thread for the timer (an address-space limit) a wake-up asked
// for is never sent, the queue serves on and goes without waiting; before,
// the timer's start ended the assistant.
TEST(HotStreamTimer, NoThreadForTheTimerDropsTheWakeUpAndServesOn) {
  EXPECT_EQ(RunWithoutThreads([] {
              HotStream queue;
              queue.SendLater(kHotWakeUp, 1, 0);
              // This event goes straight into the queue without the timer, so it must still
              // arrive. Finding number 2 first and nothing after it shows that wake-up 1 was
              // dropped, not merely late.
              queue.SendSnoop(kHotWakeUp, nullptr, 2, nullptr, false);
              HotLine* first = queue.TakeOneCommand();
              const bool served = first->value == 2 && queue.TakePending() == nullptr;
              delete first;
              return served;
            }),
            "refused and said");
}

}  // namespace
