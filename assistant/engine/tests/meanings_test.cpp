// Meanings: a phrase taught by what it means, run with its arguments in a
// frame of their own; and the dependency checks and re-parsing the
// meanings rely on when a rule they name has gone.
#include "assistant/engine/meanings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assistant/engine/resolver.h"
#include "assistant/engine/tests/patterns.h"
#include "assistant/procs/sortedlist.h"
#include "assistant/procs/tests/procfixture.h"

namespace {

// One entry of the frame a meaning ran in, copied into plain values because the frame itself is
// gone again by the time EXmeans has returned and the test looks.
struct Seen {
  std::string type;
  int flags;
  uint32_t treeType;
};
std::vector<Seen> gSeen;

// Records the frame it runs in; answers 42.
RCLXTree* Record(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  // Clearing first leaves only the latest run in the list, so an empty list after a run means that
  // the frame had no entries.
  gSeen.clear();
  for (int k = 0; k < w->resolver->Count(); ++k) {
    const RCLInterp& e = w->resolver->Entry(k);
    // 99 is recorded for an entry that has no tree, which keeps a missing tree apart from the
    // types the tests expect.
    gSeen.push_back({e.nonterminal->Text(), e.flags, e.tree ? e.tree->Type() : 99u});
  }
  return new RCLXTree(kXTerminal, w->NewNumber(42));
}

RCLXTree* Answer(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return new RCLXTree(kXTerminal, w->NewNumber(1));
}

// A rule of the user's that reads a stored sentence back and forgets this
// meaning as it does.
RCLRule* gToForget = nullptr;
RCLXTree* ForgetMeaning(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  // The exchange empties the global in the same step, so no pointer to the forgotten rule is left,
  // and a null there tells the test that this procedure ran.
  w->rules->ForgetRule(std::exchange(gToForget, nullptr));
  return new RCLXTree(kXTerminal, w->NewNumber(1));
}

class Meanings : public ProcTest {
 protected:
  void SetUp() override {
    // Held, so that they keep their functions while no rule names them.
    const std::pair<const char*, RCLProc> procs[] = {
        {"TESTrecord", Record}, {"TESTanswer", Answer}, {"TESTforget", ForgetMeaning}};
    // The functions are set before any rule is filed, since the tests name these procedures by
    // their text when they teach rules.
    for (auto [name, fn] : procs) {
      RCLAtom* a = world.FindProc(name, 1);
      a->proc = fn;
      held.Add(a);
    }
    FilePattern(world, 1, "_top", "_sentence", world.FindProc("LLarg1", 0), kStockTopLevelRule);
    FilePattern(world, 2, "_nothing", "zzz", world.FindProc("RLnothing", 0), kStockNothingRule);
    FilePattern(world, 3, "_ambig", "zzz", world.FindProc("$RLambig", 0), kStockAmbigRule);
    // Numbering goes on from the three rules above, so the re-parse rules start at rule4; a test
    // below forgets rule4 and rule5 by name.
    FileReparseRules(world, 4);
  }
  // The "_sentence" reading of the words.
  RCLXTree* SentenceParse(const char* text) {
    RAtomList words;
    std::istringstream in(text);
    std::string w;
    while (in >> w) words.Add(world.NewWord(w.c_str()));
    RCLXTree* parse = world.parser->DoParse(words);
    RCLXTree* sentence = nullptr;
    // Goes down the first children from the root and stops at the outermost sentence node. The
    // node is cloned because the whole parse is released right after; the result is null when no
    // such node lies on that path, and otherwise belongs to the caller.
    for (const RCLXTree* t = parse; t && !sentence; t = t->Count() > 0 ? t->Child(0) : nullptr)
      if (t->NonTerm() == Stock(kStockNtSentence)) sentence = RCLXTree::intClone(t);
    RCLXTree::Release(parse);
    return sentence;
  }
  RAtomList held;
  // A meaning rule of the pattern whose statement is the tree.
  RCLRule* Meaning(const char* pattern, RCLXTree* statement) {
    // The returned rule has the tree as its auxiliary, which is what EXmeans evaluates; the tests
    // do not release the tree themselves.
    RCLRule* m = Teach("sentence", pattern, "$EXmeans");
    m->SetAuxiliary(statement);
    return m;
  }
};

TEST_F(Meanings, DefiningAPhraseMakesItsRule) {
  RCLRule* definer = Teach("sentence", "define _phrase as _compoundsentence");
  RCLRule* said = Teach("sentence", "hello");
  auto* compound = new RCLXTree(kXRuleCall, said->name);
  compound->SetNonTerm(Stock(kStockNtCompoundSentence));
  // The arguments stand in the order of the definer's pattern: the phrase is element 1, as a list
  // of words, and the statement is element 3.
  RCLXTree* v = Run(rdMeans, {W("define"), L({W("greet"), W("me")}), W("as"), compound}, definer);
  ASSERT_TRUE(v && v->Atom());
  const RCLRule* made = world.rules->FindRule(v->Atom());
  // Only the value is released here; the rule it names stays in the store, so made can still be
  // read.
  RCLXTree::Release(v);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->head, Stock(kStockNtSentence)) << "a compound meaning is a sentence";
  EXPECT_EQ(made->outcome, Stock(kStockEXmeans));
  ASSERT_EQ(made->body.Count(), 2);
  EXPECT_EQ(made->body[1], world.NewWord("me"));
  ASSERT_TRUE(made->auxiliary);
  EXPECT_EQ(made->auxiliary->Atom(), said->name);

