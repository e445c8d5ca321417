/*
 * Drives a real WorkThread through its one entry for work, runInThread, and checks order,
 * failures, hand-over timing and shutdown. Thread ids recorded inside the jobs show where they
 * ran. Since runInThread returns after its job has ended, results written by a job can be read
 * without a lock by its caller.
 */
#include "ml/nerova_engine/workthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

#include "testing/testutil.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkThread, JobsRunInOrderOnOneThreadAndEachCallerWaitsForItsOwn) {
  Within(30, [] {
    ML::Util::WorkThread worker;
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> ran;
    std::promise<void> firstStarted, releaseFirst;
    std::atomic<bool> firstReturned{false}, secondReturned{false};
    std::thread a([&] {
      worker.runInThread([&] {
        firstStarted.set_value();
        // Waits before taking the mutex, so a second job wrongly running beside this one would not
        // be held up and would show.
        releaseFirst.get_future().wait();
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(1);
        ran.push_back(std::this_thread::get_id());
      });
      firstReturned = true;
    });
    // The first job is running before b exists; otherwise b could queue first and the order would
    // be {2, 1}.
    firstStarted.get_future().wait();
    std::thread b([&] {
      worker.runInThread([&] {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(2);
        ran.push_back(std::this_thread::get_id());
      });
      secondReturned = true;
    });
    // Gives b time to queue its job and a wrong overlap time to show.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(firstReturned);
    EXPECT_FALSE(secondReturned) << "the second job ran beside the first";
    releaseFirst.set_value();
    a.join();
    b.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], ran[1]);
    EXPECT_NE(ran[0], std::this_thread::get_id());
  }, "work thread order");
}

TEST(WorkThread, AThrowingJobReachesItsCallerAndTheThreadServesOn) {
  Within(30, [] {
    ML::Util::WorkThread worker;
    EXPECT_THROW(worker.runInThread([] { throw std::runtime_error("model refused"); }), std::runtime_error);
    // Calling an empty std::function throws on the work thread, and that too must come back to the
    // caller.
    EXPECT_THROW(worker.runInThread(std::function<void()>()), std::bad_function_call);
    // Not a std::exception: the job wrapper has to catch everything, not just that family.
    EXPECT_THROW(worker.runInThread([] { throw 3; }), int);
    int value = 0;
    worker.runInThread([&] { value = 7; });
    EXPECT_EQ(value, 7);
  }, "work thread failures");
}

// The thread waits awake for a while after a job, then sleeps: a job handed
// over in either state, or as that wait ends, runs.
TEST(WorkThread, TakesJobsHandedOverAwakeOrAsleep) {
  Within(30, [] {
    ML::Util::WorkThread worker;
    std::thread::id ran;
    // Measured against the 300 us of kAwake: the gaps lie below, at and beyond it, and the last 0
    // follows a long sleep. sleep_for may overshoot, so these are least gaps.
    for (const auto gap : {0us, 50us, 250us, 300us, 400us, 5000us, 0us}) {
      std::this_thread::sleep_for(gap);
      std::thread::id here;
      worker.runInThread([&] { here = std::this_thread::get_id(); });
      // A default id would mean that runInThread returned without running the job.
      EXPECT_NE(here, std::thread::id()) << "after a gap of " << gap.count() << " us";
      if (ran != std::thread::id()) {
        EXPECT_EQ(here, ran);
      }
      ran = here;
    }
    EXPECT_NE(ran, std::this_thread::get_id());
  }, "work thread hand-over");
}

TEST(WorkThread, IdleThreadEndsAtOnce) {
  Within(10, [] {
    // Each round constructs and at once destroys a worker, so the stop may come before the thread
    // first waits; the join in the destructor would hang if it were missed.
    for (int i = 0; i < 20; ++i) ML::Util::WorkThread idle;
  }, "idle work threads");
}

}  // namespace
