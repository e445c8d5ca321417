// Recorded procedures through the sentence loop: recording and finishing,
// runs with their jumps and returns, the control statements, the command
// history and the step procedures.
#include "assistant/procs/procedures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/tests/facts.h"
#include "assistant/engine/tests/patterns.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/procs/procedures_pvt.h"
#include "assistant/procs/tests/procfixture.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

using Strings = std::vector<std::string>;

// What the test procedures saw, in order.
Strings gLog;
// Zero switches this off: TestTick appends to gLog before it compares, so the count it tests is at
// least 1. Both halt settings are globals that outlive a test, which is why the fixture's
// constructor sets them back.
int gHaltAfter = 0;
// Zero also switches this one off, and the test for zero keeps the remainder from dividing by it.
// With 3, the ticks that bring the log to 3, 6, 9 and so on entries each ask for a halt.
int gHaltEvery = 0;

// "mark x": logs x.
RCLXTree* TestMark(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  // Child 0 is the word "mark" itself and child 1 the word after it. A call without that argument
  // logs "?" instead of reading past the end.
  gLog.push_back(call->Count() > 1 && call->Child(1) && call->Child(1)->Atom()
                     ? call->Child(1)->Atom()->Text()
                     : "?");
  return nullptr;
}
// "tick": logs "tick" and asks for a halt at the n-th tick (or at every
// n-th), as the chat window does when the user types "halt".
RCLXTree* TestTick(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  gLog.push_back("tick");
  // The number is the length of the whole log, this tick included, so marks count as well and
  // clearing gLog starts the count again. Tests that say several sentences clear the log before
  // each for this reason.
  const int n = static_cast<int>(gLog.size());
  // Only the flag is set here; the tick itself ends normally. The loop around it has to notice the
  // flag, so the tick that asked for the halt is still in the log.
  if (n == gHaltAfter || (gHaltEvery && n % gHaltEvery == 0)) world->interrupt.store(1);
  return nullptr;
}
// "quit now": the assistant shutting down.
RCLXTree* TestQuit(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  // The flag stays down after the sentence, so a test that uses "quit now" has to store 1 again
  // itself.
  world->running.store(0);
  return nullptr;
}
// "forget this": the running procedure forgets itself.
RCLXTree* TestForget(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  // This takes the rule away while its own steps are being performed, so the run has to notice the
  // loss before it goes on to the next step.
  world->rules->ForgetRule(CurrentProcedure(world));
  return nullptr;
}
// "keep x": logs the canonical text of its argument.
RCLXTree* TestKeep(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  // The argument arrives already evaluated: "keep last result" logs "number 22", not the phrase. A
  // missing argument is logged as the text of a null tree.
  gLog.push_back(CallTable::Canonical(call->Count() > 1 ? call->Child(1) : nullptr));
  return nullptr;
}

// "show param": logs the flags and value of the newest word parameter.
RCLXTree* TestParam(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const RCLResolver* r = world->resolver;
  // The search runs from the newest entry back, so an inner binding hides an older one of the same
  // type. Without a resolver the index starts at -1, the loop is skipped and "none" is logged.
  for (int i = r ? r->Count() - 1 : -1; i >= 0; --i)
    if (r->Entry(i).nonterminal == world->NewNonTerm("word")) {
      gLog.push_back(std::to_string(r->Entry(i).flags) + " " +
                     CallTable::Canonical(r->Entry(i).tree));
      return nullptr;
    }
  gLog.push_back("none");
  return nullptr;
}

// Fixture with a small grammar of its own. Say sends words the whole way a typed sentence goes,
// through tokenizing, parsing, recording or running, and the history. Call and Run from the base
// instead reach one procedure directly with arguments built by hand. What the steps did is read
// from gLog, and what the assistant answered from the returned text, where "null" stands for no
// value.
class ProceduresTest : public ProcTest {
 protected:
  ProceduresTest() {
    gLog.clear();
    gHaltAfter = 0;
    gHaltEvery = 0;
    world.speechOn = 0;
    // The installs come before the rules because File looks a procedure up by name and fails the
    // test when there is none.
    Install("TESTmark", TestMark);
    Install("TESTtick", TestTick);
    Install("TESTquit", TestQuit);
    Install("TESTforget", TestForget);
    Install("TESTkeep", TestKeep);
    File("_top_root", "_sentence", "LLarg1", kStockTopLevelRule);
    File("_nothing", "zzz", "RLnothing", kStockNothingRule);
    File("_ambig", "zzz", "$RLambig", kStockAmbigRule);
    File("_sentence", "mark #word", "TESTmark");
    File("_sentence", "tick", "TESTtick");
    File("_sentence", "quit now", "TESTquit");
    File("_sentence", "forget this", "TESTforget");
    File("_sentence", "keep _result", "TESTkeep");
    File("_result", "last result", "RESgen");
    File("_step", "step #number", "STEPnum");
    File("_command", "command #number", "CMDnum");
    File("_number", "#number", "LLarg1");
    // The literal "word" in front makes a phrase of type word that cannot be taken for a number,
    // so "return word w" and "return 1" give results of two different types.
    File("_word", "word #word", "LLarg2");
    File("_answer", "#word", "LLarg1");
    File("_answer", "#number", "LLarg1");
    File("_sentence", "show _number", "LLarg2");
    File("_condition", "#word", "LLarg1");
    File("_sentence", "go to _step", "CTLgoto");
    File("_sentence", "go back #number steps", "CTLgoback");
    File("_sentence", "go forward #number steps", "CTLgofwd");
    File("_sentence", "stop here", "CTLnulret");
    File("_sentence", "return _number", "CTLreturn");
    File("_sentence", "return _word", "CTLreturn");
    File("_sentence", "run _command", "CMDrun");
    // The mark lets this sentence run while a procedure is open for recording. Sentences filed
    // without it, such as "mark #word", are added as steps at that moment, and "finish" would be
    // too.
    File("_sentence", "finish", "CTLfinish", kStockRunDuringRecord);
    File("_sentence", "if _answer _sentence", "$CTLif");
    File("_sentence", "else if _condition _sentence", "$CTLelseif");
    File("_sentence", "otherwise _sentence", "$CTLelse");
  }
  // The body runs before the ProcTest part is destroyed, so the atoms can still be reached.
  // Setting each proc to null leaves no atom pointing at a function of this test.
  ~ProceduresTest() override {
    for (RCLAtom* a : installed) a->proc = nullptr;
  }

  // May also be called in the middle of a test, as long as it comes before the File call that
  // names the procedure. The atom is remembered so that the destructor can undo the change.
  void Install(const char* name, RCLProc fn) {
    RCLAtom* a = world.FindProc(name, 1);
    a->proc = fn;
    installed.push_back(a);
  }
  // The rule gets the number after the highest in use, so calls do not collide with each other or
  // with procedures made by CTLcreate. The check on the outcome does not stop the test, so a
  // misspelt name shows up as a failure here first.
  RCLRule* File(const char* head, const char* pattern, const char* proc, int mark = -1) {
    RCLAtom* outcome = world.FindProc(proc, 0);
    EXPECT_NE(outcome, nullptr) << proc;
    // Named after the rules made by talking, as those are named too.
    return FilePattern(world, world.rules->highestNumber + 1, head, pattern, outcome, mark);
  }

