// The helper's free-block list and the queue of replies waiting for blocks.
#include "rawhost/advshm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rawhost/tests/netfixture.h"

namespace {

std::vector<int32_t> Items(const Tab<int32_t>& t) { return std::vector<int32_t>(t.begin(), t.end()); }

Tab<int32_t> TabOf(std::initializer_list<int32_t> v) {
  Tab<int32_t> t;
  for (int32_t k : v) t.Add(k);
  return t;
}

// Waits (bounded) until `n` requests wait in the area.
bool WaitersAre(AdvShm& area, int n) {
  for (int i = 0; i < 2000; ++i) {
    if (area.WaitingCount() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(AdvShm, TakesFromTheEndAndReturnsToIt) {
  AdvShm area(4096, 8);
  area.InitFreeList();
  Tab<int32_t> a, b, c;
  ASSERT_TRUE(area.Alloc(3, &a, true));
  EXPECT_EQ(Items(a), (std::vector<int32_t>{5, 6, 7}));
  ASSERT_TRUE(area.Alloc(2, &b, true));
  EXPECT_EQ(Items(b), (std::vector<int32_t>{3, 4}));
  Tab<int32_t> back = TabOf({6, 5});
  ASSERT_TRUE(area.Release(&back));
  EXPECT_EQ(back.Count(), 0);
  ASSERT_TRUE(area.Alloc(2, &c, true));
  EXPECT_EQ(Items(c), (std::vector<int32_t>{6, 5}));
  // Nothing asked for: the output stays as it was.
  ASSERT_TRUE(area.Alloc(0, &c, true));
  EXPECT_EQ(c.Count(), 2);
}

TEST(AdvShm, ReturnsTheClientCannotMakeAreRefusedWhole) {
  struct Case {
    const char* what;
    std::initializer_list<int32_t> indices;
  } cases[] = {
      {"past the end", {7, 8}},
      {"negative", {7, -1}},
      {"already free", {7, 2}},
      {"twice in one return", {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvShm area(4096, 8);
    area.InitFreeList();
    Tab<int32_t> out;
    ASSERT_TRUE(area.Alloc(1, &out, true));  // block 7 is out
    Tab<int32_t> back = TabOf(c.indices);
    EXPECT_FALSE(area.Release(&back));
    EXPECT_EQ(area.FreeCount(), 7);
    // The good index of the refused return is still the client's.
    Tab<int32_t> again = TabOf({7});
    EXPECT_TRUE(area.Release(&again));
    EXPECT_EQ(area.FreeCount(), 8);
  }
}

// Requests are served strictly in arrival order.
TEST(AdvShm, WaitersAreServedInOrder) {
  AdvShm area(4096, 4);
  area.InitFreeList();
  Tab<int32_t> all;
  ASSERT_TRUE(area.Alloc(4, &all, true));
  Tab<int32_t> gotA, gotB;
  std::atomic<int> served{0};
  std::thread a([&] {
    area.Alloc(3, &gotA, true);
    served |= 1;
  });
  ASSERT_TRUE(WaitersAre(area, 1));
  std::thread b([&] {
    area.Alloc(1, &gotB, true);
    served |= 2;
  });
  ASSERT_TRUE(WaitersAre(area, 2));
  Tab<int32_t> two = TabOf({0, 1});
  ASSERT_TRUE(area.Release(&two));
  EXPECT_EQ(area.WaitingCount(), 2);  // A needs 3; B, though it would fit, waits behind
  Tab<int32_t> one = TabOf({2});
  ASSERT_TRUE(area.Release(&one));
  a.join();
  EXPECT_EQ(Items(gotA), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(served, 1);
  EXPECT_EQ(area.WaitingCount(), 1);
  Tab<int32_t> last = TabOf({3});
  ASSERT_TRUE(area.Release(&last));
  b.join();
  EXPECT_EQ(Items(gotB), (std::vector<int32_t>{3}));
}

TEST(AdvShm, NoWaitOnTheLoopAndNoneAfterTheEnd) {
  AdvShm area(4096, 2);
  area.InitFreeList();
  Tab<int32_t> all, more;
  ASSERT_TRUE(area.Alloc(2, &all, true));
  EXPECT_FALSE(area.Alloc(1, &more, false));
  EXPECT_EQ(more.Count(), 0);
  // The session's end wakes a waiter without blocks, and later ones do not wait.
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = area.Alloc(1, &more, true); });
  ASSERT_TRUE(WaitersAre(area, 1));
  area.Abandon();
  waiter.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(area.Alloc(1, &more, true));
  // More blocks than the area has can never come: not waited for.
  AdvShm small(4096, 2);
  small.InitFreeList();
  EXPECT_FALSE(small.Alloc(3, &more, true));
}

TEST(AdvShm, DestroyWithoutWaitersShowsNoDialog) {
  rawtest::BoxAnswer ok(1);
  rawtest::Area shared(4096, 2);
  AdvShm area(4096, 2);
  ASSERT_TRUE(area.Open(shared.name.c_str()));
  area.InitFreeList();
  area.Block(1)[4095] = 9;
  EXPECT_EQ(shared.base[2 * 4096 - 1], 9);
  area.Destroy();
  EXPECT_EQ(rawtest::BoxAnswer::Count, 0);
}

}  // namespace
