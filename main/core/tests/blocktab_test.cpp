#include "core/blocktab.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

namespace {

// Elements keep their addresses while the table grows past many blocks, and
// element i sits in block i >> 14.
TEST(BlockTabTest, ElementsNeverMoveAndBlocksSplitAt16384) {
  BlockTab<int> t;
  const int n = 5 * BlockTab<int>::kBlockSize + 7;
  std::vector<const int*> where;
  for (int i = 0; i < n; ++i) where.push_back(&t.Add(3 * i));
  ASSERT_EQ(t.Count(), n);
  EXPECT_EQ(t.BlockCount(), 6);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(&t[i], where[i]) << i;
    ASSERT_EQ(t[i], 3 * i) << i;
  }
  // 16383 and 16384 are the last of block 0 and the first of block 1: not
  // neighbours in memory.
  EXPECT_NE(&t[16383] + 1, &t[16384]);
  EXPECT_EQ(&t[16384] + 1, &t[16385]);
}

// Over-aligned elements keep their alignment in every block, the first
// element of each block included.
TEST(BlockTabTest, OverAlignedElementsStayAligned) {
  struct alignas(64) Line {
    double v[3];
  };
  BlockTab<Line> t;
  t.SetCount(3 * BlockTab<Line>::kBlockSize + 1);
  ASSERT_EQ(t.BlockCount(), 4);
  for (int i : {0, 1, 16383, 16384, 16385, 32768, 49152})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&t[i]) % 64, 0u) << i;
}

TEST(BlockTabTest, BlockPointerArrayGrowth) {
  // By 256 while 3 x capacity < 2056 (capacities 0, 256, 512), then by
  // three eighths of the capacity.
  struct Case {
    int blocks, capacity;
  } cases[] = {{1, 256}, {256, 256}, {257, 512}, {769, 1056}, {1057, 1452}};
  for (const Case& c : cases) {
    BlockTab<char> t;
    t.SetCount(c.blocks * BlockTab<char>::kBlockSize);
    EXPECT_EQ(t.BlockCount(), c.blocks);
    EXPECT_EQ(t.BlockCapacity(), c.capacity) << c.blocks;
  }
}

TEST(BlockTabTest, ShrinkKeepsBlocksAndFreeEmpties) {
  BlockTab<double> t;
  t.SetCount(20000);
  t[19999] = 2.5;
  t.SetCount(10);
  EXPECT_EQ(t.Count(), 10);
  EXPECT_EQ(t.BlockCount(), 2);
  t.SetCount(20000);
  EXPECT_EQ(t[19999], 2.5);  // the block was kept
  t.Free();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.BlockCount(), 0);
  t.Add(1.0);
  EXPECT_EQ(t[0], 1.0);
}

using BlockTabDeathTest = ::testing::Test;

TEST(BlockTabDeathTest, IndexOutsideTheCountFails) {
  struct Case {
    int count, idx;
  } cases[] = {{0, 0}, {3, 3}, {3, -1}, {16384, 16384}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          BlockTab<int> t;
          t.SetCount(c.count);
          volatile int v = t[c.idx];
          (void)v;
        },
        ::testing::KilledBySignal(SIGILL), "idx < \\(unsigned int\\)cnt")
        << c.count << " " << c.idx;
  }
}

}  // namespace