  // Performs a typed sentence; the canonical value.
  std::string Say(const char* sentence) {
    // Each call counts as one request: it takes the next command number and enters the history,
    // which the tests on "run command" rely on. Errors come back as text too, and the value is
    // released once its text is taken.
    RAtomList tokens;
    world.Tokenize(RString(sentence), tokens);
    RCLXTree* v = world.Perform(tokens);
    std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }
  // A new procedure of those words with the steps recorded, finished.
  RCLRule* Procedure(const char* words, std::initializer_list<const char*> steps) {
    // CTLcreate leaves the new procedure open for recording, so the sentences that follow are
    // stored and not performed; each must answer "null". The rule is looked up before the name
    // tree is released. The last call to Shown empties the captured lines, so that a test's next
    // Shown holds only what came after.
    RCLXTree* name = Run(CTLcreate, {W("define"), Words(words)});
    RCLRule* r = world.rules->FindRule(name->Atom());
    RCLXTree::Release(name);
    for (const char* s : steps) EXPECT_EQ(Say(s), "null") << s;
    EXPECT_EQ(Call(CTLfinishedt, {}), "null");
    Shown();
    return r;
  }
  // The step numbers each step refers to, in order ("-" for none).
  Strings References(const RCLRule* procedure) {
    // Child i of the body is step i + 1. For the steps "mark a", "go to step 1", "go to step 3"
    // the result is "-", "1", "3".
    Strings out;
    const RCLXTree* body = ProcedureBody(procedure);
    for (int i = 0; body && i < body->Count(); ++i) {
      std::string refs;
      Collect(body->Child(i), refs);
      out.push_back(refs.empty() ? "-" : refs);
    }
    return out;
  }
  // Goes down the whole tree, so a reference inside another statement is found too: "if yes go to
  // step 2" gives "2". Several references in one step are joined by a space, and nothing below a
  // reference is searched.
  void Collect(const RCLXTree* t, std::string& out) {
    if (!t) return;
    if (IsStepReference(&world, t)) {
      out += (out.empty() ? "" : " ") + std::to_string(StepReferenceNumber(t));
      return;
    }
    for (int i = 0; i < t->Count(); ++i) Collect(t->Child(i), out);
  }
  // Opens the procedure with the position and mode.
  void Open(RCLRule* r, int position, int mode) {
    // The three fields belong together and are set as one. The position counts from 0 while step
    // numbers count from 1, so position 2 is step 3.
    world.recording = r;
    world.recordStep = position;
    world.recordMode = mode;
  }
  void Close() { Open(nullptr, 0, kProcIdle); }
  // Takes over the tree it is given and releases it, so a result of Run can be passed straight in.
  std::string Steps(RCLXTree* list) {
    std::string t = CallTable::Canonical(list);
    RCLXTree::Release(list);
    return t;
  }

  // Holds borrowed atoms, kept only so that the destructor can clear their proc; nothing here
  // deletes them.
  std::vector<RCLAtom*> installed;
};

// Each call is refused before it touches the state: after the failed definition no procedure is
// open and the mode is still idle. CTLrecord needs a procedure open for editing, while CTLfinish
// accepts one open for editing or for recording.
TEST_F(ProceduresTest, CreatingWithoutWordsChangesNothing) {
  EXPECT_EQ(Call(CTLcreate, {W("define"), L({})}), "error \"malformed new rule?\"");
  EXPECT_EQ(world.recording.Get(), nullptr);
  EXPECT_EQ(world.recordMode, kProcIdle);
  EXPECT_EQ(Call(CTLedit, {W("edit"), L({})}), "error \"malformed rule?\"");
  EXPECT_EQ(Call(CTLrecord, {}), "error \"no edit procedure\"");
  EXPECT_EQ(Call(CTLfinish, {}), "error \"not currently editing or recording\"");
}

TEST_F(ProceduresTest, RecordedSentencesBecomeStepsThatRunByTheName) {
  RCLXTree* name = Run(CTLcreate, {W("define"), Words("greet me")});
  ASSERT_EQ(name->Type(), kXTerminal);
  RCLRule* r = world.rules->FindRule(name->Atom());
  RCLXTree::Release(name);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Shown(), (Strings{"recording procedure for \"greet me\""}));
  EXPECT_EQ(world.recordMode, kProcRecordNew);
  for (const char* s : {"mark a", "mark b", "mark c"}) EXPECT_EQ(Say(s), "null");
  EXPECT_EQ(Shown(), (Strings{"added", "added", "added"}));
  EXPECT_TRUE(gLog.empty()) << "recorded, not run";
  EXPECT_EQ(StepCount(r), 3);
  // While recording, the position is where the next step goes, so after three added steps it
  // equals the step count.
  EXPECT_EQ(world.recordStep, 3);
  // The finish sentence runs while recording.
  EXPECT_EQ(Say("finish"), "null");
  EXPECT_EQ(world.recording.Get(), nullptr);
  EXPECT_EQ(world.recordMode, kProcIdle);
  Shown();
  EXPECT_EQ(Say("greet me"), "null");
  EXPECT_EQ(gLog, (Strings{"a", "b", "c"}));
}

// The steps start with references "-", "1", "3". Going to step 2 sets position 1, and the new mark
// goes in there as the new step 2. A reference to step 1 lies before the gap and stays, while 3
// becomes 4, which gives "-", "-", "1", "4". The position then moves past the inserted step, to 2.
TEST_F(ProceduresTest, InsertedAndPrependedStepsRenumberTheReferences) {
  RCLRule* r = Procedure("loop me", {"mark a", "go to step 1", "go to step 3"});
  EXPECT_EQ(Call(CTLeditrul, {W("edit"), Name(r)}), "rule " + std::string(r->name->Text()));
  // Opening a procedure puts the position behind its last step, here 3 for three steps, so
  // recording would go on at the end.
  EXPECT_EQ(world.recordStep, 3);
  EXPECT_EQ(Call(CTLgoto, {W("go"), W("to"), V(world.NewStep(2))}), "null");
  EXPECT_EQ(world.recordStep, 1);
  EXPECT_EQ(Call(CTLrecord, {}), "null");
  Shown();
  EXPECT_EQ(Say("mark new"), "null");
  EXPECT_EQ(Shown(), (Strings{"inserted"}));
  EXPECT_EQ(References(r), (Strings{"-", "-", "1", "4"}));
  EXPECT_EQ(world.recordStep, 2);
  // Position -1 lies before the first step, so the next recorded sentence is prepended. All the
  // old steps then move up by one, and the references 1 and 4 become 2 and 5.
  world.recordStep = -1;
  EXPECT_EQ(Say("go to step 0"), "null");
  EXPECT_EQ(Shown(), (Strings{"prepended"}));
  // The recorded step itself keeps its number; the others move up, and
  // step 0 reads as step 1.
  EXPECT_EQ(References(r), (Strings{"0", "-", "-", "2", "5"}));
}

TEST_F(ProceduresTest, RenumberingClampsAtBothEnds) {
  RCLRule* r = Procedure("edges", {"go to step 0", "go to step 7", "go to step 2"});
  Tab<int> map;
  // The map gives the new position, counted from 0, of each old step. "go to step 2" looks up
  // entry 1, finds 2 and becomes step 3. Step 7 is beyond the three entries and takes the last
  // one, 3, so it becomes step 4. Step 0 lies below the first entry and becomes 1, not the 2 that
  // step 1 would get.
  for (int i : {1, 2, 3}) map.Add(i);
  RCLXTree* body = RCLXTree::intClone(ProcedureBody(r));
  RenumberStepRefs(&world, body, map);
  SetProcedureBody(r, body);
  map.Release();
  EXPECT_EQ(References(r), (Strings{"1", "4", "3"}));
}

// A procedure can give back one type only, and the type decides where its rule is filed. One
// number and one word do not agree, so CTLfinish refuses, keeps the procedure open and switches to
// editing, where the steps can be changed.
TEST_F(ProceduresTest, FinishingNamesTheWordsAndTheReturnedType) {
  RCLXTree* name = Run(CTLcreate, {W("define"), Words("count up")});
  RCLRule* r = world.rules->FindRule(name->Atom());
  RCLXTree::Release(name);
  Say("return 1");
  Say("return word w");
  Shown();
  EXPECT_EQ(Call(CTLfinish, {}),
            "error \"all return values must have the same type, please fix (now editing)\"");
  EXPECT_EQ(world.recordMode, kProcEditing);
  EXPECT_EQ(world.recording.Get(), r);
  // Without the second return it finishes as a procedure giving a number.
  SetProcedureBody(r, [&] {
    RCLXTree* body = RCLXTree::intClone(ProcedureBody(r));
    // Children count from 0, so this removes "return word w" and leaves "return 1".
    body->Delete(1);
    return body;
  }());
  // From editing, CTLrecord goes back to recording, so the next CTLfinish leads first to editing
  // and only a later one closes the procedure.
  EXPECT_EQ(Call(CTLrecord, {}), "null");
  Shown();
  EXPECT_EQ(Call(CTLfinish, {}), "null");
  const std::string rule = r->name->Text();
  EXPECT_EQ(Shown(), (Strings{"finished recording procedure for " + rule +
                              " to \"count up\" that produces a number"}));
  EXPECT_EQ(world.recordMode, kProcEditing) << "back to editing from recording";
  // The finished rule is now filed under number. That is what lets "show count up" parse at the
  // end, as "show" takes a _number.
  EXPECT_EQ(r->head, world.NewNonTerm("number"));
  EXPECT_EQ(ProcedureBody(r)->NonTerm(), world.NewNonTerm("number"));
  EXPECT_EQ(Call(CTLfinishrec, {}), "null");
  EXPECT_EQ(Shown(), (Strings{"finished recording procedure for " + rule +
                              " to count up that produces a number"}));
  EXPECT_EQ(Call(CTLfinish, {}), "null");
  EXPECT_EQ(world.recording.Get(), nullptr) << "a second finish closes it";
  EXPECT_EQ(Say("show count up"), "number 1");
}

