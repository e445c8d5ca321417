/*
 * Builds small rules in a fresh world and takes a rule store through filing, killing, reviving,
 * forgetting and lookup. Rules are filed by number, so several tests use names that give no usable
 * number or one already taken. Live rules are also indexed by head and body for the search by
 * example; dead ones leave those indexes but are still found by name. Weak pointers show when a
 * rule has been destroyed.
 */
#include "assistant/engine/rulestore.h"

#include <gtest/gtest.h>

#include "assistant/engine/tests/builders.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

class RuleStoreTest : public testing::Test {
 protected:
  void SetUp() override { ClearChatLines(); }
  RCLAtom* Name(const char* text) { return world.NewAtom(text, Stock(kStockRule)); }
  RCLWorld world;
  // Bound to the store inside world while the fixture is built, so world has to stay declared
  // before it.
  RuleStore& store = *world.rules;
};

TEST_F(RuleStoreTest, FindRuleReadsOnlyRuleAndDigits) {
  RCLRule* zero = NamedRule(world, "rule", {"a"});
  RCLRule* twelve = MakeRule(world, 12, {"b"});
  store.AddRule(zero);
  store.AddRule(twelve);
  // No digits means number 0, and leading zeros do not matter. 4294967308 is 2^32 + 12, so a
  // number that wrapped at 32 bits would find rule 12.
  const struct {
    const char* name;
    RCLRule* found;
  } kCases[] = {{"rule", zero},    {"rule0", zero},     {"rule12", twelve}, {"rule012", twelve},
                {"rule12x", nullptr}, {"rulex", nullptr}, {"foo", nullptr},   {"rule13", nullptr},
                {"rule4294967308", nullptr}};
  for (const auto& c : kCases) EXPECT_EQ(store.FindRule(Name(c.name)), c.found) << c.name;
  EXPECT_EQ(store.FindRule(nullptr), nullptr);
  store.MakeDead(twelve);
  EXPECT_EQ(store.FindRule(Name("rule12")), twelve) << "dead rules are found too";
  EXPECT_EQ(store.highestNumber, 12);
}

TEST_F(RuleStoreTest, AddingASameNamedRuleDestroysTheOlder) {
  RCLRule* older = MakeRule(world, 5, {"a"});
  WeakRulePtr watch;
  watch = older;
  store.AddRule(older);
  // The older rule is dead when the newer one arrives, so filing has to clear a dead rule of the
  // same number as well.
  store.MakeDead(older);
  RCLRule* newer = MakeRule(world, 5, {"b"});
  store.AddRule(newer);
  EXPECT_EQ(watch.Get(), nullptr);
  EXPECT_EQ(store.FindRule(Name("rule5")), newer);
  EXPECT_EQ(store.LiveCount(), 1);
  EXPECT_EQ(store.DeadCount(), 0);
}

// Rules whose names are not "rule" and digits all carried one number; only
// the first was filed, and taking out the second removed the first's node.
TEST_F(RuleStoreTest, ForeignNamesAreFiledUnderTheNextFreeNumber) {
  // Sets the highest number to 3, so the three renamed rules get 4, 5 and 6 in the order they are
  // filed. 2147483648 is one more than a signed 32-bit number holds, so that name is renamed
  // although it ends in digits.
  store.AddRule(MakeRule(world, 3, {"x"}));
  RCLRule* foo = NamedRule(world, "foo", {"a"});
  RCLRule* bar = NamedRule(world, "bar", {"b"});
  RCLRule* big = NamedRule(world, "rule2147483648", {"c"});
  store.AddRule(foo);
  store.AddRule(bar);
  store.AddRule(big);
  EXPECT_STREQ(foo->name->Text(), "rule4");
  EXPECT_STREQ(bar->name->Text(), "rule5");
  EXPECT_STREQ(big->name->Text(), "rule6");
  EXPECT_EQ(store.LiveCount(), 4);
  for (RCLRule* r : {foo, bar, big}) EXPECT_EQ(store.FindRule(r->name), r) << r->name->Text();
  const std::vector<std::string> console = ConsoleLines();
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(console[0], "rule foo is filed as rule4");
  store.ForgetRule(bar);
  EXPECT_TRUE(store.IsLive(foo));
  EXPECT_TRUE(store.IsLive(big));
  EXPECT_EQ(store.LiveCount(), 3);
  EXPECT_EQ(store.highestNumber, 6);
}

