/*
 * Runs RCLXTree::Eval and PreEvaluate on small hand-built trees whose calls lead to stub
 * procedures. The stubs return fixed values, errors, null or stops, and Record notes in gSeen what
 * reached it, so a test can tell whether a procedure ran and with which tree. The fixture resets
 * gSeen before a test and checks afterwards that tree nodes and evaluation depth are back where
 * they started. Every test must therefore release the trees and values it owns.
 */
#include <gtest/gtest.h>

#include <string>

#include "assistant/engine/resolver.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/tests/builders.h"

namespace {

// What the test procedures saw.
struct Seen {
  int calls = 0;
  const RCLXTree* node = nullptr;  // the tree the procedure received
  int count = -1;
  bool nullChild = false;
};
// Global because procedures are plain function pointers and have no other place to leave what they
// saw; SetUp resets it.
Seen gSeen;

RCLXTree* Record(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* w) {
  ++gSeen.calls;
  // Kept to compare addresses. An evaluated argument tree need not outlive the call, so don't read
  // through it later.
  gSeen.node = args;
  gSeen.count = args->Count();
  for (int i = 0; i < args->Count(); ++i) gSeen.nullChild |= args->Child(i) == nullptr;
  return Leaf(w->NewWord("done"));
}

RCLXTree* Nothing(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return nullptr; }
RCLXTree* Fails(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return new RCLXTree("second failed"); }
RCLXTree* MakeList(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return Node(kXList, nullptr, {Leaf(w->NewWord("a")), Leaf(w->NewWord("b"))});
}
RCLXTree* TypedValue(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  RCLXTree* v = Leaf(w->NewWord("v"));
  // The nonterminal set here competes with those of the call and of the rule's head; the resolver
  // test uses it to see which one wins.
  v->SetNonTerm(w->NewNonTerm("own"));
  return v;
}

// A meaning that reaches itself: it evaluates a call of its own rule.
RCLXTree* SelfReach(RCLRule* rule, RCLXTree*, RCLStuff* stuff, RCLWorld* w) {
  // A fresh call node is made at each level and released once its evaluation returns, so the
  // levels unwind without leaving nodes behind when the depth limit ends the descent.
  RCLXTree* again = Node(kXRuleCall, rule->name);
  RCLXTree* v = RCLXTree::Eval(again, stuff, w);
  RCLXTree::Release(again);
  return v;
}

class EvalTest : public testing::Test {
 protected:
  void SetUp() override {
    gSeen = Seen();
    // Taken after the world member is built, so trees made by its constructor belong to the
    // baseline.
    baseline = RCLXTree::LiveNodes();
  }
  void TearDown() override {
    // The values that entered the resolver are the only trees kept.
    delete world.resolver;
    world.resolver = new RCLResolver(&world);
    EXPECT_EQ(RCLXTree::LiveNodes(), baseline) << "nodes not given back";
    EXPECT_EQ(world.evalDepth, 0);
  }
  // Evaluates and drops the tree; the value is the caller's.
  RCLXTree* Eval(RCLXTree* t) {
    RCLXTree* v = RCLXTree::Eval(t, nullptr, &world);
    // The value is returned after its source tree is released, so it must not share nodes with
    // that tree.
    RCLXTree::Release(t);
    return v;
  }
  std::string ErrorOf(RCLXTree* t) {
    RCLXTree* v = Eval(t);
    std::string text = v && v->Type() == kXError ? v->Text() : "(not an error)";
    RCLXTree::Release(v);
    return text;
  }
  // Files a live rule of head _thing calling the procedure.
  RCLRule* FileRule(int n, RCLAtom* outcome, std::initializer_list<int> marks = {}) {
    // The rule gets the name "rule<n>", by which the call nodes find it, so n must differ between
    // the rules of one test. The single body word plays no part in evaluation.
    RCLRule* r = MakeRule(world, n, {"w"}, outcome);
    for (int m : marks) r->AddMark(Stock(m));
    world.rules->AddRule(r);
    return r;
  }
  RCLWorld world;
  Keeper keep;
  int64_t baseline = 0;
};

TEST_F(EvalTest, TerminalsAndListsEvaluateToFreshCopies) {
  RCLXTree* leaf = Leaf(world.NewWord("x"));
  // The leaf gets a nonterminal so that its absence from the value below shows that the copy
  // leaves it behind.
  leaf->SetNonTerm(world.NewNonTerm("thing"));
  RCLXTree* v = Eval(leaf);
  EXPECT_EQ(v->Type(), kXTerminal);
  EXPECT_EQ(v->Atom(), world.NewWord("x"));
  EXPECT_EQ(v->NonTerm(), nullptr);
  RCLXTree::Release(v);

  RCLAtom* record = Proc(world, keep, "TESTrecord", Record);
  // The list comes back with its shape kept, null child included, and with the call still a call:
  // evaluating a list copies its children and does not evaluate them.
  RCLXTree* list = Node(kXList, world.NewWord("l"), {Node(kXProcCall, record), nullptr, Leaf(world.NewWord("y"))});
  v = Eval(list);
  EXPECT_EQ(gSeen.calls, 0) << "calls inside a list do not run";
  ASSERT_EQ(v->Count(), 3);
  EXPECT_EQ(v->Child(0)->Type(), kXProcCall);
  EXPECT_EQ(v->Child(1), nullptr);
  EXPECT_EQ(v->Atom(), world.NewWord("l"));
  RCLXTree::Release(v);

  EXPECT_EQ(ErrorOf(new RCLXTree("kept")), "kept");
  EXPECT_EQ(RCLXTree::Eval(nullptr, nullptr, &world), nullptr);
}

TEST_F(EvalTest, AnArgumentThatErrsStopsTheCall) {
  RCLAtom* record = Proc(world, keep, "TESTrecord", Record);
  RCLAtom* fails = Proc(world, keep, "TESTfails", Fails);
  // The arguments run from left to right and the second one errs. The zero call count covers both
  // Record as the outer procedure and Record as the third argument.
  RCLXTree* call = Node(kXProcCall, record, {Leaf(world.NewWord("first")), Node(kXProcCall, fails),
                                             Node(kXProcCall, record)});
  EXPECT_EQ(ErrorOf(call), "second failed");
  EXPECT_EQ(gSeen.calls, 0) << "neither the procedure nor the later arguments ran";
  RCLAtom* returns = Proc(world, keep, "TESTreturn", [](RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
    return new RCLXTree(kXReturn);
  });
  RCLAtom* jumps = Proc(world, keep, "TESTjump", [](RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
    return new RCLXTree(kXJump);
  });
  // A return or a jump from an argument stops the outer call just as an error does, and comes out
  // as the call's own value.
  for (RCLAtom* stop : {returns, jumps}) {
    RCLXTree* v = Eval(Node(kXProcCall, record, {Node(kXProcCall, stop)}));
    EXPECT_TRUE(v->IsStop()) << stop->Text();
    RCLXTree::Release(v);
  }
  EXPECT_EQ(gSeen.calls, 0);
}

TEST_F(EvalTest, ProceduresGetEvaluatedArgumentsNullsIncluded) {
  RCLAtom* record = Proc(world, keep, "TESTrecord", Record);
  RCLAtom* nothing = Proc(world, keep, "TESTnothing", Nothing);
  // An argument that evaluates to null and one that is null already both keep their place, so the
  // count stays 3 and a procedure can rely on positions.
  RCLXTree* v = Eval(Node(kXProcCall, record, {Node(kXProcCall, nothing), Leaf(world.NewWord("a")), nullptr}));
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.count, 3);
  EXPECT_TRUE(gSeen.nullChild);
  EXPECT_EQ(v->Atom(), world.NewWord("done"));
  RCLXTree::Release(v);
}