TEST_F(ProceduresTest, ReturnTypesOfABody) {
  for (const char* t : {"camera", "zoom"})
    RCLXTree::Release(CallProc(
        world, "MetObDef",
        {Leaf(world.NewWord("define")), nullptr, nullptr, nullptr, Leaf(world.NewNonTerm(t)),
         nullptr, Leaf(world.NewNonTerm((std::string(t) + "s").c_str()))}));
  // With camera as the parent of zoom, returns of both types share the type camera, and the same
  // holds for their plurals. A number and a camera have no such link and give "no".
  ParentFact(world, world.NewNonTerm("zoom"), world.NewNonTerm("camera"));
  // The step is known as a return by its rule's outcome, CTLreturn, and not by the word "return",
  // so a rule worded "give" serves as well.
  RCLRule* give = File("_sentence", "give _thing", "CTLreturn");
  // Builds a body with one return per type named, setting the type on each value directly so that
  // no parsing is involved. An empty list makes a body without returns, whose type is null and not
  // "no".
  const auto body = [&](std::initializer_list<const char*> types) {
    RCLXTree* list = L({});
    for (const char* t : types) {
      RCLXTree* value = W("x");
      value->SetNonTerm(world.NewNonTerm(t));
      RCLXTree* step = new RCLXTree(kXRuleCall, give->name);
      step->Append(W("give"));
      step->Append(value);
      // Returns count where they stand, inside other statements too.
      list->Append(L({step}));
    }
    return list;
  };
  const struct {
    std::initializer_list<const char*> types;
    const char* type;
  } kCases[] = {
      {{}, "null"},
      {{"number", "number"}, "_number"},
      {{"number", "word"}, "no"},
      {{"zoom", "camera"}, "_camera"},
      {{"zooms", "cameras"}, "_cameras"},
      {{"number", "camera"}, "no"},
  };
  for (const auto& c : kCases) {
    RCLXTree* b = body(c.types);
    RCLAtom* t = FindReturnType(&world, b);
    EXPECT_EQ(t ? t->Text() : "null", std::string(c.type));
    RCLXTree::Release(b);
  }
}

TEST_F(ProceduresTest, OpeningFindsOneProcedure) {
  // Because it returns a number, this one is filed under number when finished, while the next
  // stays a sentence. The words alone therefore match two procedures and CTLedit refuses;
  // CTLeditrul takes the rule's name and has no such doubt.
  Procedure("tidy up", {"return 1"});
  // The same words, filed under another type.
  RCLRule* r = Procedure("tidy up", {"mark a"});
  EXPECT_EQ(Call(CTLedit, {W("edit"), Words("tidy up")}),
            "error \"more than one existing procedure?\"");
  EXPECT_EQ(Call(CTLedit, {W("edit"), Words("tidy down")}),
            "error \"can't find the existing procedure\"");
  // The outcome here is LLarg1 and not a recorded body, so the rule is found but cannot be opened.
  RCLRule* plain = File("_sentence", "plain words", "LLarg1");
  EXPECT_EQ(Call(CTLeditrul, {W("edit"), Name(plain)}), "error \"can only edit a procedure\"");
  EXPECT_EQ(Call(CTLeditrul, {W("edit"), Name(r)}), "rule " + std::string(r->name->Text()));
  EXPECT_EQ(Shown(), (Strings{"editing"}));
  EXPECT_EQ(world.recordMode, kProcEditing);
  EXPECT_EQ(world.recordStep, 1);
}

TEST_F(ProceduresTest, JumpsInTheThirdOfFiveSteps) {
  // The jump counts from the step it stands in: forward 2 from step 3 lands on step 5 and skips
  // "dd", forward 1 lands on step 4. Step 9 lies behind the last step, so the run simply ends,
  // without an error, just as "stop here" ends it.
  const struct {
    const char* jump;
    Strings ran;
  } kCases[] = {
      {"go forward 2 steps", {"aa", "bb", "ee"}},
      {"go forward 1 steps", {"aa", "bb", "dd", "ee"}},
      {"go to step 9", {"aa", "bb"}},
      {"go to step 5", {"aa", "bb", "ee"}},
      {"stop here", {"aa", "bb"}},
  };
  for (const auto& c : kCases) {
    gLog.clear();
    RCLRule* r = Procedure("run jumps", {"mark aa", "mark bb", c.jump, "mark dd", "mark ee"});
    EXPECT_EQ(Say("run jumps"), "null") << c.jump;
    EXPECT_EQ(gLog, c.ran) << c.jump;
    // Forgotten so that the next case can define the same words and be the only procedure that
    // answers to them.
    world.rules->ForgetRule(r);
  }
}

TEST_F(ProceduresTest, JumpTargetsWhileRunningAndEditing) {
  RCLRule* r = Procedure("run jumps", {"mark a", "mark b", "mark c", "mark d", "mark e"});
  // While running, a jump comes back as a kXJump tree whose atom holds the target step; while
  // editing, the position moves at once and the value is null. The lambda returns the target for
  // the first and the text for the rest. The word "back" is passed for CTLgofwd as well, since
  // only the count matters here.
  const auto jumpTarget = [&](RCLProc proc, double n) {
    RCLXTree* v = proc == CTLgoto
                      ? Run(proc, {W("go"), W("to"), V(world.NewStep(static_cast<int>(n)))})
                      : Run(proc, {W("go"), W("back"), N(n), W("steps")});
    std::string t = v && v->Type() == kXJump ? std::to_string(static_cast<int>(v->Atom()->number))
                                             : CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  };
  // Position 2 is step 3, so back 1 gives 2, back 0 the same step 3, and forward 2 gives 5.
  Open(r, 2, kProcRunning);  // in step 3
  EXPECT_EQ(jumpTarget(CTLgoback, 1), "2");
  EXPECT_EQ(jumpTarget(CTLgoback, 0), "3");
  EXPECT_EQ(jumpTarget(CTLgofwd, 2), "5");
  EXPECT_EQ(jumpTarget(CTLgoto, 9), "9");
  EXPECT_EQ(world.recordStep, 2) << "a run's jumps move nothing themselves";
  Run(CTLeditrul, {W("edit"), Name(r)});
  Run(CTLgoto, {W("go"), W("to"), V(world.NewStep(5))});
  EXPECT_EQ(world.recordStep, 4);
  Run(CTLgoback, {W("go"), W("back"), N(1), W("steps")});
  EXPECT_EQ(world.recordStep, 3);
  // Position 4 is the last of five steps. Forward 1 would give step 6 and back 5 step 0, and both
  // are refused. CTLgoto checks the lower end only while editing, so step 9 is taken and sets
  // position 8.
  world.recordStep = 4;
  const std::string bad = "error \"trying to `go to` bad step number\"";
  EXPECT_EQ(jumpTarget(CTLgofwd, 1), bad) << "editing past the last step";
  EXPECT_EQ(jumpTarget(CTLgoback, 5), bad);
  EXPECT_EQ(jumpTarget(CTLgoto, 0), bad);
  EXPECT_EQ(jumpTarget(CTLgoto, 9), "null");
  EXPECT_EQ(world.recordStep, 8) << "no upper bound while editing";
  EXPECT_EQ(Call(CTLnulret, {}), "error \"not running, can't return\"");
  EXPECT_EQ(Call(CTLreturn, {W("return"), N(1)}), "error \"no procedure to return from\"");
  EXPECT_EQ(Call(CTLcproc, {}), "rule " + std::string(r->name->Text()));
  Close();
  EXPECT_EQ(jumpTarget(CTLgoto, 2), "error \"not running or editing, can't go to\"");
  EXPECT_EQ(Call(CTLcproc, {}), "error \"no current procedure\"");
  // Editing mode with no procedure set: the mode is accepted this time, and the missing procedure
  // gives an error of its own, different from the idle one above.
  world.recordMode = kProcEditing;
  EXPECT_EQ(jumpTarget(CTLgoto, 2), "error \"no active block\"");
  Close();
}

