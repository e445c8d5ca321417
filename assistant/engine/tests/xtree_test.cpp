/*
 * These tests pin down how tree nodes behave: how the child array grows and shrinks, what a clone
 * shares with its source, when atoms are given back, how nodes are pooled, and what the usage
 * counters visit. The tests build trees with Node and Leaf and release them by hand. The fixture
 * compares the count of live nodes before and after, so a test that forgets a Release fails in its
 * own teardown.
 */
#include "assistant/engine/xtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assistant/engine/tests/builders.h"

namespace {

class XTreeTest : public testing::Test {
 protected:
  // LiveNodes is a static count, not one per world, so the check is against the value at the start
  // of the test rather than against zero.
  void SetUp() override { baseline = RCLXTree::LiveNodes(); }
  void TearDown() override { EXPECT_EQ(RCLXTree::LiveNodes(), baseline) << "nodes not given back"; }
  RCLWorld world;
  Keeper keep;
  int64_t baseline = 0;
};

TEST_F(XTreeTest, AppendGrowsByHalfFromTheInlineSlots) {
  RCLXTree* list = Node(kXList, nullptr);
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 10; ++i) {
    list->Append(Leaf(world.NewWord("w")));
    capacities.push_back(list->Capacity());
  }
  // A full array grows by half, rounded down: the fifth child takes it from 4 to 6, the seventh
  // from 6 to 9 and the tenth from 9 to 13.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 4, 4, 4, 6, 6, 9, 9, 9, 13}));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list->Child(i)->Atom(), world.NewWord("w"));
  RCLXTree::Release(list);
}

// The copy's capacity follows from the child count, not from the source's capacity. Up to 4
// children stay in the inline slots; beyond that it is the count plus half, so 5 gives 7 and 10
// gives 15, where appending one by one gives 6 and 13.
TEST_F(XTreeTest, CloneIsDeepAndSizesItsChildArray) {
  const struct {
    int children;
    uint32_t capacity;
  } kCases[] = {{0, 4}, {3, 4}, {4, 4}, {5, 7}, {10, 15}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.children);
    RCLXTree* t = Node(kXRuleCall, world.NewWord("call"));
    t->SetNonTerm(world.NewNonTerm("thing"));
    // Odd positions are null, so the copy must keep empty slots in place instead of closing them
    // up.
    for (int i = 0; i < c.children; ++i) t->Append(i % 2 ? nullptr : Leaf(world.NewNumber(i)));
    RCLXTree* copy = RCLXTree::intClone(t);
    EXPECT_EQ(copy->Capacity(), c.capacity);
    EXPECT_EQ(copy->Type(), kXRuleCall);
    EXPECT_EQ(copy->NonTerm(), world.NewNonTerm("thing"));
    ASSERT_EQ(copy->Count(), c.children);
    for (int i = 0; i < c.children; ++i) {
      if (i % 2) {
        EXPECT_EQ(copy->Child(i), nullptr) << i;
      } else {
        // The child nodes are new, but the atoms are the very same pointers.
        EXPECT_NE(copy->Child(i), t->Child(i));
        EXPECT_EQ(copy->Child(i)->Atom(), t->Child(i)->Atom());
      }
    }
    RCLXTree::Release(t);
    RCLXTree::Release(copy);
  }
  RCLXTree* error = new RCLXTree("it broke");
  RCLXTree* copy = RCLXTree::intClone(error);
  EXPECT_STREQ(copy->Text(), "it broke");
  // The text must be a separate copy, since each node is released on its own.
  EXPECT_NE(copy->Text(), error->Text());
  RCLXTree::Release(error);
  RCLXTree::Release(copy);
  EXPECT_EQ(RCLXTree::intClone(nullptr), nullptr);
}

TEST_F(XTreeTest, DeleteMovesLaterChildrenDownAndKeepsCapacity) {
  RCLAtom* a = keep(world.NewWord("a"));
  RCLAtom* b = keep(world.NewWord("b"));
  RCLAtom* c = keep(world.NewWord("c"));
  // Five children push the capacity to 6, and it stays there when the count falls back to what the
  // inline slots could hold. The null is a child like the others: a b null c a becomes b null c
  // after the first two deletions, then b c.
  RCLXTree* t = Node(kXList, nullptr, {Leaf(a), Leaf(b), nullptr, Leaf(c), Leaf(a)});
  t->Delete(4);
  EXPECT_EQ(t->Count(), 4);
  EXPECT_EQ(t->Capacity(), 6u);
  t->Delete(0);
  ASSERT_EQ(t->Count(), 3);
  EXPECT_EQ(t->Child(0)->Atom(), b);
  EXPECT_EQ(t->Child(1), nullptr);
  EXPECT_EQ(t->Child(2)->Atom(), c);
  t->Delete(1);
  EXPECT_EQ(t->Child(1)->Atom(), c);
  RCLXTree::Release(t);
}