TEST_F(RuleStoreTest, TakingOutGoesByIdentityNotByNumber) {
  RCLRule* filed = MakeRule(world, 8, {"a"});
  store.AddRule(filed);
  RCLRule* stranger = MakeRule(world, 8, {"a"});  // same number, never filed
  // Rule 8 is filed, but it is another object with the same number, so it must stay where it is.
  store.DeIndexRule(stranger);
  store.MakeDead(stranger);
  EXPECT_TRUE(store.IsDead(stranger));
  store.MakeLive(stranger);  // its number is taken: it stays dead
  EXPECT_TRUE(store.IsDead(stranger));
  EXPECT_TRUE(store.IsLive(filed));
  EXPECT_EQ(store.LiveCount(), 1);
  // A probe without an outcome matches any. The count of 1 shows that the dead stranger, which has
  // the same body, is not in the index.
  RCLRule probe(world.NewNonTerm("thing"), filed->body, nullptr);
  int count = 0;
  EXPECT_EQ(store.FindByExample(&probe, &count), filed);
  EXPECT_EQ(count, 1);
  store.ForgetRule(stranger);
  EXPECT_EQ(store.FindRule(Name("rule8")), filed);
}

TEST_F(RuleStoreTest, ANumberClashIsRenamedToo) {
  RCLRule* seven = MakeRule(world, 7, {"a"});
  store.AddRule(seven);
  RCLRule* clash = MakeRule(world, -1, {"b"});
  clash->SetRuleName(Name("rule3"), 7);  // named 3, numbered 7
  // The number decides here, not the name: rule3 is free but 7 is taken, so the rule moves to one
  // above the highest number, 8.
  store.AddRule(clash);
  EXPECT_TRUE(store.IsLive(seven));
  EXPECT_TRUE(store.IsLive(clash));
  EXPECT_STREQ(clash->name->Text(), "rule8");
}