TEST_F(ProceduresTest, ParametersAreBoundBeforeTheSteps) {
  Install("TESTparam", TestParam);
  File("_sentence", "show param", "TESTparam");
  // A second way to say a _word, whose evaluation fails for a number that is not whole. "greet bad
  // 2.5" thus parses, but its parameter cannot be worked out.
  File("_word", "bad #number", "CMDnum");
  RCLXTree* words = L({W("greet"), V(world.NewNonTerm("word"))});
  RCLXTree* name = Run(CTLcreate, {W("define"), words});
  RCLRule* r = world.rules->FindRule(name->Atom());
  RCLXTree::Release(name);
  Say("show param");
  Run(CTLfinishedt, {});
  EXPECT_EQ(Say("greet word zz"), "null");
  EXPECT_EQ(gLog, (Strings{"2 word zz"}));
  gLog.clear();
  EXPECT_EQ(Say("greet bad 2.5"), "error \"command number must be an integer\"");
  EXPECT_TRUE(gLog.empty()) << "no step ran";
  // Left unevaluated: the phrase itself, looked up again at each use.
  r->AddMark(Stock(kStockNoEval1 + 1));
  EXPECT_EQ(Say("greet word zz"), "null");
  EXPECT_EQ(gLog, (Strings{"6 type 2"}));
}

// A run keeps its own place in the same recording, recordStep and recordMode fields that editing
// uses. Each sentence is therefore said while another procedure is open at position 1, and that
// state has to be back afterwards, whether the run ended normally, by a return, by an error, or
// because the rule was forgotten. "outer" checks the same for runs inside a run.
TEST_F(ProceduresTest, EveryRunLeavesTheStateAsItFoundIt) {
  Procedure("plain", {"mark a", "mark b"});
  // The sentence parses and is stored as a step, as its arguments are not worked out while
  // recording. The fraction is refused when the step is performed, and "mark c" is not reached.
  Procedure("failing", {"mark a", "go to step 0.5", "mark c"});
  Procedure("giving", {"return 7", "mark never"});
  Procedure("breaking", {"mark a", "forget this", "mark never"});
  RCLRule* outer = Procedure("outer", {"show giving", "plain"});
  const struct {
    const char* sentence;
    const char* value;
  } kCases[] = {
      {"plain", "null"},
      {"failing", "error \"step number must be an integer\""},
      {"show giving", "number 7"},
      {"outer", "null"},
      {"breaking", "error \"the running procedure was deleted\""},
  };
  RCLRule* editing = Procedure("open one", {"mark x"});
  for (const auto& c : kCases) {
    Open(editing, 1, kProcEditing);
    const int saved = world.savedResolvers.Count();
    EXPECT_EQ(Say(c.sentence), c.value) << c.sentence;
    EXPECT_EQ(world.recording.Get(), editing) << c.sentence;
    EXPECT_EQ(world.recordStep, 1) << c.sentence;
    EXPECT_EQ(world.recordMode, kProcEditing) << c.sentence;
    EXPECT_EQ(world.blockResults, nullptr) << c.sentence;
    // Resolvers saved at the start of a run must be taken off again on every way out. One left
    // behind would make the count grow from sentence to sentence.
    EXPECT_EQ(world.savedResolvers.Count(), saved) << c.sentence;
    EXPECT_EQ(world.evalDepth, 0) << c.sentence;
  }
  EXPECT_NE(world.rules->FindRule(outer->name), nullptr);
  Close();
}

TEST_F(ProceduresTest, CommandsAndProceduresThatCallThemselvesEndInTheNestingError) {
  // These take the numbers 1 to 5, so the next sentence is itself request 6. It asks for a command
  // that is not yet there to be run.
  for (int i = 0; i < 5; ++i) Say("mark a");
  EXPECT_EQ(Say("run command 6"), "error \"command not available\"");
  // Request 6 now holds those words: running it runs it again, and again.
  EXPECT_EQ(Say("run command 6"), "error \"evaluation nested too deeply (more than 3100 levels)\"");
  // The depth has to be back at 0 after the error, or later sentences would start that much closer
  // to the limit.
  EXPECT_EQ(world.evalDepth, 0);
  Procedure("again", {"mark a", "again"});
  gLog.clear();
  EXPECT_EQ(Say("again"), "error \"evaluation nested too deeply (more than 3100 levels)\"");
  // Shows that the recursion really went deep before the limit ended it, and was not refused at
  // the first call.
  EXPECT_GT(gLog.size(), 100u);
  EXPECT_EQ(world.blockResults, nullptr);
  EXPECT_EQ(world.savedResolvers.Count(), 0);
  EXPECT_EQ(world.recordMode, kProcIdle);
}

// The two steps would go round for ever. The third tick sets the flag, the jump loop sees it and
// gives up, and the flag is cleared so that the next sentence does not stop as well. The exit flag
// ends the loop the same way but with its own message.
TEST_F(ProceduresTest, AHaltOrTheExitStopsAProcedureThatJumpsBack) {
  Procedure("forever", {"tick", "go to step 1"});
  gHaltAfter = 3;
  EXPECT_EQ(Say("forever"), "error \"for loop canceled by request\"");
  EXPECT_EQ(gLog.size(), 3u);
  EXPECT_EQ(world.interrupt.load(), 0) << "the halt is consumed";
  Procedure("leave", {"quit now", "go to step 1"});
  EXPECT_EQ(Say("leave"), "error \"for loop canceled due to exit\"");
  world.running.store(1);
}

// A halt ends the whole sentence, whatever runs around the loop that
// honoured it: a repetition of a procedure that loops, a repetition of a
// procedure that repeats, a command run again and again. Each tick here
// past the third would ask for the halt again, so a loop that went on
// would be seen.
TEST_F(ProceduresTest, AHaltEndsTheWholeSentenceAtAnyDepth) {
  File("_sentence", "_sentence , #number times", "$CTLrepeat");
  File("_repeated", "run _command", "LLarg2");
  File("_sentence", "_repeated #number times", "CMDrunmult");
  Procedure("forever", {"tick", "go to step 1"});
  Procedure("ticks", {"tick , 4 times"});
  gHaltEvery = 3;
  EXPECT_EQ(Say("forever"), "error \"for loop canceled by request\"");
  // commandNumber still holds the number of the "forever" sentence just said. The text is fixed
  // here, before the loop says further sentences and moves the number on.
  const std::string runForever = "run command " + std::to_string(world.commandNumber) + " 5 times";
  for (const char* sentence : {"forever , 5 times", "ticks , 5 times", runForever.c_str()}) {
    gLog.clear();
    EXPECT_EQ(Say(sentence), "error \"for loop canceled by request\"") << sentence;
    EXPECT_EQ(gLog.size(), 3u) << sentence;
    EXPECT_EQ(world.interrupt.load(), 0) << sentence;
    // Together with the cleared interrupt flag this shows that nothing of the halt is carried
    // over, as the "mark next" below needs.
    EXPECT_EQ(world.requestEnd, nullptr) << sentence;
    EXPECT_EQ(Say("mark next"), "null") << "the next sentence runs: " << sentence;
  }
}