TEST_F(EvalTest, DollarProceduresGetTheCallItself) {
  RCLAtom* record = Proc(world, keep, "$TESTrecord", Record);
  RCLAtom* fails = Proc(world, keep, "TESTfails", Fails);
  RCLXTree* call = Node(kXProcCall, record, {Node(kXProcCall, fails)});
  // Eval is called directly because the fixture's helper would release the call, which is still
  // compared and read below.
  RCLXTree* v = RCLXTree::Eval(call, nullptr, &world);
  EXPECT_EQ(gSeen.node, call);
  EXPECT_EQ(gSeen.count, 1) << "its argument was not evaluated, so its error did not stop the call";
  EXPECT_EQ(call->Child(0)->Type(), kXProcCall);
  RCLXTree::Release(v);
  RCLXTree::Release(call);
}

TEST_F(EvalTest, FailuresAreErrorValues) {
  // The atom exists but has no function, which differs from a missing rule: the messages name the
  // procedure, and the rule as well when it was reached through one.
  RCLAtom* bare = world.FindProc("TESTbare", 1);
  FileRule(4, bare);
  EXPECT_EQ(ErrorOf(Node(kXRuleCall, world.NewAtom("rule9", Stock(kStockRule)))), "can't find rule to execute");
  EXPECT_EQ(ErrorOf(Node(kXRuleCall, nullptr)), "can't find rule to execute");
  EXPECT_EQ(ErrorOf(Node(kXRuleCall, world.NewAtom("rule4", Stock(kStockRule)))),
            "no executable procedure TESTbare for rule rule4");
  EXPECT_EQ(ErrorOf(Node(kXProcCall, bare)), "no executable procedure TESTbare for call");
  // Return and jump nodes are results that procedures hand back. As input to Eval they are errors,
  // even with a child.
  EXPECT_EQ(ErrorOf(Node(kXReturn, nullptr, {Leaf(world.NewWord("r"))})), "can't eval this xtree type");
  EXPECT_EQ(ErrorOf(Node(kXJump, nullptr)), "can't eval this xtree type");
}

