/*
 * Checks the growable array Tab: the exact capacities it grows through, the survival of elements
 * when storage moves, and the state that insertion, removal, clearing and copying leave. The index
 * check runs in a child process, because a bad index kills the program.
 */
#include "core/base/tab.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// steps counts changes of capacity and not adds, so the loop runs until that many growths were
// seen.
std::vector<int> CapacitiesAfterGrowth(bool slowRule, int steps) {
  Tab<int> t;
  std::vector<int> seen;
  while (static_cast<int>(seen.size()) < steps) {
    int before = t.Capacity();
    if (slowRule)
      t.AddSlow(t.Count());
    else
      t.Add(t.Count());
    if (t.Capacity() != before) seen.push_back(t.Capacity());
  }
  return seen;
}

TEST(TabTest, NormalGrowthSequence) {
  EXPECT_EQ(CapacitiesAfterGrowth(false, 5), (std::vector<int>{4, 9, 16, 26, 39}));
}

TEST(TabTest, SecondGrowthSequence) {
  // These numbers fit growth by the larger of 64 and three eighths: 128 + 64 = 192, then 192 + 72
  // = 264 and 264 + 99 = 363.
  EXPECT_EQ(CapacitiesAfterGrowth(true, 5), (std::vector<int>{64, 128, 192, 264, 363}));
}

TEST(TabTest, AppendKeepsValuesAcrossGrowth) {
  Tab<int> t;
  for (int i = 0; i < 1000; ++i) t.Append(i * 3);
  ASSERT_EQ(t.Count(), 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t[i], i * 3);
}

TEST(TabTest, AddingOwnElementWhileGrowing) {
  Tab<long long> t;
  for (int i = 0; i < 4; ++i) t.Add(100 + i);
  ASSERT_EQ(t.Count(), t.Capacity());
  t.Add(t[0]);  // the storage moves during this add
  EXPECT_EQ(t[4], 100);
  // The source lies in the range being shifted: the elements are 100, 101, 102, 103, 100, and slot
  // 3 would hold 102 if it were read after the shift.
  t.InsertAt(0, t[3]);
  EXPECT_EQ(t[0], 103);
  EXPECT_EQ(t[1], 100);
}

TEST(TabTest, ReserveSetCountClearAndCopy) {
  Tab<int> t;
  t.Reserve(10);
  EXPECT_EQ(t.Capacity(), 10);
  t.Reserve(5);  // never shrinks
  EXPECT_EQ(t.Capacity(), 10);
  t.SetCount(3);
  EXPECT_EQ(t.Count(), 3);
  for (int i = 0; i < 3; ++i) t[i] = i + 1;
  Tab<int> copy(t);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[2], 3);
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Capacity(), 10);  // kept for reuse
  // Assigning an empty Tab has to drop the three elements the copy held.
  copy = t;
  EXPECT_EQ(copy.Count(), 0);
}

TEST(TabTest, RemoveAndInsert) {
  Tab<int> t;
  for (int i = 0; i < 5; ++i) t.Add(i);
  t.RemoveAt(1);
  // Index 4 equals the count after the removal, so this insert appends: 0, 2, 3, 4 becomes 0, 2,
  // 3, 4, 9.
  t.InsertAt(4, 9);
  t.InsertAt(0, 7);
  std::vector<int> got(t.begin(), t.end());
  EXPECT_EQ(got, (std::vector<int>{7, 0, 2, 3, 4, 9}));
}

using TabDeathTest = ::testing::Test;

TEST(TabDeathTest, IndexOutsideTheCountFails) {
  struct Case {
    // As an unsigned number -1 is far above the count, so the single comparison in the message
    // covers negative indexes too.
    int count, idx;
  } cases[] = {{0, 0}, {3, 3}, {3, -1}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          Tab<int> t;
          t.SetCount(c.count);
          volatile int v = t[c.idx];
          (void)v;
        },
        ::testing::KilledBySignal(SIGILL), "idx < \\(unsigned int\\)cnt")
        << c.count << " " << c.idx;
  }
}

}  // namespace