// The bound on repetitions holds for their product: a repetition inside
// others that would pass it is refused before it runs once, and the
// sentence ends there.
TEST_F(ProceduresTest, RepetitionsWithinRepetitionsKeepTheBoundTogether) {
  File("_sentence", "_sentence , #number times", "$CTLrepeat");
  File("_repeated", "run _command", "LLarg2");
  File("_sentence", "_repeated #number times", "CMDrunmult");
  // 1000 ticks repeated 1001 times make 1001000, just over the bound, and 1000 times 1000 is
  // exactly the bound. Neither count is too large alone, so only the product can lead to the
  // refusal.
  Procedure("ticks", {"tick , 1000 times"});
  Say("mark a");
  Say("tick , 1000 times");
  const std::string again = "run command " + std::to_string(world.commandNumber) + " 1001 times";
  const char* const kRefused =
      "error \"a statement is repeated at most 1000000 times, repetitions within repetitions multiplied\"";
  for (const char* sentence : {"ticks , 1001 times", again.c_str()}) {
    gLog.clear();
    EXPECT_EQ(Say(sentence), kRefused) << sentence;
    EXPECT_TRUE(gLog.empty()) << sentence;
    // The running product is back at 1, which leaves the count of the next repetition unchanged. A
    // larger value left here would shrink the bound for later sentences.
    EXPECT_EQ(world.repeatsRunning, 1) << sentence;
    EXPECT_EQ(Say("mark next"), "null") << "the next sentence runs: " << sentence;
  }
  // The bound itself is allowed: it runs (up to the halt at the fifth).
  gLog.clear();
  gHaltAfter = 5;
  EXPECT_EQ(Say("ticks , 1000 times"), "error \"for loop canceled by request\"");
  EXPECT_EQ(gLog.size(), 5u);
}

// The stored step's words parsed again: a step marking "rebuilt".
RCLXTree* TestRebuild(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  RCLRule* mark = nullptr;
  // Takes the first live rule whose outcome is TESTmark. "hidden mark" has that outcome too, but
  // it is forgotten by the time this runs, so the rule found is one that still exists.
  for (int k = 0; k < world->rules->LiveCount() && !mark; ++k)
    if (world->rules->LiveAt(k)->outcome == world->FindProc("TESTmark", 0))
      mark = world->rules->LiveAt(k);
  auto* step = new RCLXTree(kXRuleCall, mark->name);
  step->Append(new RCLXTree(kXTerminal, world->NewWord("mark")));
  step->Append(new RCLXTree(kXTerminal, world->NewWord("rebuilt")));
  return step;
}

TEST_F(ProceduresTest, OnlyStepsNamingRulesThatExistNowhereAreParsedAgain) {
  Install("TESTrebuild", TestRebuild);
  // The pattern spells out the request made when the words of a step are parsed again. It names
  // "hidden mark" in full, so the rule answers for that step and not for "mark b".
  File("_sentence", "internal reparse % sentence ( hidden mark )", "TESTrebuild");
  RCLRule* hidden = File("_sentence", "hidden mark", "TESTmark");
  RCLRule* r = Procedure("uses hidden", {"hidden mark", "mark b"});
  // Kept to compare the address later: the same pointer means the stored step was not replaced.
  const RCLXTree* before = ProcedureBody(r)->Child(0);
  // MakeDead takes the rule out of use but it can still be found by name, so the step runs as
  // stored. ForgetRule below removes it altogether, and only then is the step parsed again.
  world.rules->MakeDead(hidden);
  Say("uses hidden");
  EXPECT_EQ(ProcedureBody(r)->Child(0), before) << "a rule out of context still exists";
  world.rules->ForgetRule(hidden);
  gLog.clear();
  EXPECT_EQ(Say("uses hidden"), "null");
  EXPECT_EQ(gLog, (Strings{"rebuilt", "b"}));
  gLog.clear();
  Say("uses hidden");
  EXPECT_EQ(gLog, (Strings{"rebuilt", "b"})) << "the new parse is kept";
}

TEST_F(ProceduresTest, ConditionalsAcrossSteps) {
  // Each step depends on how the conditional before it came out. With "yes" and "yes" only the
  // first runs, though the second condition holds by itself. With "no" and "no" neither does, and
  // "otherwise" takes its turn.
  const struct {
    const char *first, *second;
    Strings ran;
  } kCases[] = {
      {"yes", "yes", {"one"}},
      {"no", "yes", {"two"}},
      {"no", "no", {"three"}},
      {"yes", "no", {"one"}},
  };
  for (const auto& c : kCases) {
    gLog.clear();
    std::string s1 = std::string("if ") + c.first + " mark one";
    std::string s2 = std::string("else if ") + c.second + " mark two";
    RCLRule* r = Procedure("choose", {s1.c_str(), s2.c_str(), "otherwise mark three"});
    EXPECT_EQ(Say("choose"), "null");
    EXPECT_EQ(gLog, c.ran) << c.first << " " << c.second;
    world.rules->ForgetRule(r);
  }
  Procedure("else first", {"otherwise mark x"});
  EXPECT_EQ(Say("else first"), "error \"no previous conditional statement\"");
  // A plain step in between breaks the chain: "else if" looks at the step directly before it, and
  // "mark a" is no conditional.
  Procedure("else if after", {"mark a", "else if yes mark x"});
  EXPECT_EQ(Say("else if after"), "error \"no previous conditional statement\"");
  gLog.clear();
  EXPECT_EQ(Say("if 1 mark x"), "null") << "only yes holds";
  EXPECT_TRUE(gLog.empty());
}

TEST_F(ProceduresTest, RepeatCountsAndTheSuccessTest) {
  RCLAtom* mark = world.FindProc("TESTmark", 0);
  // Builds the call by hand and afresh each time, so that CTLrepeat and CTLsucceeds are tested
  // without the parser.
  const auto markCall = [&] {
    auto* c = new RCLXTree(kXProcCall, mark);
    c->Append(W("mark"));
    c->Append(W("r"));
    return c;
  };
  // Zero and negative counts are no error, they just run nothing. A fraction is refused before the
  // first run and is not rounded to 2.
  const struct {
    double count;
    const char* value;
    size_t runs;
  } kCases[] = {
      {3, "null", 3},
      {0, "null", 0},
      {-2, "null", 0},
      {2.5, "error \"count must be an integer\"", 0},
  };
  for (const auto& c : kCases) {
    gLog.clear();
    EXPECT_EQ(Call(CTLrepeat, {markCall(), N(c.count), W("times")}), c.value) << c.count;
    EXPECT_EQ(gLog.size(), c.runs) << c.count;
  }
  // CTLnulret fails outside a running procedure, which makes it a handy statement that does not
  // succeed.
  auto* failing = new RCLXTree(kXProcCall, world.FindProc("CTLnulret", 0));
  EXPECT_EQ(Call(CTLsucceeds, {W("if"), W("it"), failing}), "word no");
  EXPECT_EQ(Call(CTLsucceeds, {W("if"), W("it"), markCall()}), "word yes");
  world.interrupt.store(1);
  EXPECT_EQ(Call(CTLrepeat, {markCall(), N(3), W("times")}),
            "error \"for loop canceled by request\"");
  EXPECT_EQ(world.interrupt.load(), 0);
}

// A count past the bound is refused before the statement runs once (each
// run here would ask for a halt at the third, so a repetition that ran
// stops there instead).
TEST_F(ProceduresTest, ARepetitionPastItsBoundIsRefusedUnrun) {
  // Gives the history its command 1, which CMDrunmult below is asked to repeat. The halt is set
  // only afterwards, so this tick does not count towards it.
  Say("tick");
  gHaltAfter = 3;
  // The first count is one above the bound; the second is the largest 32-bit signed integer, still
  // a valid whole number, so the bound has to refuse it and not the conversion.
  for (double count : {1000001.0, 2147483647.0}) {
    gLog.clear();
    auto* tick = new RCLXTree(kXProcCall, world.FindProc("TESTtick", 0));
    EXPECT_EQ(Call(CTLrepeat, {tick, N(count), W("times")}),
              "error \"a statement is repeated at most 1000000 times\"")
        << count;
    EXPECT_EQ(Call(CMDrunmult, {N(1), N(count)}),
              "error \"a statement is repeated at most 1000000 times\"")
        << count;
    EXPECT_TRUE(gLog.empty()) << count;
    world.interrupt.store(0);
  }
  // The bound itself is a count allowed: it runs (up to the halt).
  gLog.clear();
  auto* tick = new RCLXTree(kXProcCall, world.FindProc("TESTtick", 0));
  EXPECT_NE(Call(CTLrepeat, {tick, N(1000000), W("times")}),
            "error \"a statement is repeated at most 1000000 times\"");
  EXPECT_FALSE(gLog.empty());
  world.interrupt.store(0);
}

