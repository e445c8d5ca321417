#include "ml/nerova/bandteam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

// Every band runs once, on the caller and the helpers, run after run; the
// team ends with the runs done.
TEST(BandTeam, EachBandRunsOnceOverSeveralRuns) {
  for (int helpers : {0, 3}) {
    ML::Util::BandTeam team(helpers);
    std::set<std::thread::id> threads;
    std::mutex lock;
    for (int bands : {1, 4, 9, 2}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(bands));
      team.run(bands, [&](int b) {
        ++runs[static_cast<size_t>(b)];
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
      });
      for (int b = 0; b < bands; ++b) EXPECT_EQ(runs[static_cast<size_t>(b)], 1) << bands << " bands, band " << b;
    }
    EXPECT_LE(threads.size(), static_cast<size_t>(helpers + 1));
    EXPECT_TRUE(threads.count(std::this_thread::get_id())) << "the caller takes bands too";
  }
}

// The lowest failing band decides, whichever failed first, and the team
// serves the next run.
TEST(BandTeam, TheLowestFailingBandIsThrown) {
  ML::Util::BandTeam team(3);
  std::atomic<bool> fiveFailed{false};
  const std::string why = errorOf([&] {
    team.run(8, [&](int b) {
      if (b == 5) {
        fiveFailed = true;
        throw std::runtime_error("band five");
      }
      if (b == 2) {
        // Bands go out in order, so band 5 is under way on another thread
        // or left for this one: wait only in the first case.
        for (int i = 0; i < 1000 && !fiveFailed; ++i) std::this_thread::yield();
        throw std::runtime_error("band two");
      }
    });
  });
  EXPECT_NE(why.find("band two"), std::string::npos) << why;
  std::atomic<int> ran{0};
  team.run(4, [&](int) { ++ran; });
  EXPECT_EQ(ran, 4);
}

// The first job runs once, on the caller, with no bands, one or several;
// when it and a band both fail, the first job's failure is thrown.
TEST(BandTeam, TheFirstJobRunsOnceAndItsFailureComesFirst) {
  for (int helpers : {0, 2})
    for (int bands : {0, 1, 5})
      for (bool bandFails : {false, true}) {
        ML::Util::BandTeam team(helpers);
        std::atomic<int> ranFirst{0}, ranBands{0};
        const std::thread::id caller = std::this_thread::get_id();
        const std::function<void()> first = [&] {
          ++ranFirst;
          EXPECT_EQ(std::this_thread::get_id(), caller);
          throw std::runtime_error("the first job");
        };
        const std::string why = errorOf([&] {
          team.run(
              bands,
              [&](int) {
                ++ranBands;
                if (bandFails) throw std::runtime_error("a band");
              },
              &first);
        });
        EXPECT_EQ(ranFirst, 1) << helpers << " helpers, " << bands << " bands";
        EXPECT_EQ(ranBands, bands);
        EXPECT_NE(why.find("the first job"), std::string::npos) << why;
      }
}

// A caller that finds the team serving another is told so and nothing of
// its job runs; once the team is free it is served as by run.
TEST(BandTeam, TryRunRefusesWhileAnotherCallerIsServed) {
  ML::Util::BandTeam team(2);
  std::atomic<bool> inside{false}, release{false};
  std::thread busy([&] {
    team.run(3, [&](int b) {
      if (b != 0) return;
      inside = true;
      while (!release) std::this_thread::yield();
    });
  });
  std::atomic<int> ran{0};
  // A tryRun that waited for the busy team would never return.
  Within(20, [&] {
    while (!inside) std::this_thread::yield();
    EXPECT_FALSE(team.tryRun(4, [&](int) { ++ran; }));
    release = true;
    busy.join();
  }, "a refused tryRun");
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(team.tryRun(4, [&](int) { ++ran; }));
  EXPECT_EQ(ran, 4);
}

// A child forked after the helpers started has none of them: its caller
// takes every band instead of waiting for threads that are not there, and
// leaves without joining them (an alarm ends a child that would hang).
TEST(BandTeam, AForkedChildRunsEveryBandItself) {
  ML::Util::BandTeam team(3);
  team.run(4, [](int) {});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    int ran = 0;
    team.run(6, [&](int) { ++ran; });
    const bool tried = team.tryRun(2, [&](int) { ++ran; });
    team.~BandTeam();
    _exit(ran == 8 && tried ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or died, status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
