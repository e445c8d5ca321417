/*
 * Checks that a pool queue serves waiters first come, first served, lends out no more items than
 * it has, and gets an item back from a moved handle. The tests rely on a handle returning its item
 * when it goes out of scope.
 */
#include "ml/nerova/poolqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ML::Util::ThreadsafePoolQueue;

// Waits (at most 10 s) until the queue has n waiters.
bool AwaitWaiters(ThreadsafePoolQueue& q, size_t n) {
  for (int i = 0; i < 2000; ++i) {
    if (q.waitingForTests() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(PoolQueue, ServesStrictlyInArrivalOrder) {
  ThreadsafePoolQueue q(1);
  // Takes the only item, so that each thread below has to queue.
  auto held = q.wait();
  std::mutex lock;
  std::vector<int> served;
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto h = q.wait();
      std::lock_guard<std::mutex> hold(lock);
      // Still holding h, so the next waiter cannot push before this one.
      served.push_back(i);
    });
    ASSERT_TRUE(AwaitWaiters(q, static_cast<size_t>(i + 1)));  // arrived in this order
  }
  q.release(held);
  for (auto& t : threads) t.join();
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(PoolQueue, BoundsTheWorkersToTheItems) {
  ThreadsafePoolQueue q(2);
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto h = q.wait();
      const int now = ++inside;
      // A failed exchange reloads seen; the loop ends once most is at least now.
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Counted out before h gives the item back, or the next worker could push the count to 3.
      --inside;
    });
  for (auto& t : threads) t.join();
  EXPECT_LE(most, 2);
  // Both items are free again: two handles at once without waiting.
  auto a = q.wait(), b = q.wait();
  EXPECT_NE(a.number(), b.number());
}

TEST(PoolQueue, AMovedHandleGivesItsItemBackOnce) {
  ThreadsafePoolQueue q(1);
  {
    auto a = q.wait();
    ThreadsafePoolQueue::Handle b = std::move(a);
    a.release();  // nothing: it was moved
  }
  // Would block forever had b not returned the item.
  auto c = q.wait();
  EXPECT_EQ(c.number(), 0);
}

}  // namespace