  // A statement ending in a word takes the element before it.
  RCLRule* dotted = Teach("sentence", "define _phrase as _sentence .");
  auto* plain = new RCLXTree(kXRuleCall, said->name);
  plain->SetNonTerm(Stock(kStockNtSentence));
  // The position is 0 only when the answer starts with "rule ", so the test does not depend on the
  // new rule's number.
  EXPECT_EQ(
      Call(rdMeans, {W("define"), L({W("hi")}), W("as"), plain, W(".")}, dotted).rfind("rule ", 0),
      0u);
  // One argument against a pattern of five elements: there is no statement to take, which is an
  // error and not a crash.
  EXPECT_EQ(Call(rdMeans, {W("define")}, dotted), "error \"this statement has no meaning.\"");
  EXPECT_EQ(
      Call(rdMeans, {W("define"), L({}), W("as"), new RCLXTree(kXRuleCall, said->name)}, definer),
      "error \"malformed new rule?\"");
}

TEST_F(Meanings, NoEvalHandsOverTheUnevaluatedTree) {
  RCLRule* m =
      Meaning("greet _number _number", new RCLXTree(kXProcCall, world.FindProc("TESTrecord", 0)));
  // The marks count pattern elements from one, the word included: kStockNoEval1 is for "greet",
  // and the next one is for the first _number.
  m->AddMark(Stock(kStockNoEval1 + 1));
  RCLRule* five = Teach("number", "five", "TESTanswer");
  RCLResolver* before = world.resolver;
  const int saved = world.savedResolvers.Count();
  EXPECT_EQ(Call(EXmeans, {W("greet"), new RCLXTree(kXRuleCall, five->name), N(3)}, m),
            "number 42");
  // The frame has entries for the two variable parts only; the word "greet" gets none.
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].type, "_number");
  // The entry handed over unevaluated carries 4 on top of the 2 that the evaluated one has, and
  // its tree is still the rule call, where the second argument is a terminal.
  EXPECT_EQ(gSeen[0].flags, 6);
  EXPECT_EQ(gSeen[0].treeType, kXRuleCall);
  EXPECT_EQ(gSeen[1].flags, 2);
  EXPECT_EQ(gSeen[1].treeType, kXTerminal);
  // The caller's frame must be current again and nothing may stay on the stack of saved ones, or
  // later lookups would read the meaning's arguments.
  EXPECT_EQ(world.resolver, before);
  EXPECT_EQ(world.savedResolvers.Count(), saved);
  // A phrase without variable parts runs with an empty frame.
  RCLRule* bare = Meaning("wave", new RCLXTree(kXProcCall, world.FindProc("TESTrecord", 0)));
  EXPECT_EQ(Call(EXmeans, {W("wave")}, bare), "number 42");
  EXPECT_TRUE(gSeen.empty());
  // An argument that fails ends the meaning before any frame.
  RCLRule* failing =
      Meaning("fail _number", new RCLXTree(kXProcCall, world.FindProc("TESTrecord", 0)));
  EXPECT_EQ(Call(EXmeans, {W("fail"), new RCLXTree("broken")}, failing), "error \"broken\"");
  EXPECT_EQ(world.savedResolvers.Count(), saved);
}

TEST_F(Meanings, ADeletedRuleIsParsedAgainAndTheNewTreeKept) {
  RCLRule* hello = Teach("sentence", "hello", "TESTanswer");
  RCLRule* m = Meaning("greet", SentenceParse("hello"));
  ASSERT_TRUE(m->auxiliary);
  world.rules->ForgetRule(hello);
  // The stored tree still calls the forgotten rule by name, and that one call is the missing one.
  EXPECT_EQ(world.CheckAnyMissing(m->auxiliary), 1);
  RCLRule* again = Teach("sentence", "hello", "TESTanswer");
  EXPECT_EQ(Call(EXmeans, {W("greet")}, m), "number 1");
  EXPECT_EQ(world.CheckAnyMissing(m->auxiliary), 0);
  // The second "hello" is a new rule with a name of its own, so finding that name here shows that
  // the re-parsed tree replaced the old one in the meaning and was not just run once.
  EXPECT_EQ(m->auxiliary->Atom(), again->name);
}

