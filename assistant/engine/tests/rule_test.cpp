/*
 * Checks how a rule gets its number and stamp, when its context condition lets it run, and how
 * weak lists and pointers lose a rule that dies. It then checks how a resolver orders its entries,
 * picks one of them and passes them on to a copy. Rules from MakeRule belong to the test that
 * makes them, and deleting one by hand is how its holders are put to work. The resolver tests
 * build on the same world and read entries back through the text of their atoms.
 */
#include "assistant/engine/rule.h"

#include <gtest/gtest.h>

#include "assistant/engine/resolver.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/engine/weakrule.h"

namespace {

class RuleTest : public testing::Test {
 protected:
  RCLWorld world;
  Keeper keep;
};

TEST_F(RuleTest, NamesGiveNumbers) {
  // A positive given number wins over the name, so "rule3" with 7 gives 7, while "rule9" with -4
  // gives 9. Otherwise the name must be a lower-case "rule" followed by digits alone. Without
  // digits it gives 0, and anything else is foreign.
  const struct {
    const char* name;
    int given;
    int32_t number;
  } kCases[] = {
      {"rule", 0, 0},
      {"rule0042", 0, 42},
      {"rule12x", 0, kForeignRuleNumber},
      {"foo", 0, kForeignRuleNumber},
      {"rule3", 7, 7},
      {"Rule5", 0, kForeignRuleNumber},
      {"rule-5", 0, kForeignRuleNumber},
      {"rule2147483647", 0, 2147483647},
      // Past 2^31 - 1 the digits name no number (they used to wrap).
      {"rule2147483648", 0, kForeignRuleNumber},
      {"rule4294967297", 0, kForeignRuleNumber},
      {"rule99999999999999999999", 0, kForeignRuleNumber},
      {"rule9", -4, 9},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RCLRule* r = MakeRule(world, -1, {"x"});
    r->SetRuleName(world.NewAtom(c.name, Stock(kStockRule)), c.given);
    EXPECT_EQ(r->number, c.number);
    EXPECT_STREQ(r->name->Text(), c.name);
    delete r;
  }
}

TEST_F(RuleTest, StampsIncreaseWithEveryRule) {
  RCLRule* a = MakeRule(world, 1, {"x"});
  RCLRule* b = MakeRule(world, 2, {"x"});
  EXPECT_GT(b->stamp, a->stamp);
  EXPECT_EQ(a->creator, 0);
  delete a;
  delete b;
}

// Returns its first argument as the condition's value, so each case below can choose that value by
// the tree it puts there. It is cloned because the argument stays part of the rule's context.
RCLXTree* ValueOfContext(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  return RCLXTree::intClone(args->Child(0));
}

TEST_F(RuleTest, RunnableByTheValueOfTheContextCondition) {
  RCLAtom* echo = Proc(world, keep, "TESTecho", ValueOfContext);
  RCLAtom* oddWord = keep(world.NewWord("someword"));
  // The number makes this word count as true, whereas "plain", whose number is not set, counts as
  // false.
  oddWord->number = 3;
  // A number or word lets the rule run if its value is not zero. A list does not, even one that
  // holds "yes", and neither does an error.
  const struct {
    const char* what;
    // The tree passes to the rule with SetContext, so the test does not release it.
    RCLXTree* value;  // the condition's value; null for no condition
    bool runnable;
  } kCases[] = {
      {"no condition", nullptr, true},
      {"number 0", Leaf(world.NewNumber(0)), false},
      {"number 2", Leaf(world.NewNumber(2)), true},
      {"word no", Leaf(Stock(kStockNo)), false},
      {"word yes", Leaf(Stock(kStockYes)), true},
      {"word of value 3", Leaf(oddWord), true},
      {"word of value 0", Leaf(world.NewWord("plain")), false},
      {"list", Node(kXList, nullptr, {Leaf(Stock(kStockYes))}), false},
      {"error", new RCLXTree("broken"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RCLRule* r = MakeRule(world, 1, {"x"});
    if (c.value) r->SetContext(Node(kXProcCall, echo, {c.value}));
    EXPECT_EQ(r->Runnable(nullptr, &world), c.runnable);
    delete r;
  }
  // A condition that returns null blocks the rule, unlike the first case above, where the rule has
  // no condition and runs.
  RCLRule* none = MakeRule(world, 1, {"x"});
  none->SetContext(Node(kXProcCall, Proc(world, keep, "TESTnothing", [](RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
                                        return static_cast<RCLXTree*>(nullptr);
                                      })));
  EXPECT_FALSE(none->Runnable(nullptr, &world)) << "a condition without a value";
  delete none;
}

TEST_F(RuleTest, DyingRuleLeavesEveryHolder) {
  WeakRuleList a, b;
  WeakRulePtr p;
  RCLRule* r = MakeRule(world, 1, {"x"});
  RCLRule* other = MakeRule(world, 2, {"x"});
  EXPECT_TRUE(a.Insert(r));
  // A rule already in the list is refused and not registered again, so the holder count below is
  // 3: list a, list b and the pointer.
  EXPECT_FALSE(a.Insert(r));
  EXPECT_TRUE(a.Insert(other));
  EXPECT_TRUE(b.Insert(r));
  p = r;
  EXPECT_EQ(r->HolderCount(), 3);
  delete r;
  EXPECT_EQ(p.Get(), nullptr);
  // The list closes the gap, so other moves to index 0.
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0], other);
  EXPECT_EQ(b.Count(), 0);
  delete other;
  EXPECT_EQ(a.Count(), 0);
}

TEST_F(RuleTest, HoldersThatGoFirstUnregister) {
  RCLRule* r = MakeRule(world, 1, {"x"});
  RCLRule* s = MakeRule(world, 2, {"x"});
  {
    // The block ends the list and the pointer while both rules are alive. A registration left
    // behind would point to a holder that is gone when the rule is deleted.
    WeakRuleList list;
    list.Insert(r);
    WeakRulePtr p;
    p = r;
    EXPECT_EQ(r->HolderCount(), 2);
    p = s;  // moves its registration
    EXPECT_EQ(r->HolderCount(), 1);
    EXPECT_EQ(s->HolderCount(), 1);
  }
  EXPECT_EQ(r->HolderCount(), 0);
  EXPECT_EQ(s->HolderCount(), 0);
  delete r;
  delete s;
}

TEST_F(RuleTest, WeakListStaysSortedByIdentity) {
  std::vector<RCLRule*> rules;
  WeakRuleList list;
  for (int i = 0; i < 20; ++i) rules.push_back(MakeRule(world, i + 1, {"x"}));
  // Odd indices go in downwards from 19 and even ones upwards from 0, so whichever way the
  // addresses run, some inserts land between others.
  for (int i = 19; i >= 0; i -= 2) list.Insert(rules[static_cast<size_t>(i)]);
  for (int i = 0; i < 20; i += 2) list.Insert(rules[static_cast<size_t>(i)]);
  ASSERT_EQ(list.Count(), 20);
  // The addresses are compared as integers because < on pointers to separate objects has no
  // specified result. Strictly less also rules out duplicates.
  for (int i = 1; i < 20; ++i)
    EXPECT_LT(reinterpret_cast<uintptr_t>(list[i - 1]), reinterpret_cast<uintptr_t>(list[i]));
  for (RCLRule* r : rules) delete r;
  EXPECT_EQ(list.Count(), 0);
}

// Resolvers.

class ResolverTest : public RuleTest {
 protected:
  // The atom of the leaf an entry holds.
  const char* Word(const RCLResolver& r, int i) { return r.Entry(i).tree->Atom()->Text(); }
  RCLXTree* W(const char* text) { return Leaf(world.NewWord(text)); }
  // LastNT gives a tree that the caller must release, so the text is first copied into last. The
  // returned pointer is good only until the next call of this helper.
  const char* Last(const RCLResolver& r, RCLAtom* nt, int n) {
    RCLXTree* t = r.LastNT(nt, nullptr, n);
    last = t ? t->Atom()->Text() : "(none)";
    RCLXTree::Release(t);
    return last.c_str();
  }
  std::string last;
};

TEST_F(ResolverTest, PlainEntryReplacesTheLaterOfPlainAndInherited) {
  RCLAtom* shot = world.NewNonTerm("shot");
  RCLResolver first(&world);
  first.AddInterp(shot, W("old"), 0, 0);
  RCLResolver second(first, 1);  // "old" is now inherited
  second.AddInterp(shot, W("plain"), 0, 0);
  ASSERT_EQ(second.Count(), 1) << "the inherited entry was the later one";
  second.AddInterp(world.NewNonTerm("camera"), W("cam"), 0, 0);
  // The new entry removes "plain" at index 0 but is itself added at the end, so the order becomes
  // cam, newer. The last argument, 1, marks it.
  second.AddInterp(shot, W("newer"), 0, 1);
  ASSERT_EQ(second.Count(), 2);
  EXPECT_STREQ(Word(second, 0), "cam");
  EXPECT_STREQ(Word(second, 1), "newer");
  EXPECT_EQ(second.Entry(1).flags, kInterpMarked);
}

TEST_F(ResolverTest, PinnedGoAfterTheLeadingPinnedAndOrdinalRun) {
  RCLAtom* nt = world.NewNonTerm("shot");
  RCLResolver r(&world);
  r.AddInterp(nt, W("o1"), kInterpOrdinal, 0);
  r.AddInterp(nt, W("plain"), 0, 0);
  // The run at the front is just o1, so p1 goes in right behind it, before plain. The ordinal o2
  // is then added at the end, outside that run, and p2 goes in after p1.
  r.AddInterp(nt, W("p1"), kInterpPinned, 0);
  r.AddInterp(nt, W("o2"), kInterpOrdinal, 0);
  r.AddInterp(nt, W("p2"), kInterpPinned, 0);
  ASSERT_EQ(r.Count(), 5);
  const char* order[] = {"o1", "p1", "p2", "plain", "o2"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(Word(r, i), order[i]) << i;
}

TEST_F(ResolverTest, LastNTChoosesByPositionPinAndOrdinal) {
  RCLAtom* nt = world.NewNonTerm("shot");
  RCLAtom* other = world.NewNonTerm("camera");
  RCLResolver r(&world);
  r.AddInterp(nt, W("o1"), kInterpOrdinal, 0);
  r.AddInterp(nt, W("o2"), kInterpOrdinal, 0);
  r.AddInterp(other, W("cam"), 0, 0);
  r.AddInterp(nt, W("plain"), 0, 0);
  // Without a pinned entry and with two ordinal ones, n = 0 takes the last
  // entry of the nonterminal, not an ordinal one.
  EXPECT_STREQ(Last(r, nt, 0), "plain");
  // A positive n counts the ordinal entries from 1, and -1 takes the last of them. A nonterminal
  // without ordinal entries gives nothing for -1, although "cam" is there.
  EXPECT_STREQ(Last(r, nt, 1), "o1");
  EXPECT_STREQ(Last(r, nt, 2), "o2");
  EXPECT_STREQ(Last(r, nt, 3), "(none)");
  EXPECT_STREQ(Last(r, nt, -1), "o2");
  EXPECT_STREQ(Last(r, other, -1), "(none)");
  EXPECT_STREQ(Last(r, world.NewNonTerm("light"), 0), "(none)");
  // For n = 0 a pinned entry goes before any other.
  r.AddInterp(nt, W("pin"), kInterpPinned, 0);
  EXPECT_STREQ(Last(r, nt, 0), "pin");

  RCLResolver single(&world);
  single.AddInterp(nt, W("only"), kInterpOrdinal, 0);
  single.AddInterp(nt, W("after"), 0, 0);
  EXPECT_STREQ(Last(single, nt, 0), "only") << "exactly one ordinal entry";
}

RCLXTree* Seven(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return Leaf(w->NewNumber(7)); }

TEST_F(ResolverTest, ExpressionEntriesAreEvaluated) {
  RCLAtom* nt = world.NewNonTerm("shot");
  RCLResolver r(&world);
  r.AddInterp(nt, Node(kXProcCall, Proc(world, keep, "TESTseven", Seven)), kInterpExpression | kInterpPinned, 0);
  // Adding the entry does not evaluate it: the call is stored as it is and run when LastNT picks
  // it.
  EXPECT_EQ(r.Entry(0).tree->Type(), kXProcCall);
  EXPECT_STREQ(Last(r, nt, 0), "7.0000000000000000e+00");
  // The newer pinned entry is the one chosen. Having no tree, it gives nothing, and the older
  // pinned entry is not used in its place.
  r.AddInterp(nt, nullptr, kInterpPinned, 0);
  EXPECT_STREQ(Last(r, nt, 0), "(none)") << "an entry without a tree";
}

TEST_F(ResolverTest, CopiesKeepPinnedAndOrdinalAndDropPlainAfterOneSentence) {
  RCLAtom* nt = world.NewNonTerm("shot");
  RCLResolver first(&world);
  // The value shows that the flags are not simply masked: 0x3 has a bit that 0x35 lacks. A shift
  // right by four fits both copies, 0x35 to 0x3 and 0x3 to 0.
  first.flags = 0x35;
  first.AddInterp(nt, W("pin"), kInterpPinned, 0);
  first.AddInterp(nt, W("ord"), kInterpOrdinal, 0);
  first.AddInterp(nt, W("plain"), 0, 1);
  RCLResolver second(first, 1);
  EXPECT_EQ(second.flags, 0x3);
  ASSERT_EQ(second.Count(), 3);
  EXPECT_EQ(second.Entry(2).flags, kInterpInherited | kInterpMarked);
  // The copy has a tree of its own, so neither resolver depends on the other's lifetime.
  EXPECT_NE(second.Entry(2).tree, first.Entry(2).tree);
  // In second the plain entry is already inherited, and this further copy leaves it out while the
  // pinned and ordinal ones stay in order.
  RCLResolver third(second, 0);
  EXPECT_EQ(third.flags, 0);
  ASSERT_EQ(third.Count(), 2);
  EXPECT_STREQ(Word(third, 0), "pin");
  EXPECT_STREQ(Word(third, 1), "ord");
}

}  // namespace
