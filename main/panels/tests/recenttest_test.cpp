// The recent-file presence tests: which paths count as present (a FIFO
// must neither count nor block a tester), and every name tested once by
// the four threads.
#include "panels/recenttest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/testutil.h"
#include "testing/threadless.h"

namespace {

// Waits until only the caller's reference is left: the threads are done.
bool WaitForTesters(RecentFileTesters* t) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard<std::recursive_mutex> hold(t->lock);
      if (t->references == 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// With no tester to be had (an address-space limit) every name stays
// present, as when its test has not answered, and the refused testers give
// back their references: only the caller's is left. Before, the first
// tester's start ended the program.
TEST(RecentFileTesters, WithNoThreadEveryNameStaysPresent) {
  const std::string gone = TestFolder() + "/gone.qmf";
  EXPECT_EQ(RunWithoutThreads([&] {
              RecentFileTesters* t = StartRecentFileTesters({gone, gone});
              const bool present = RecentFilePresent(t, 0) == 1 && RecentFilePresent(t, 1) == 1;
              int references;
              {
                std::lock_guard<std::recursive_mutex> hold(t->lock);
                references = t->references;
              }
              ReleaseRecentFileTesters(t);
              return present && references == 1;
            }),
            "refused and said");
}

TEST(RecentFileTesters, OnlyARegularFileWithContentIsPresent) {
  const std::string dir = TestFolder();
  struct Case {
    std::string name;
    int present;
  } cases[] = {{"scene.qmf", 1}, {"empty.qmf", 0}, {"gone.qmf", 0}, {"pipe.qmf", 0}, {"folder.qmf", 0}};
  WriteTextFile(dir + "/scene.qmf", "scene");
  WriteTextFile(dir + "/empty.qmf", "");
  ASSERT_EQ(mkfifo((dir + "/pipe.qmf").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder.qmf").c_str(), 0700), 0);
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(dir + "/" + c.name);
  RecentFileTesters* t = StartRecentFileTesters(names);
  ASSERT_TRUE(WaitForTesters(t)) << "a tester hung";
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(RecentFilePresent(t, static_cast<int>(i)), cases[i].present) << cases[i].name;
  EXPECT_EQ(t->next, static_cast<int>(names.size()) + kRecentFileTesterThreads) << "each name taken once";
  ReleaseRecentFileTesters(t);
}

TEST(RecentFileTesters, ManyNamesAreAllTestedAndAnEmptyListEnds) {
  const std::string dir = TestFolder();
  WriteTextFile(dir + "/a.qmf", "a");
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back(dir + (i % 3 ? "/a.qmf" : "/missing.qmf"));
  RecentFileTesters* t = StartRecentFileTesters(names);
  ASSERT_TRUE(WaitForTesters(t));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(RecentFilePresent(t, i), i % 3 ? 1 : 0) << i;
  ReleaseRecentFileTesters(t);
  RecentFileTesters* none = StartRecentFileTesters({});
  ASSERT_TRUE(WaitForTesters(none));
  EXPECT_EQ(RecentFilePresent(none, 0), 0);
  ReleaseRecentFileTesters(none);
}

}  // namespace