TEST_F(Meanings, AMeaningForgottenByItsOwnReparseIsNotUsedAfterwards) {
  RCLRule* hello = Teach("sentence", "hello", "TESTanswer");
  RCLRule* m = Meaning("greet", SentenceParse("hello"));
  world.rules->ForgetRule(hello);
  // With the two filed re-parse rules gone, the rule below is left to read the stored sentence
  // "hello" back.
  for (const char* shipped : {"rule4", "rule5"}) world.rules->ForgetRule(world.NewAtom(shipped, Stock(kStockRule)));
  FileRule("_sentence", "internal reparse % sentence ( hello )", "TESTforget");
  gToForget = m;
  // The meaning is forgotten while EXmeans is still working on it, so the run must end with this
  // error and not go on with the rule's old statement.
  EXPECT_EQ(Call(EXmeans, {W("greet")}, m), "error \"the meaning has no statement\"");
  EXPECT_EQ(gToForget, nullptr) << "the re-parse ran the user's rule";
}

TEST_F(Meanings, AMeaningThatReachesItselfEndsWithTheDepthError) {
  RCLRule* m = Teach("sentence", "loop", "$EXmeans");
  // The statement calls the rule it belongs to, so each run starts another until the depth limit
  // stops it.
  m->SetAuxiliary(new RCLXTree(kXRuleCall, m->name));
  RCLResolver* before = world.resolver;
  const int saved = world.savedResolvers.Count();
  EXPECT_EQ(Call(EXmeans, {W("loop")}, m), "error \"evaluation nested too deeply (more than 3100 levels)\"");
  // Every level that was entered must have been undone on the way out of the error: the frame, the
  // saved ones and the depth count.
  EXPECT_EQ(world.resolver, before);
  EXPECT_EQ(world.savedResolvers.Count(), saved);
  EXPECT_EQ(world.evalDepth, 0);
}

TEST_F(Meanings, MissingRulesAreToldFromRulesOutOfContext) {
  RCLRule* live = Teach("sentence", "alive", "TESTanswer");
  RCLRule* dead = Teach("sentence", "asleep", "TESTanswer");
  RCLRule* gone = Teach("sentence", "gone", "TESTanswer");
  RCLAtom* goneName = gone->name;
  // Holds the name while the rule is forgotten and the cases use it; released after the last case.
  RCLXTree* keepName = V(goneName);
  world.rules->MakeDead(dead);
  world.rules->ForgetRule(gone);
  struct Case {
    RCLXTree* tree;
    int missing, outOfContext;
  };
  // A dead rule still exists, so it counts as out of context and not as missing. In the last case
  // the missing name sits in a plain value, not a call, and counts all the same.
  const Case cases[] = {
      {new RCLXTree(kXRuleCall, live->name), 0, 0},
      {new RCLXTree(kXRuleCall, dead->name), 0, 1},
      {new RCLXTree(kXRuleCall, goneName), 1, 0},
      {L({V(goneName), new RCLXTree(kXRuleCall, dead->name)}), 1, 1},
  };
  RCLRule* user = Teach("sentence", "use", "TESTanswer");
  for (const Case& c : cases) {
    // Starting at -1 shows that the count is written even when it is 0.
    int outOfContext = -1;
    EXPECT_EQ(world.CheckAnyMissing(c.tree, &outOfContext), c.missing);
    EXPECT_EQ(outOfContext, c.outOfContext);
    user->SetAuxiliary(c.tree);
    Tab<RCLRule*> listed;
    world.CheckAnyMissing(listed);
    // The other overload lists rules whose trees name missing rules; a tree that only calls a dead
    // rule, as in the second case, does not put its rule on the list.
    EXPECT_EQ(listed.Count(), c.missing > 0 ? 1 : 0);
    listed.Release();
  }
  RCLXTree::Release(keepName);
  // Words that parse to nothing: no reading, no tree.
  RCLXTree* out = nullptr;
  EXPECT_FALSE(world.ReparseXTree(L({W("xyzzy")}), out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(Meanings, ARuleOfTheSetNeverDependsOnTheSet) {
  RCLRule* a = Teach("sentence", "alpha", "TESTanswer");
  RCLRule* b = Teach("sentence", "beta", "TESTanswer");
  RCLRule* c = Teach("sentence", "gamma", "TESTanswer");
  a->SetAuxiliary(new RCLXTree(kXRuleCall, a->name));
  b->SetAuxiliary(L({new RCLXTree(kXRuleCall, a->name)}));
  SortedList<RCLRule*> set, users;
  set.Insert(a, 0);
  // With the set {alpha}, beta is found through the call inside its list. Alpha calls itself but
  // is in the set and so is left out, and gamma calls nothing.
  world.CheckUsageOf(set, users);
  ASSERT_EQ(users.Count(), 1);
  EXPECT_EQ(users[0], b);
  (void)c;
}

}  // namespace
