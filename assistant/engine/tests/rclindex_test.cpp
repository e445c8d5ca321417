/*
 * Drives RCLIndex through inserts, searches and removals and compares it with standard containers
 * given the same keys, with small hand-worked cases alongside the random ones. Two recursive walks
 * judge the result: one checks balance, sizes, heights and parent links, the other flattens the
 * tree so its sequence can be matched with the peer's. The random tests use fixed seeds, so a
 * failing step comes back on the next run. Items are filed by pointer and belong to the test,
 * which keeps them in a pool or local array while the index refers to them.
 */
#include "assistant/engine/rclindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "assistant/engine/tests/keyeditems.h"

namespace {

using Item = KeyedItem;
constexpr RCLIndex::Comparator ByKey = CompareKeyedItems;

// The node holds an untyped item pointer, so this is valid only for a non-null node from an index
// filled with Item records.
int KeyOf(const RCLTreez* n) { return static_cast<const Item*>(n->item)->key; }

// Checks the AVL shape, the sizes, the parents and the order below n;
// returns the height.
int CheckSubtree(const RCLTreez* n, bool unique, int* count) {
  // An empty subtree has height 0 and leaves the caller's count at its initial 0, so a leaf must
  // show height 1 and size 1.
  if (!n) return 0;
  if (n->left) {
    EXPECT_EQ(n->left->parent, n) << "key " << KeyOf(n);
  }
  if (n->right) {
    EXPECT_EQ(n->right->parent, n) << "key " << KeyOf(n);
  }
  int leftCount = 0, rightCount = 0;
  const int hl = CheckSubtree(n->left, unique, &leftCount);
  const int hr = CheckSubtree(n->right, unique, &rightCount);
  EXPECT_LE(std::abs(hl - hr), 1) << "key " << KeyOf(n);
  EXPECT_EQ(n->size, leftCount + rightCount + 1) << "key " << KeyOf(n);
  EXPECT_EQ(n->height, 1 + std::max(hl, hr)) << "key " << KeyOf(n);
  // Each node is compared only with its direct children here; the order of the whole sequence is
  // settled by the in-order walk in ExpectHolds. Equal keys may sit on either side, because
  // rotations can move a duplicate to the left.
  if (n->left) {
    EXPECT_LE(KeyOf(n->left), KeyOf(n));
  }
  if (n->right) {
    EXPECT_GE(KeyOf(n->right), KeyOf(n));
  }
  if (unique && n->left) {
    EXPECT_LT(KeyOf(n->left), KeyOf(n));
  }
  *count = n->size;
  return n->height;
}

// The whole index: its root has no parent.
int CheckIndex(const RCLIndex& index, bool unique, int* count) {
  *count = 0;
  if (index.root) {
    EXPECT_EQ(index.root->parent, nullptr);
  }
  return CheckSubtree(index.root, unique, count);
}

// Left, node, right: the items come out in the index's own order, so position i in the vector
// should match ordinal i.
void InOrder(const RCLTreez* n, std::vector<const void*>* out) {
  if (!n) return;
  InOrder(n->left, out);
  out->push_back(n->item);
  InOrder(n->right, out);
}

// A sound tree holding the peer's keys, in its order.
template <class Keys>
void ExpectHolds(const RCLIndex& index, bool unique, const Keys& peer) {
  int count = 0;
  CheckIndex(index, unique, &count);
  EXPECT_EQ(count, static_cast<int>(peer.size()));
  std::vector<const void*> order;
  InOrder(index.root, &order);
  // The sizes must agree before the loop, which advances the peer's iterator once per tree item
  // and would otherwise run past its end. ASSERT leaves only this helper, so callers that must
  // stop test HasFailure themselves.
  ASSERT_EQ(order.size(), peer.size());
  auto it = peer.begin();
  for (size_t i = 0; i < order.size(); ++i, ++it) EXPECT_EQ(static_cast<const Item*>(order[i])->key, *it);
}

TEST(RCLIndex, EmptyIndexFindsNothingInEveryMode) {
  RCLIndex index(ByKey, false);
  Item probe{3};
  // Besides the five modes 100 to 104 used below, 99 and 105 on either side must give the same
  // empty answers: null for a node, -1 for an ordinal.
  for (int mode : {100, 101, 102, 103, 104, 99, 105}) {
    EXPECT_EQ(index.FindRow(&probe, mode), nullptr) << mode;
    EXPECT_EQ(index.FindOrdRow(&probe, mode), -1) << mode;
  }
  EXPECT_EQ(index.NodeAt(0), nullptr);
  EXPECT_EQ(index.Count(), 0);
}

TEST(RCLIndex, UniqueIndexRefusesAnEqualKeyAndPointsAtTheHolder) {
  RCLIndex index(ByKey, true);
  Item a{7}, b{7};
  EXPECT_TRUE(index.Add(&a));
  EXPECT_FALSE(index.Add(&b));
  // A refusal for an equal key sets status to 1 and leaves found at the node already holding that
  // key, so a caller can reach the holder without a second search.
  EXPECT_EQ(index.status, 1);
  ASSERT_NE(index.found, nullptr);
  EXPECT_EQ(index.found->item, &a);
  EXPECT_EQ(index.Count(), 1);
  // Taking out the refused item leaves the filed one of the same key.
  EXPECT_FALSE(index.Remove(&b));
  EXPECT_EQ(index.Count(), 1);
  EXPECT_TRUE(index.Remove(&a));
  EXPECT_EQ(index.Count(), 0);
}

TEST(RCLIndex, NonUniqueIndexKeepsEqualKeysOnceEachInAddressOrder) {
  RCLIndex index(ByKey, false);
  // Both records sit in one array, so items[0] surely has the lower address. Filing items[1] first
  // shows that the order among equal keys comes from the address and not from the time of
  // insertion.
  Item items[2] = {{4}, {4}};
  EXPECT_TRUE(index.Add(&items[1]));
  EXPECT_TRUE(index.Add(&items[0]));
  EXPECT_FALSE(index.Add(&items[1]));
  EXPECT_EQ(index.status, 0);
  ASSERT_EQ(index.Count(), 2);
  EXPECT_EQ(index.NodeAt(0)->item, &items[0]);
  EXPECT_EQ(index.NodeAt(1)->item, &items[1]);
  EXPECT_EQ(index.FindExactRow(&items[1])->item, &items[1]);
  // Its key matches but its address does not, so the exact search and Remove must both pass over
  // the two filed records.
  Item stranger{4};
  EXPECT_EQ(index.FindExactRow(&stranger), nullptr);
  EXPECT_FALSE(index.Remove(&stranger));
}

TEST(RCLIndex, SearchModesOverARunOfEqualKeys) {
  RCLIndex index(ByKey, false);
  // Ordinals are 0 for key 1, 1 to 3 for the run of 3s and 4 for key 5. So 101 on key 3 gives the
  // first of the run, 1, and 102 the last, 3. For the absent key 4, 103 gives the next item above,
  // 4, and 104 the last one below, 3.
  Item items[] = {{1}, {3}, {3}, {3}, {5}};
  for (Item& it : items) index.Add(&it);
  const struct {
    int mode, key, ordinal;
  } kCases[] = {
      {101, 3, 1}, {102, 3, 3}, {103, 4, 4}, {104, 4, 3}, {103, 6, -1}, {104, 0, -1},
      {103, 3, 1}, {104, 3, 3}, {101, 2, -1}, {102, 4, -1}, {103, 0, 0}, {104, 6, 4},
      {101, 1, 0}, {102, 5, 4}, {100, 4, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " key " << c.key);
    Item probe{c.key};
    EXPECT_EQ(index.FindOrdRow(&probe, c.mode), c.ordinal);
    RCLTreez* n = index.FindRow(&probe, c.mode);
    if (c.ordinal < 0)
      EXPECT_EQ(n, nullptr);
    else
      EXPECT_EQ(n, index.NodeAt(c.ordinal));
  }
  Item three{3};
  // Mode 100 may stop at whichever equal item it meets first, which depends on the tree's shape,
  // so the whole range 1 to 3 is accepted.
  const int any = index.FindOrdRow(&three, 100);
  EXPECT_GE(any, 1);
  EXPECT_LE(any, 3);
  EXPECT_EQ(KeyOf(index.FindRow(&three, 100)), 3);
  EXPECT_EQ(index.NodeAt(5), nullptr);
  EXPECT_EQ(index.NodeAt(-1), nullptr);
}

// Random inserts and deletes beside std::multiset: the tree keeps its shape,
// its sizes, its contents and its ordinals.
TEST(RCLIndex, RandomInsertsAndDeletesKeepShapeSizesAndOrder) {
  std::mt19937 rng(12345);
  constexpr int kSteps = 100000;
  std::vector<std::unique_ptr<Item>> pool;
  std::vector<Item*> filed;
  std::multiset<int> peer;
  RCLIndex index(ByKey, false);
  for (int step = 0; step < kSteps; ++step) {
    // Three draws in five insert, so the tree grows by about one item in five steps, to roughly
    // 20000. With 2000 possible keys that makes long runs of duplicates.
    const bool insert = filed.empty() || rng() % 5 < 3;
    if (insert) {
      pool.push_back(std::make_unique<Item>(Item{static_cast<int>(rng() % 2000)}));
      ASSERT_TRUE(index.Add(pool.back().get()));
      filed.push_back(pool.back().get());
      peer.insert(pool.back()->key);
    } else {
      const size_t at = rng() % filed.size();
      Item* gone = filed[at];
      // The last pointer fills the gap, which removes an entry in constant time; the order of
      // filed does not matter.
      filed[at] = filed.back();
      filed.pop_back();
      ASSERT_TRUE(index.Remove(gone));
      // Erasing through the iterator drops one copy. Erasing by key would drop all the duplicates
      // and put the peer out of step with the index.
      peer.erase(peer.find(gone->key));
    }
    if (step % 20000 == 0 || step == kSteps - 1) {
      int count = 0;
      CheckIndex(index, false, &count);
      ASSERT_FALSE(testing::Test::HasFailure()) << "step " << step;
      ASSERT_EQ(count, static_cast<int>(peer.size()));
    }
  }
  std::vector<const void*> order;
  InOrder(index.root, &order);
  ASSERT_EQ(order.size(), peer.size());
  auto it = peer.begin();
  for (size_t i = 0; i < order.size(); ++i, ++it) {
    ASSERT_EQ(static_cast<const Item*>(order[i])->key, *it) << i;
    // Neighbours with the same key must have rising addresses, the tie-break that lets Remove find
    // one exact record within a run.
    if (i > 0 && static_cast<const Item*>(order[i - 1])->key == *it) {
      ASSERT_LT(reinterpret_cast<uintptr_t>(order[i - 1]), reinterpret_cast<uintptr_t>(order[i]));
    }
  }
  // A walk by Next from the first node meets every node in that order.
  size_t walked = 0;
  for (RCLTreez* n = index.NodeAt(0); n; n = RCLIndex::Next(n), ++walked)
    ASSERT_TRUE(walked < order.size() && n->item == order[walked]) << walked;
  EXPECT_EQ(walked, order.size());
  // The probes run from -1 to 2001, both outside the filed range 0 to 1999, so the ends are
  // covered too. Mode 103 must equal the lower bound's position, or -1 past the end; mode 104 is
  // one before the upper bound, which is already -1 when no key is low enough.
  for (int key = -1; key <= 2001; key += 7) {
    Item probe{key};
    const int lower = static_cast<int>(std::distance(peer.begin(), peer.lower_bound(key)));
    EXPECT_EQ(index.FindOrdRow(&probe, 103), lower < static_cast<int>(peer.size()) ? lower : -1) << key;
    const int upper = static_cast<int>(std::distance(peer.begin(), peer.upper_bound(key))) - 1;
    EXPECT_EQ(index.FindOrdRow(&probe, 104), upper) << key;
  }
}

// FindOrAdd files a key the first time only, in one descent, and leaves
// the tree as Add would: balanced, sized, in order, mixed with Add freely.
TEST(RCLIndex, FindOrAddFilesEachKeyOnceAndKeepsShape) {
  std::mt19937 rng(777);
  std::vector<std::unique_ptr<Item>> pool;
  std::set<int> peer;
  RCLIndex index(ByKey, true);
  int made = 0;
  for (int step = 0; step < 20000; ++step) {
    const int key = static_cast<int>(rng() % 5000);
    // Every third step goes through Add, whose result must agree with whether the set took the
    // key. A refused item simply stays in the pool.
    if (step % 3 == 0) {
      pool.push_back(std::make_unique<Item>(Item{key}));
      EXPECT_EQ(index.Add(pool.back().get()), peer.insert(key).second);
      continue;
    }
    const int before = made;
    // The first callable compares the sought key with a node, in that argument order; the second
    // makes the item. Counting its calls in made shows that it runs once for a new key and not at
    // all for a present one.
    const RCLTreez* n = index.FindOrAdd(
        [key](const RCLTreez* n) { return CompareKeyedItems(&key, n->item); },
        [&]() -> void* {
          ++made;
          pool.push_back(std::make_unique<Item>(Item{key}));
          return pool.back().get();
        });
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(KeyOf(n), key);
    const bool fresh = peer.insert(key).second;
    EXPECT_EQ(made - before, fresh ? 1 : 0) << key;
    if (fresh) {
      EXPECT_EQ(n->item, pool.back().get()) << key;
    }
  }
  ExpectHolds(index, true, peer);
}

// Removal by place (the parents climbed, no key compared), Delete by
// subtree root and Add mixed at random: the shape, sizes, parents and
// contents stay those of a multiset of the keys.
TEST(RCLIndex, RemoveNodeAndDeleteKeepShapeParentsAndContents) {
  std::mt19937 rng(2024);
  std::vector<std::unique_ptr<Item>> pool;
  std::vector<Item*> filed;
  std::multiset<int> peer;
  RCLIndex index(ByKey, false);
  for (int step = 0; step < 30000; ++step) {
    if (filed.empty() || rng() % 5 < 3) {
      pool.push_back(std::make_unique<Item>(Item{static_cast<int>(rng() % 500)}));
      ASSERT_TRUE(index.Add(pool.back().get()));
      filed.push_back(pool.back().get());
      peer.insert(pool.back()->key);
      continue;
    }
    const size_t at = rng() % filed.size();
    Item* gone = filed[at];
    filed[at] = filed.back();
    filed.pop_back();
    RCLTreez* node = index.FindExactRow(gone);
    ASSERT_NE(node, nullptr);
    // Odd steps remove through the index and even steps through Delete, which works on a subtree
    // and returns its new root. That result must be stored back in root, and the detached node is
    // then the caller's to free.
    if (step % 2) {
      ASSERT_TRUE(index.RemoveNode(node));
    } else {
      index.status = 0;
      index.root = index.Delete(index.root, node);
      ASSERT_EQ(index.status, 0);
      node->left = node->right = nullptr;  // the subtrees live on elsewhere
      delete node;
    }
    peer.erase(peer.find(gone->key));
    // Inserting steps have already left by continue, so this check runs only when such a step was
    // a removal; the final ExpectHolds covers the end state in either case.
    if (step % 5000 == 0) {
      int count = 0;
      CheckIndex(index, false, &count);
      ASSERT_FALSE(testing::Test::HasFailure()) << "step " << step;
      ASSERT_EQ(count, static_cast<int>(peer.size()));
    }
  }
  ExpectHolds(index, false, peer);
  // A node of another index is refused, and both indexes stay whole.
  RCLIndex other(ByKey, false);
  Item stranger{7};
  other.Add(&stranger);
  EXPECT_FALSE(index.RemoveNode(other.root));
  EXPECT_FALSE(index.RemoveNode(nullptr));
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(index.Count(), static_cast<int>(peer.size()));
}

// Removal of many nodes at once, by shares either side of the point where
// the one pass takes over from removal one by one, down to every node:
// the rest stay whole, balanced and in order, and the index grows on.
TEST(RCLIndex, RemoveNodesKeepsTheRestWholeAtEveryShare) {
  std::mt19937 rng(77);
  std::vector<std::unique_ptr<Item>> pool;
  std::vector<Item*> filed;
  std::multiset<int> peer;
  RCLIndex index(ByKey, false);
  // Each round first refills to 3000 items, so share 1 removes 30 nodes, 3 removes 90 and 50
  // removes 1500. Share 0 passes an empty list, and 20 after 100 shows that an emptied index can
  // be filled again.
  for (const int share : {0, 1, 3, 50, 90, 100, 20}) {
    while (filed.size() < 3000) {
      pool.push_back(std::make_unique<Item>(Item{static_cast<int>(rng() % 700)}));
      ASSERT_TRUE(index.Add(pool.back().get()));
      filed.push_back(pool.back().get());
      peer.insert(pool.back()->key);
    }
    std::shuffle(filed.begin(), filed.end(), rng);
    const size_t count = filed.size() * static_cast<size_t>(share) / 100;
    std::vector<RCLTreez*> nodes;
    for (size_t i = 0; i < count; ++i) {
      // All the nodes are looked up before any is removed, so the pointers handed to RemoveNodes
      // still belong to the intact tree.
      nodes.push_back(index.FindExactRow(filed.back()));
      ASSERT_NE(nodes.back(), nullptr);
      peer.erase(peer.find(filed.back()->key));
      filed.pop_back();
    }
    index.RemoveNodes(nodes.data(), static_cast<int>(nodes.size()));
    ExpectHolds(index, false, peer);
    ASSERT_FALSE(testing::Test::HasFailure()) << "share " << share;
    // ExpectHolds compares keys only; this exact search also proves that the right record survived
    // among equal keys.
    for (Item* item : filed) ASSERT_NE(index.FindExactRow(item), nullptr) << "share " << share;
  }
}

// Sorted runs filed each after the one before, over keys already there:
// each key is found or filed once, and the tree is as FindOrAdd leaves it.
TEST(RCLIndex, FindOrAddAfterFilesSortedRunsInPlace) {
  std::mt19937 rng(31);
  std::vector<std::unique_ptr<Item>> pool;
  std::set<int> peer;
  RCLIndex index(ByKey, true);
  // Returns a maker for one key. The key is captured by value because the parameter is gone by the
  // time the maker runs, while the pool is shared by reference and takes ownership of the new
  // item.
  auto make = [&](int key) {
    return [&pool, key]() -> void* {
      pool.push_back(std::make_unique<Item>(Item{key}));
      return pool.back().get();
    };
  };
  for (int i = 0; i < 300; ++i) {
    const int key = static_cast<int>(rng() % 3000);
    if (peer.insert(key).second) index.Add(make(key)());
  }
  for (int run = 0; run < 40; ++run) {
    std::vector<int> keys(static_cast<size_t>(rng() % 200));
    for (int& k : keys) k = static_cast<int>(rng() % 3000);
    std::sort(keys.begin(), keys.end());
    RCLTreez* finger = run % 4 ? nullptr : index.NodeAt(0);
    // The starting node must not lie above the first key sought, so such a finger is dropped and
    // the run starts from null. Within the sorted run each returned node is at or before the next
    // key, and a repeated key finds the finger itself.
    if (finger && !keys.empty() && KeyOf(finger) > keys[0]) finger = nullptr;
    for (int key : keys) {
      const size_t before = pool.size();
      finger = index.FindOrAddAfter(
          finger, [key](const RCLTreez* n) { return CompareKeyedItems(&key, n->item); }, make(key));
      ASSERT_EQ(KeyOf(finger), key);
      EXPECT_EQ(pool.size() - before, peer.insert(key).second ? 1u : 0u) << key;
    }
  }
  ExpectHolds(index, true, peer);
}

TEST(RCLIndex, UniqueIndexStaysBalancedThroughSortedInserts) {
  RCLIndex index(ByKey, true);
  std::vector<Item> items(4096);
  for (int i = 0; i < 4096; ++i) {
    items[static_cast<size_t>(i)].key = i;
    index.Add(&items[static_cast<size_t>(i)]);
  }
  int count = 0;
  // A binary tree of height 12 holds at most 4095 nodes, so 4096 need height 13. Ascending keys
  // would form a single chain without rebalancing.
  EXPECT_EQ(CheckIndex(index, true, &count), 13);  // the least height for 4096 nodes
  EXPECT_EQ(count, 4096);
  // Taking out the even keys leaves the 2048 odd ones, so the first node must now hold 1.
  for (int i = 0; i < 4096; i += 2) index.Remove(&items[static_cast<size_t>(i)]);
  CheckIndex(index, true, &count);
  EXPECT_EQ(count, 2048);
  EXPECT_EQ(KeyOf(index.NodeAt(0)), 1);
}

TEST(RCLTreez, FreeStorageVisitsNodeThenLeftThenRight) {
  RCLIndex index(ByKey, true);
  // Filing 2 first makes it the root with 1 and 3 as its children and no rotation, so node, left,
  // right reads 2, 1, 3.
  Item items[] = {{2}, {1}, {3}};
  for (Item& it : items) index.Add(&it);
  std::vector<int> seen;
  index.root->FreeStorage([](void* item, void* out) {
    static_cast<std::vector<int>*>(out)->push_back(static_cast<Item*>(item)->key);
  }, &seen);
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 3}));
}

}  // namespace