TEST_F(RuleStoreTest, FindByExampleGivesTheNewestMatchAndTheCount) {
  RCLAtom* p1 = world.FindProc("TESTone", 1);
  RCLAtom* p2 = world.FindProc("TESTtwo", 1);
  RCLRule* a = MakeRule(world, 1, {"show", "me"}, p1);
  RCLRule* b = MakeRule(world, 2, {"show", "me"}, p2);
  RCLRule* c = MakeRule(world, 3, {"show", "me"}, p1);
  RCLRule* longer = MakeRule(world, 4, {"show", "me", "more"}, p1);
  RCLRule* shorter = MakeRule(world, 5, {"show"}, p1);
  RCLRule* otherHead = MakeRule(world, 6, {"show", "me"}, p1, "other");
  // Filed newest first, so the order of filing does not decide.
  for (RCLRule* r : {otherHead, shorter, longer, c, b, a}) store.AddRule(r);
  // A null head or outcome matches any. Under "thing" rules 1, 2 and 3 fit, so rule 3 is the
  // newest; without a head rule 6 fits too, which makes 4. The longer and shorter bodies never
  // count, because a body has to match in full.
  const struct {
    const char* head;  // null: by body alone
    RCLAtom* outcome;
    RCLRule* newest;
    int count;
  } kCases[] = {
      {"thing", nullptr, c, 3}, {"thing", p1, c, 2}, {"thing", p2, b, 1}, {nullptr, nullptr, otherHead, 4},
      {nullptr, p2, b, 1},      {"light", nullptr, nullptr, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << (k.head ? k.head : "(no head)"));
    RAtomList body;
    body.Add(world.NewWord("show"));
    body.Add(world.NewWord("me"));
    RCLRule probe(k.head ? world.NewNonTerm(k.head) : nullptr, body, k.outcome);
    // Starts at -1 so that the case without a match proves a 0 was written.
    int count = -1;
    EXPECT_EQ(store.FindByExample(&probe, &count), k.newest);
    EXPECT_EQ(count, k.count);
  }
  int count = 0;
  EXPECT_EQ(store.FindTrivialRule(world.NewNonTerm("thing"), world.NewWord("show"), nullptr, &count), shorter);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(store.FindTrivialRule(world.NewNonTerm("thing"), world.NewWord("show"), p2, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(RuleStoreTest, LiveAndDeadMovesKeepEachRuleFiledOnce) {
  RCLRule* r = MakeRule(world, 1, {"a"});
  store.AddRule(r);
  store.MakeDead(r);
  EXPECT_FALSE(store.IsLive(r));
  EXPECT_TRUE(store.IsDead(r));
  EXPECT_EQ(store.headAndBody.Count() + store.bodies.Count(), 0);
  store.MakeDead(r);
  EXPECT_EQ(store.DeadCount(), 1);
  store.MakeLive(r);
  EXPECT_TRUE(store.IsLive(r));
  EXPECT_EQ(store.DeadCount(), 0);
  EXPECT_EQ(store.headAndBody.Count(), 1);
  store.AddRule(r);  // filing again changes nothing
  EXPECT_EQ(store.LiveCount(), 1);
  EXPECT_EQ(store.bodies.Count(), 1);
  store.DeIndexRule(r);
  EXPECT_EQ(store.FindRule(r->name), nullptr);
  // DeIndexRule takes the rule out of the store without destroying it, so the test must delete it.
  delete r;
  // The cast picks the overload for rules, since a bare nullptr would fit the one for names too.
  store.ForgetRule(static_cast<RCLRule*>(nullptr));
  store.ForgetRule(Name("rule99"));
}

TEST_F(RuleStoreTest, MarksChooseOneWeakList) {
  // The list value is an index into lists below. With two marks top-level wins over ambiguity even
  // though it was added last.
  const struct {
    std::vector<int> marks;
    int list;  // 0 top-level, 1 nothing, 2 ambiguity, -1 none
  } kCases[] = {
      {{kStockTopLevelRule}, 0},   {{kStockNothingRule}, 1}, {{kStockAmbigRule}, 2},
      {{kStockAmbigRule, kStockTopLevelRule}, 0}, {{kStockTransparent}, -1},
  };
  int n = 1;
  for (const auto& c : kCases) {
    RCLRule* r = MakeRule(world, n++, {"a"});
    for (int m : c.marks) r->AddMark(Stock(m));
    store.AddRule(r);
    const WeakRuleList* lists[] = {&store.topLevel, &store.nothing, &store.ambiguity};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lists[i]->Contains(r), i == c.list) << n << " list " << i;
  }
  // A word atom of a mark's text is not the mark.
  RCLRule* r = MakeRule(world, n, {"a"});
  r->AddMark(world.NewWord("TopLevelRule"));
  store.AddRule(r);
  EXPECT_FALSE(store.topLevel.Contains(r));
}

TEST_F(RuleStoreTest, DestroyingTheStoreDestroysItsRules) {
  auto* own = new RuleStore(&world);
  WeakRulePtr live, dead;
  live = MakeRule(world, 1, {"a"});
  dead = MakeRule(world, 2, {"a"});
  own->AddRule(live.Get());
  own->AddRule(dead.Get());
  own->MakeDead(dead.Get());
  delete own;
  EXPECT_EQ(live.Get(), nullptr);
  EXPECT_EQ(dead.Get(), nullptr);
}

}  // namespace
