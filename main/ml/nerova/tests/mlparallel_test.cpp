/*
 * Runs small bodies through runParallelAndForwardExceptions and checks what reaches the caller.
 * Each index gets its own thread, the caller waits for the threads, and then one failure is thrown
 * again on the caller's side. The tests fix which failure that is, which exception types survive,
 * and what happens when a thread cannot be started. The last test checks the function that turns a
 * caught exception into text.
 */
#include "ml/nerova/mlparallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "ml/mlbase.h"
#include "ml/nerova/tests/mltest.h"

namespace {

TEST(MlParallel, LowestFailingIndexWins) {
  // Worker 3 fails first in time; worker 1's error still decides.
  std::atomic<bool> threeFailed{false};
  // The flag makes the order certain: worker 1 spins until worker 3 is about to throw. Choosing
  // the first error in time would therefore tend to pick the wrong one.
  const std::string why = errorOf([&] {
    ML::Util::runParallelAndForwardExceptions(4, [&](int i) {
      if (i == 3) {
        threeFailed = true;
        throw std::runtime_error("worker three");
      }
      if (i == 1) {
        while (!threeFailed) std::this_thread::yield();
        throw std::runtime_error("worker one");
      }
    });
  });
  EXPECT_NE(why.find("worker one"), std::string::npos) << why;
  EXPECT_EQ(why.find("worker three"), std::string::npos) << why;
  // The worker's place and the forwarding place both lead the text.
  const size_t first = why.find("mlparallel.cpp:");
  ASSERT_NE(first, std::string::npos) << why;
  EXPECT_NE(why.find("mlparallel.cpp:", first + 1), std::string::npos) << why;
}

TEST(MlParallel, EveryIndexRunsOnItsOwnThread) {
  std::mutex lock;
  std::set<int> seen;
  std::set<std::thread::id> threads;
  ML::Util::runParallelAndForwardExceptions(6, [&](int i) {
    // The sets are shared by all six workers, and std::set does not allow unguarded inserts from
    // several threads.
    std::lock_guard<std::mutex> hold(lock);
    seen.insert(i);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5}));
  // An id can be reused once its thread has been joined, so six different ids mean that no thread
  // took two indexes.
  EXPECT_EQ(threads.size(), 6u);
  // With a count of zero the body must not run at all; it would throw if it did.
  EXPECT_NO_THROW(ML::Util::runParallelAndForwardExceptions(0, [](int) { throw 1; }));
}

TEST(MlParallel, CancellationAndOddThrowsAreForwarded) {
  // Cancellation must keep its own type, so that callers can tell it from a failure.
  EXPECT_THROW(ML::Util::runParallelAndForwardExceptions(
                   3, [](int i) { if (i == 2) throw ML::CancellationException(); }),
               ML::CancellationException);
  const std::string why = errorOf([] {
    ML::Util::runParallelAndForwardExceptions(2, [](int i) { if (i == 0) throw 42; });
  });
  EXPECT_NE(why.find("Unknown error"), std::string::npos) << why;
}

std::atomic<int> startsLeft{0};
std::thread failingStarter(std::function<void()> body) {
  // The test is on the value before the decrement: with 2 to start, the calls see 2, 1 and 0, so
  // the third one throws.
  if (startsLeft-- <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::move(body));
}

TEST(MlParallel, AWorkerThatCannotStartEndsTheCallAfterTheStartedOnes) {
  startsLeft = 2;
  ML::Util::setThreadStarterForTests(failingStarter);
  std::atomic<int> finished{0};
  std::string why;
  try {
    ML::Util::runParallelAndForwardExceptions(5, [&](int) {
      // The delay makes it likely that a call returning without a join would be caught with
      // finished below 2.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
  } catch (const std::system_error& e) {
    why = e.what();
    EXPECT_EQ(finished, 2) << "the started workers were joined first";
  }
  // The starter is global, so it must be put back before other tests run.
  ML::Util::setThreadStarterForTests(nullptr);
  EXPECT_NE(why.find("thread constructor failed"), std::string::npos) << why;
}

TEST(MlParallel, CurrentErrorMessageOfEachKind) {
  // Takes its argument by value, so a string literal arrives, and is thrown, as a const char
  // pointer. The message has to be asked for inside the handler, while the exception is still
  // current.
  const auto textOf = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return ML::Util::getCurrentErrorMessage();
    }
  };
  EXPECT_EQ(textOf(std::runtime_error("standard")), "standard");
  EXPECT_EQ(textOf(std::string("a string")), "a string");
  EXPECT_EQ(textOf("a pointer"), "a pointer");
  EXPECT_EQ(textOf(7), "Unknown error");
}

}  // namespace