TEST_F(ProceduresTest, LoopsOverObjectsAndFrames) {
  RCLXTree::Release(
      CallProc(world, "MetObDef",
               {Leaf(world.NewWord("define")), nullptr, nullptr, nullptr,
                Leaf(world.NewNonTerm("frame")), nullptr, Leaf(world.NewNonTerm("frames"))}));
  RCLXTree::Release(
      CallProc(world, "MetObDef",
               {Leaf(world.NewWord("define")), nullptr, nullptr, nullptr,
                Leaf(world.NewNonTerm("tracker")), nullptr, Leaf(world.NewNonTerm("trackers"))}));
  RCLRule* loop = File("_sentence", "for each _trackers _sentence", "$CTLforeach");
  RCLRule* frames = File("_sentence", "for each _frames _sentence", "$CTLforeach");
  RCLAtom* mark = world.FindProc("TESTmark", 0);
  const auto body = [&] {
    auto* c = new RCLXTree(kXProcCall, mark);
    c->Append(W("mark"));
    c->Append(W("body"));
    return c;
  };
  // Calls CTLforeach directly with the rule that would have matched, as the rule tells it what
  // kind of objects it loops over. The call tree stays with the caller and is released here, as is
  // the result.
  const auto run = [&](RCLRule* rule, RCLXTree* list) {
    RCLXTree* call = L({W("for"), W("each"), list, body()});
    RCLXTree* v = CTLforeach(rule, call, nullptr, &world);
    RCLXTree::Release(call);
    std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  };
  RCLAtom* t1 = world.NewAtom("t1", world.NewNameSpace("tracker"));
  RCLAtom* t2 = world.NewAtom("t2", world.NewNameSpace("tracker"));
  EXPECT_EQ(run(loop, L({V(t1), V(t2)})), "null");
  EXPECT_EQ(gLog, (Strings{"body", "body"}));
  // After the loop the list stays known under its plural type, so that later sentences can refer
  // to the same objects. LastNT hands out a tree that the caller releases.
  RCLXTree* them = world.resolver->LastNT(world.NewNonTerm("trackers"), nullptr, 0);
  EXPECT_EQ(CallTable::Canonical(them), "(tracker t1 tracker t2)");
  RCLXTree::Release(them);
  gLog.clear();
  EXPECT_EQ(run(frames, L({V(world.NewFrame(3)), V(world.NewFrame(4))})),
            "error \"No Quillmere instance available\"");
  EXPECT_TRUE(gLog.empty()) << "no body before the check";
  // Connected: each frame is the main program's current frame while its
  // body runs, and the program's own is back after each.
  {
    FakeListener main;
    ASSERT_TRUE(main.Connect(world.face));
    main.ClearLines();
    // The expected line shows the order: 3 is set for the first body and -1 puts the program's own
    // frame back, then the same for 4. The comparison is with the start of the line, as other
    // words may follow.
    EXPECT_EQ(run(frames, L({V(world.NewFrame(3)), V(world.NewFrame(4))})), "null");
    EXPECT_EQ(gLog, (Strings{"body", "body"}));
    world.face->link->Sync();  // the frame words go out with the next request line
    const std::vector<std::string> lines = main.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("3 SETTMSFRAME1 -1 SETTMSFRAME1 4 SETTMSFRAME1 -1 SETTMSFRAME1", 0), 0u)
        << lines.back();
    // Closed while the listener still exists, since main is destroyed at the end of this block.
    world.face->CloseLink();
  }
  gLog.clear();
  EXPECT_EQ(run(loop, W("t1")), "error \"not a list of objects\"");
  world.interrupt.store(1);
  EXPECT_EQ(run(loop, L({V(t1)})), "error \"for loop canceled by request\"");
  EXPECT_EQ(world.savedResolvers.Count(), 0);
  // An empty list is a loop with no turns. That it answers "null" also shows that the halt above
  // was used up.
  EXPECT_EQ(run(loop, L({})), "null") << "the next loop runs normally";
}

// "all trackers": the two trackers of the test world.
RCLXTree* TestAllTrackers(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  auto* list = new RCLXTree(kXList);
  for (const char* t : {"t1", "t2"})
    list->Append(new RCLXTree(kXTerminal, world->NewAtom(t, world->NewNameSpace("tracker"))));
  return list;
}

TEST_F(ProceduresTest, LoopsOverAllOrEachOfAKind) {
  RCLXTree::Release(
      CallProc(world, "MetObDef",
               {Leaf(world.NewWord("define")), nullptr, nullptr, nullptr,
                Leaf(world.NewNonTerm("tracker")), nullptr, Leaf(world.NewNonTerm("trackers"))}));
  Install("TESTall", TestAllTrackers);
  // This is the rule "for all trackers" looks for and runs to get its list. No such rule is filed
  // for cameras, hence the error for them below.
  File("_trackers", "all trackers", "TESTall");
  // The three rules differ in the type of their third phrase, and CTLforall reads from it whether
  // the kind is named in the plural or the singular. A plain _word tells it neither and is
  // refused.
  RCLRule* plural = File("_sentence", "for #word _metaobjectsname _sentence", "$CTLforall");
  RCLRule* single = File("_sentence", "for #word _metaobjectname _sentence", "$CTLforall");
  RCLRule* bad = File("_sentence", "for #word _word _sentence", "$CTLforall");
  RCLAtom* mark = world.FindProc("TESTmark", 0);
  const auto run = [&](RCLRule* rule, const char* which, RCLXTree* type) {
    auto* body = new RCLXTree(kXProcCall, mark);
    body->Append(W("mark"));
    body->Append(W("body"));
    RCLXTree* call = L({W("for"), W(which), type, body});
    RCLXTree* v = CTLforall(rule, call, nullptr, &world);
    RCLXTree::Release(call);
    std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  };
  EXPECT_EQ(run(plural, "all", W("trackers")), "null");
  EXPECT_EQ(gLog, (Strings{"body", "body"}));
  RCLXTree* them = world.resolver->LastNT(world.NewNonTerm("trackers"), nullptr, 0);
  EXPECT_EQ(CallTable::Canonical(them), "(tracker t1 tracker t2)");
  RCLXTree::Release(them);
  // "each" takes the objects named last: one tracker now.
  world.resolver->AddInterp(world.NewNonTerm("trackers"),
                            L({V(world.NewAtom("t9", world.NewNameSpace("tracker")))}), 0, 2);
  gLog.clear();
  EXPECT_EQ(run(single, "each", W("tracker")), "null");
  EXPECT_EQ(gLog, (Strings{"body"}));
  // Only tracker was defined in this test, so camera has no plural to loop over.
  EXPECT_EQ(run(single, "every", W("camera")), "error \"can't find the plural form\"");
  EXPECT_EQ(run(plural, "all", W("cameras")), "error \"can't find the 'all whatevers' rule\"");
  EXPECT_EQ(run(plural, "all", L({})), "error \"not a metaobject name\"");
  EXPECT_EQ(run(bad, "all", W("trackers")), "error \"bad foreach rule\"");
  EXPECT_EQ(world.savedResolvers.Count(), 0);
}

TEST_F(ProceduresTest, TheHistoryKeepsTheNewestHundred) {
  // One more than the history holds: the oldest record goes, the first entry left is number 2 and
  // the last is 101.
  for (int i = 0; i < 101; ++i) Say("mark a");
  ASSERT_EQ(world.history.Count(), 100);
  EXPECT_EQ(world.history[0]->number, 2);
  EXPECT_EQ(Call(CMDrun, {W("run"), V(world.NewCommand(1))}), "error \"command not available\"");
  EXPECT_EQ(world.history[99]->number, 101);
}