TEST_F(EvalTest, DeadRulesStillRun) {
  RCLRule* r = FileRule(2, Proc(world, keep, "TESTrecord", Record));
  // Death does not stop a rule from being run by name, so trees that already name it keep working.
  world.rules->MakeDead(r);
  RCLXTree* v = Eval(Node(kXRuleCall, r->name));
  EXPECT_EQ(gSeen.calls, 1);
  RCLXTree::Release(v);
}

TEST_F(EvalTest, RuleValuesTakeANonterminalAndEnterTheResolver) {
  RCLAtom* list = Proc(world, keep, "TESTlist", MakeList);
  RCLAtom* typed = Proc(world, keep, "TESTtyped", TypedValue);
  RCLAtom* called = keep(world.NewNonTerm("called"));
  RCLAtom* own = keep(world.NewNonTerm("own"));
  RCLAtom* thing = world.NewNonTerm("thing");
  // The call's nonterminal wins over the rule's head and over the value's own, unless
  // kStockUseRTType lets the value's own stand. kStockRTTUnstored leaves the value without a
  // nonterminal and out of the resolver; kStockRTNotToResolver keeps the nonterminal but still
  // files nothing.
  const struct {
    const char* what;
    RCLAtom* outcome;
    std::initializer_list<int> marks;
    RCLAtom* callNt;  // the call node's nonterminal
    RCLAtom* valueNt;
    bool stored;
  } kCases[] = {
      {"call's nonterminal", list, {}, called, called, true},
      {"rule's head", list, {}, nullptr, thing, true},
      {"unstored", list, {kStockRTTUnstored}, called, nullptr, false},
      {"not to the resolver", list, {kStockRTNotToResolver}, called, called, false},
      {"the value's own type", typed, {kStockUseRTType}, called, own, true},
      {"the value's type overridden", typed, {}, called, called, true},
  };
  int n = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RCLRule* r = FileRule(n++, c.outcome, c.marks);
    RCLXTree* call = Node(kXRuleCall, r->name);
    call->SetNonTerm(c.callNt);
    // A new resolver for each case makes the expected count exactly 0 or 1, whatever earlier cases
    // filed.
    delete world.resolver;
    world.resolver = new RCLResolver(&world);
    const int before = 0;
    RCLXTree* v = Eval(call);
    EXPECT_EQ(v->NonTerm(), c.valueNt);
    ASSERT_EQ(world.resolver->Count(), before + (c.stored ? 1 : 0));
    if (c.stored) {
      const RCLInterp& e = world.resolver->Entry(world.resolver->Count() - 1);
      EXPECT_EQ(e.nonterminal, c.valueNt);
      EXPECT_EQ(e.flags, 0);
      // The resolver holds a tree of its own, so releasing v does not touch the entry.
      EXPECT_NE(e.tree, v);
      EXPECT_EQ(e.tree->Type(), v->Type());
    }
    RCLXTree::Release(v);
  }
  // A procedure call's value is not filed.
  RCLXTree* v = Eval(Node(kXProcCall, list));
  EXPECT_EQ(v->NonTerm(), nullptr);
  RCLXTree::Release(v);
}