TEST_F(XTreeTest, ReleasedTreesGiveTheirAtomsBack) {
  RCLAtom* a = world.NewWord("held");
  a->AddRef();
  RCLXTree* t = Node(kXList, a, {Leaf(a), Leaf(a)});
  t->SetNonTerm(a);
  // One reference is the test's own; the others come from the list's atom, its nonterminal and the
  // two leaves.
  EXPECT_EQ(a->Refs(), 5);
  RCLXTree::Release(t);
  EXPECT_EQ(a->Refs(), 1);
  Release(a);
}

TEST_F(XTreeTest, PoolServesManyBlocksAndTakesEveryNodeBack) {
  std::vector<RCLXTree*> nodes;
  for (int i = 0; i < 3 * RCLXTree::kNodesPerBlock + 5; ++i) nodes.push_back(new RCLXTree(kXTerminal));
  EXPECT_EQ(RCLXTree::LiveNodes(), baseline + static_cast<int64_t>(nodes.size()));
  // Sorting brings equal addresses together, so one pass over neighbours finds a repeat. It also
  // means the nodes go back in address order, not in the order they were handed out.
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(std::adjacent_find(nodes.begin(), nodes.end()), nodes.end()) << "a node handed out twice";
  for (RCLXTree* n : nodes) RCLXTree::Release(n);
}

TEST_F(XTreeTest, RuleNodesCountsCallsReachedThroughCallsOnly) {
  RCLAtom* w = keep(world.NewWord("w"));
  RCLXTree* list = Node(kXList, nullptr, {Node(kXRuleCall, w), Node(kXProcCall, w)});
  EXPECT_EQ(list->RuleNodes(), 0);
  RCLXTree* t = Node(kXRuleCall, w, {Node(kXProcCall, w, {Node(kXRuleCall, w)}), Leaf(w), list, nullptr});
  // The three are the root, the procedure call and the rule call inside it. The list adds nothing,
  // although it holds two calls itself.
  EXPECT_EQ(t->RuleNodes(), 3);
  RCLXTree::Release(t);
}

TEST_F(XTreeTest, UsageCountsNamingNodesByType) {
  RCLAtom* x = keep(world.NewWord("x"));
  RCLAtom* y = keep(world.NewWord("y"));
  // A terminal naming x counts once; its children are not visited.
  RCLXTree* leaf = Node(kXTerminal, x, {Leaf(x), Leaf(x)});
  EXPECT_EQ(RCLXTree::CheckUsageOf(leaf, x), 1);
  RCLXTree::Release(leaf);
  // The procedure call and the error node name x themselves, yet neither counts for it, and
  // nothing below the jump or the error is visited.
  RCLXTree* t = Node(kXRuleCall, x,
                     {Node(kXProcCall, x, {Leaf(x)}), Node(kXList, y, {Leaf(x), Leaf(y)}),
                      Node(kXReturn, nullptr, {Leaf(x)}), Node(kXJump, nullptr, {Leaf(x)}),
                      Node(kXError, x, {Leaf(x)}), nullptr});
  EXPECT_EQ(RCLXTree::CheckUsageOf(t, x), 4);  // the rule call, and the leaves of the call, list and return
  EXPECT_EQ(RCLXTree::CheckUsageOf(t, y), 1);
  EXPECT_EQ(RCLXTree::CheckUsageOf(nullptr, x), 0);
  std::vector<RCLAtom*> set = {x, y, keep(world.NewWord("z"))};
  std::sort(set.begin(), set.end());
  // The sum over the set: 4 for x, 1 for y and 0 for z.
  EXPECT_EQ(RCLXTree::DependsOn(t, set.data(), 3), 5);
  std::vector<RCLAtom*> none = {world.NewWord("z")};
  EXPECT_EQ(RCLXTree::DependsOn(t, none.data(), 1), 0);
  EXPECT_EQ(RCLXTree::DependsOn(t, nullptr, 0), 0);
  RCLXTree::Release(t);
}

}  // namespace