TEST_F(ProceduresTest, ArrowKeysRecallTheRecords) {
  // The first sentence then becomes request 5, so the words match the numbers.
  world.commandNumber = 4;
  for (const char* s : {"mark five", "mark six", "mark seven", "mark eight", "mark nine"}) Say(s);
  ClearChatLines();
  // 0x26 goes to an older record and 0x28 to a newer one. Both ends hold: a second 0x28 at "mark
  // nine" gives it again, and so does a further 0x26 at "mark five", the oldest. Each key press
  // still sends its text once.
  const struct {
    int key;
    const char* recalled;
  } kKeys[] = {
      {0x26, "mark nine"}, {0x26, "mark eight"}, {0x28, "mark nine"},
      {0x28, "mark nine"}, {0x26, "mark eight"}, {0x26, "mark seven"},
      {0x26, "mark six"},  {0x26, "mark five"},  {0x26, "mark five"},
  };
  for (const auto& k : kKeys) {
    world.DoSpecialKey(k.key);
    const std::vector<ChatRequest> sent = ChatRequests();
    ClearChatLines();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kChatSetInput);
    EXPECT_EQ(sent[0].text, k.recalled);
  }
  world.DoSpecialKey(0x41);
  EXPECT_TRUE(ChatRequests().empty());
}

TEST_F(ProceduresTest, CommandNumbers) {
  // The calls below act as part of request 7, so the last command is 6 and three commands ago is
  // 4.
  world.commandNumber = 7;
  EXPECT_EQ(Call(CMDlast, {W("the"), W("last"), W("command")}), "command command6");
  EXPECT_EQ(Call(CMDprior, {N(3), W("commands"), W("ago")}), "command command4");
  EXPECT_EQ(Call(CMDprior, {N(2.5), W("commands"), W("ago")}),
            "error \"command number must be an integer\"");
  EXPECT_EQ(Call(CMDnum, {W("command"), N(1.5)}), "error \"command number must be an integer\"");
  EXPECT_EQ(Call(CMDall, {}), "(command command0)");
  world.speechOn = 1;
  // Saying a number cuts it to 4, whereas CMDnum and CMDprior refuse a fraction.
  EXPECT_EQ(Call(CMDsay, {W("say"), N(4.7)}), "null");
  EXPECT_EQ(Said(), (Strings{"command 4"}));
  world.speechOn = 0;
}

TEST_F(ProceduresTest, ShowingRetrievingAndChoosingCommands) {
  world.commandNumber = 2;
  RAtomList words;
  words.Add(world.NewWord("mark"));
  words.Add(world.NewNumber(2));
  words.Add(world.NewString("a b"));
  // Puts a record in directly, with a word, a number and a string, to see how each is written and
  // spoken. The string is shown between backquotes, and in speech the word "quote" stands on both
  // sides.
  world.AddCommand(3, words, nullptr);
  world.speechOn = 1;
  EXPECT_EQ(Call(CMDshow, {W("show"), N(3)}), "null");
  EXPECT_EQ(Shown(), (Strings{"mark", "2", "`a b`"}));
  EXPECT_EQ(Said(), (Strings{"mark", "2", "quote", "a b", "quote"}));
  world.speechOn = 0;
  EXPECT_EQ(Call(CMDshow, {W("show"), N(4)}), "error \"command not available\"");
  ClearChatLines();
  EXPECT_EQ(Call(CMDretrieve, {W("retrieve"), N(3)}), "null");
  const std::vector<ChatRequest> sent = ChatRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, kChatSetInput);
  EXPECT_EQ(world.recallPos, 1) << "retrieving leaves the arrow keys' place";
  ClearChatLines();
  EXPECT_EQ(Call(CMDinum, {W("interpretation"), N(1)}), "error \"no such interpretation\"");
  // Two alternatives, the second without a value. Number 1 gives 7; number 2 lies in the list but
  // is empty, and number 3 lies past its end, and both get the same error.
  world.ambiguity = L({N(7), nullptr});
  EXPECT_EQ(Call(CMDinum, {W("interpretation"), N(1)}), "number 7");
  EXPECT_EQ(Call(CMDonum, {N(2), W("one")}), "error \"no such interpretation\"");
  EXPECT_EQ(Call(CMDonum, {N(3), W("one")}), "error \"no such interpretation\"");
  EXPECT_EQ(Call(CMDinum, {W("interpretation"), N(1.5)}),
            "error \"interpretation number must be an integer\"");
  EXPECT_EQ(world.ambiguity->Count(), 2) << "the alternatives stay";
}

TEST_F(ProceduresTest, RunningACommandSeveralTimes) {
  Say("mark a");
  const int before = world.history.Count();
  EXPECT_EQ(Call(CMDrunmult, {N(1), N(3)}), "null");
  // Each repetition enters the history as a request of its own, so three runs add three records
  // and the log holds 1 + 3 marks. The calls that run nothing or are refused add none.
  EXPECT_EQ(world.history.Count(), before + 3);
  EXPECT_EQ(gLog.size(), 4u);
  EXPECT_EQ(Call(CMDrunmult, {N(1), N(0)}), "null");
  EXPECT_EQ(Call(CMDrunmult, {N(1), N(2.5)}), "error \"count must be an integer\"");
  EXPECT_EQ(Call(CMDrunmult, {N(99), N(2)}), "error \"command not available\"");
  EXPECT_EQ(world.history.Count(), before + 3);
  world.interrupt.store(1);
  EXPECT_EQ(Call(CMDrunmult, {N(1), N(1000)}), "error \"for loop canceled by request\"");
}

TEST_F(ProceduresTest, TheLastResultInsideAProcedureIsThePreviousStep) {
  File("_sentence", "value #number", "LLarg2");
  Procedure("results", {"value 11", "value 22", "keep last result"});
  Say("results");
  EXPECT_EQ(gLog, (Strings{"number 22"}));
  // Outside a run, the last result is the previous request's.
  gLog.clear();
  Say("value 5");
  Say("keep last result");
  EXPECT_EQ(gLog, (Strings{"number 5"}));
  // Command 99 does not exist, so this request ends without a result. The "last result" after it
  // finds nothing to give, and the error comes before TestKeep is called, so the log stays empty.
  Say("run command 99");
  gLog.clear();
  EXPECT_EQ(Say("keep last result"), "error \"no result available for that command\"");
  EXPECT_TRUE(gLog.empty());
}