// One sentence could overflow the stack when a meaning reached itself.
TEST_F(EvalTest, AMeaningThatReachesItselfEndsWithTheDepthError) {
  // The leading "$" gives the procedure its call unevaluated. The error must travel up through
  // thousands of levels, and TearDown checks that the depth is back at 0 afterwards.
  RCLRule* r = FileRule(3, Proc(world, keep, "$TESTself", SelfReach));
  EXPECT_EQ(ErrorOf(Node(kXRuleCall, r->name)), "evaluation nested too deeply (more than 3100 levels)");
}

TEST_F(EvalTest, AnInterruptEndsEvaluation) {
  RCLAtom* record = Proc(world, keep, "TESTrecord", Record);
  // The flag is seen before the procedure runs, hence no calls. The test lowers it again itself,
  // and the same call then works.
  world.interrupt = 1;
  EXPECT_EQ(ErrorOf(Node(kXProcCall, record)), "evaluation interrupted");
  EXPECT_EQ(gSeen.calls, 0);
  world.interrupt = 0;
  RCLXTree::Release(Eval(Node(kXProcCall, record)));
  EXPECT_EQ(gSeen.calls, 1);
}

TEST_F(EvalTest, PreEvaluateReplacesOnlyMarkedRuleCalls) {
  RCLRule* marked = FileRule(1, Proc(world, keep, "TESTrecord", Record), {kStockPreEvaluate});
  // The 0 looks up the atom that Proc made a line earlier, so the unmarked rule has a working
  // procedure as well. That it does not run is due to the missing mark alone.
  RCLRule* plain = FileRule(2, world.FindProc("TESTrecord", 0));
  RCLRule* failing = FileRule(3, Proc(world, keep, "TESTfails", Fails), {kStockPreEvaluate});
  RCLXTree* t = Node(kXRuleCall, plain->name,
                     {Node(kXRuleCall, marked->name), Node(kXList, nullptr, {Node(kXRuleCall, marked->name)}),
                      Node(kXProcCall, world.FindProc("TESTrecord", 0), {Node(kXRuleCall, marked->name)}), nullptr,
                      Leaf(world.NewWord("x"))});
  t->SetNonTerm(world.NewNonTerm("thing"));
  RCLXTree* p = RCLXTree::PreEvaluate(t, nullptr, &world);
  // Of the three marked calls, the one inside the list and the one inside the procedure call stay
  // as they are.
  EXPECT_EQ(gSeen.calls, 1) << "only the direct child ran";
  EXPECT_EQ(p->Type(), kXRuleCall);
  EXPECT_EQ(p->NonTerm(), world.NewNonTerm("thing"));
  // Five children and a capacity of 7: the new node has two slots to spare.
  EXPECT_EQ(p->Capacity(), 7u);
  ASSERT_EQ(p->Count(), 5);
  EXPECT_EQ(p->Child(0)->Atom(), world.NewWord("done"));
  EXPECT_EQ(p->Child(1)->Child(0)->Type(), kXRuleCall);
  EXPECT_EQ(p->Child(2)->Child(0)->Type(), kXRuleCall);
  EXPECT_EQ(p->Child(3), nullptr);
  RCLXTree::Release(p);
  RCLXTree::Release(t);

  // An error from a marked child replaces the whole result, not just that child. The source tree
  // is untouched either way, so both trees are released.
  RCLXTree* bad = Node(kXRuleCall, plain->name, {Leaf(world.NewWord("a")), Node(kXRuleCall, failing->name)});
  p = RCLXTree::PreEvaluate(bad, nullptr, &world);
  EXPECT_EQ(p->Type(), kXError);
  EXPECT_STREQ(p->Text(), "second failed");
  RCLXTree::Release(p);
  RCLXTree::Release(bad);
}

}  // namespace