TEST_F(ProceduresTest, ResultChecksConvertOrRefuse) {
  RCLXTree::Release(
      CallProc(world, "MetObDef",
               {Leaf(world.NewWord("define")), nullptr, nullptr, nullptr,
                Leaf(world.NewNonTerm("tracker")), nullptr, Leaf(world.NewNonTerm("trackers"))}));
  RCLAtom* t1 = world.NewAtom("t1", world.NewNameSpace("tracker"));
  // One object is accepted for a plural type and put into a list, but two objects for a singular
  // type are refused. In a list each member must fit, so one number among trackers is enough to
  // refuse it.
  const struct {
    const char* type;
    RCLXTree* value;
    const char* result;
  } kCases[] = {
      {"tracker", V(t1), "tracker t1"},
      {"trackers", V(t1), "(tracker t1)"},
      {"metavalue", N(2), "number 2"},
      {"tracker", new RCLXTree("bad"), "error \"result was an error message\""},
      {"tracker", N(2), "error \"Can't convert result to the desired type\""},
      {"metaobject", N(2), "error \"result isn't a metaobject\""},
      {"tracker", L({V(t1), V(t1)}), "error \"it wasn't a singular result\""},
      {"trackers", L({V(t1), N(1)}), "error \"Can't convert a result to the desired type\""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Call(RESchk, {W("as"), W(c.type), c.value}), c.result) << c.type;
}

TEST_F(ProceduresTest, OnlyParsesThatPassTheirResultCheckAreKept) {
  RCLRule* check = File("_tracker", "#word", "RESchk");
  RCLRule* plain = File("_sentence", "plain _tracker", "LLarg2");
  // Wraps the value in a result check inside an ordinary sentence, so the check has to be found
  // below the top of the parse.
  const auto parse = [&](RCLXTree* value) {
    RCLXTree* inner = new RCLXTree(kXRuleCall, check->name);
    inner->Append(value);
    RCLXTree* outer = new RCLXTree(kXRuleCall, plain->name);
    outer->Append(W("plain"));
    outer->Append(inner);
    return outer;
  };
  RCLXTree* good = parse(V(world.NewAtom("t1", world.NewNameSpace("tracker"))));
  RCLXTree* bad = parse(N(3));
  EXPECT_EQ(world.PreCheckParsedResults(good), 1);
  EXPECT_EQ(world.PreCheckParsedResults(bad), 0);
  EXPECT_EQ(world.savedResolvers.Count(), 0);
  RCLRule* r = Procedure("rec", {});
  // The same reading that was refused above passes in recording mode, as the step is only stored
  // and its results are not known yet.
  Open(r, 0, kProcRecordNew);
  EXPECT_EQ(world.PreCheckParsedResults(bad), 1) << "nothing dropped while recording";
  Close();
  RCLXTree::Release(good);
  RCLXTree::Release(bad);
}

TEST_F(ProceduresTest, TheParserDropsTheReadingWhoseResultCannotHaveItsType) {
  File("_tracker", "#word", "RESchk");
  // "pick zz" has two readings. In this one zz would have to become a tracker, fails the check and
  // is dropped; had it run, TestKeep would have logged the type along with the word.
  File("_sentence", "pick _tracker", "TESTkeep");
  File("_sentence", "pick #word", "TESTmark");
  EXPECT_EQ(Say("pick zz"), "null");
  EXPECT_EQ(gLog, (Strings{"zz"})) << "one reading left, not an ambiguity";
}

TEST_F(ProceduresTest, StepNumbersAndRanges) {
  // In a list a fraction is left out with a warning and the others are kept; asked for by itself
  // it is an error.
  EXPECT_EQ(Steps(Run(STEPnums, {W("steps"), L({N(1), N(2.5), N(3)})})), "(step step1 step step3)");
  EXPECT_EQ(Warnings(), (Strings{"step number must be an integer"}));
  EXPECT_EQ(Call(STEPnum, {W("step"), N(2.5)}), "error \"step number must be an integer\"");
  EXPECT_EQ(Call(STEPsnum, {V(world.NewStep(3))}), "number 3");
  EXPECT_EQ(Call(STEPall, {}), "error \"no procedure being run or open for editing\"");
  RCLRule* r = Procedure("run jumps", {"mark a", "mark b", "mark c", "mark d", "mark e"});
  // Position 2 is step 3, with two steps before it. The previous steps therefore stop at step 1,
  // while the next steps begin with step 3 itself and stop at step 5.
  Open(r, 2, kProcEditing);
  // Counts larger than the steps there are give just those steps, even at 2147483647. One above
  // that no longer fits an int and gives an empty list, and 2.5 is cut to 2.
  const struct {
    RCLProc proc;
    double k;
    const char* steps;
  } kCases[] = {
      {STEPpsteps, 2, "(step step1 step step2)"},
      {STEPpsteps, 5, "(step step1 step step2)"},
      {STEPpsteps, 2147483647.0, "(step step1 step step2)"},
      {STEPpsteps, 0, "()"},
      {STEPnsteps, 2, "(step step3 step step4)"},
      {STEPnsteps, 9, "(step step3 step step4 step step5)"},
      {STEPnsteps, 2147483648.0, "()"},
      {STEPnsteps, 2.5, "(step step3 step step4)"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Call(c.proc, {W("the"), N(c.k), W("steps")}), c.steps) << c.k;
  EXPECT_EQ(Call(STEPprev, {}), "step step2");
  EXPECT_EQ(Call(STEPfoll, {}), "step step4");
  EXPECT_EQ(Call(STEPlast, {}), "step step5");
  EXPECT_EQ(Call(STEPcurr, {}), "step step3");
  EXPECT_EQ(Call(STEPback, {N(3.9)}), "error \"step number must be an integer\"");
  EXPECT_EQ(Call(STEPahead, {N(2)}), "step step5");
  // Speaking a step cuts 3.9 to 3, while STEPback above refuses the same number.
  EXPECT_EQ(Call(STEPsay, {W("say"), N(3.9)}), "null");
  EXPECT_EQ(Shown(), (Strings{"step 3"}));
  Close();
}

TEST_F(ProceduresTest, ForgettingStepsRenumbersTheRest) {
  RCLRule* r =
      Procedure("run jumps", {"mark a", "mark b", "go to step 4", "mark d", "go to step 5"});
  // Position 3 is step 4, which is about to be removed. Without steps 2 and 4, old steps 3 and 5
  // become 2 and 3. The jump to the removed step 4 now points to the one that followed it, so both
  // references read 3, and the position moves to 2, that same step.
  Open(r, 3, kProcEditing);
  EXPECT_EQ(Call(STEPforget, {W("forget"), L({N(2), N(4)})}), "null");
  EXPECT_EQ(References(r), (Strings{"-", "3", "3"}));
  EXPECT_EQ(world.recordStep, 2);
  // Numbers outside the procedure are warned about one by one and change nothing.
  EXPECT_EQ(Call(STEPforget, {W("forget"), L({N(0), N(7)})}), "null");
  EXPECT_EQ(Warnings(), (Strings{"out of range step to delete", "out of range step to delete"}));
  EXPECT_EQ(StepCount(r), 3);
  EXPECT_EQ(Call(STEPforget, {W("forget"), L({N(3)})}), "null") << "the last step";
  EXPECT_EQ(StepCount(r), 2);
  // A step named twice is removed once, so one step is left and not none.
  EXPECT_EQ(Call(STEPforget, {W("forget"), L({N(1), N(1)})}), "null");
  EXPECT_EQ(StepCount(r), 1);
  Close();
}

TEST_F(ProceduresTest, ChangingTheReferencesOfOneStep) {
  RCLRule* r = Procedure("refs", {"go to step 1", "if yes go to step 2", "mark x"});
  // The two rules show STEPchg's two forms: this one names the step and the number to replace, the
  // other has neither and works on the step at the current position. The rule passed along with
  // the call tells them apart.
  RCLRule* named = File("_sentence", "change _step from #number to #number", "STEPchg");
  RCLRule* current = File("_sentence", "point at #number", "STEPchg");
  EXPECT_EQ(Call(STEPchg, {}, named), "error \"no procedure open for editing\"");
  Open(r, 1, kProcEditing);
  EXPECT_EQ(
      Call(STEPchg, {W("change"), V(world.NewStep(2)), W("from"), N(2), W("to"), N(3)}, named),
      "null");
  EXPECT_EQ(References(r), (Strings{"1", "3", "-"}));
  EXPECT_EQ(
      Call(STEPchg, {W("change"), V(world.NewStep(2)), W("from"), N(9), W("to"), N(3)}, named),
      "error \"nothing to change\"");
  // Position 1 is step 2, so its reference, now 3, becomes 4 although it stands inside an "if".
  // Step 1 keeps its own.
  EXPECT_EQ(Call(STEPchg, {W("point"), W("at"), N(4)}, current), "null");
  EXPECT_EQ(References(r), (Strings{"1", "4", "-"}));
  // Step 3 is "mark x", which refers to no step. Position 7 below is past the three steps and gets
  // a different error.
  world.recordStep = 2;
  EXPECT_EQ(Call(STEPchg, {W("point"), W("at"), N(4)}, current), "error \"nothing to change\"");
  world.recordStep = 7;
  EXPECT_EQ(Call(STEPchg, {W("point"), W("at"), N(4)}, current),
            "error \"bad step number to change\"");
  // A procedure is still set, but a running one may not have its steps changed, so the mode is
  // checked as well.
  world.recordMode = kProcRunning;
  EXPECT_EQ(Call(STEPchg, {W("point"), W("at"), N(4)}, current),
            "error \"procedure is not open for editing\"");
  Close();
}

}  // namespace
