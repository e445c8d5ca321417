#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include "testing/scratch.h"
#include "testing/threadless.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

template <typename Done>
bool WaitFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// With no thread to reap it (an address-space limit) no program is
// started, and the start answers why; before, the reaper's start ended the
// program after the child was already running.
TEST(SpawnDetached, NoProgramStartsWithoutAThreadToReapIt) {
  for (bool endsWithUs : {false, true}) {
    EXPECT_EQ(RunWithoutThreads([endsWithUs] {
                int error = 0;
                std::shared_ptr<SpawnedProgram> program;
                const bool started = SpawnDetached({"/bin/true"}, &error, &program, endsWithUs);
                // No child of this process was made.
                const bool noChild = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
                return !started && error == EAGAIN && !program && noChild;
              }),
              "refused and said")
        << (endsWithUs ? "ending with us" : "detached");
  }
}

TEST(SpawnDetached, WhatCannotRunIsRefusedWithItsReason) {
  std::string plain = ScratchPath("spawnplainXXXXXX");  // a file without execute bits
  const int fd = mkstemp(plain.data());
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::vector<std::string> argv;
    int error;
  } cases[] = {
      {{}, ENOENT},
      {{""}, ENOENT},
      {{"/nonexistent/program"}, ENOENT},
      {{plain}, EACCES},
  };
  for (bool endsWithUs : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(endsWithUs ? "ending with us" : "detached");
      int error = 0;
      EXPECT_FALSE(SpawnDetached(c.argv, &error, nullptr, endsWithUs))
          << (c.argv.empty() ? "(none)" : c.argv[0]);
      EXPECT_EQ(error, c.error) << (c.argv.empty() ? "(none)" : c.argv[0]);
    }
  }
  std::remove(plain.c_str());
}

// The child gets its words one each, unsplit and unexpanded, and is reaped:
// once it has ended no zombie of it stays.
TEST(SpawnDetached, ArgumentsArriveWholeAndTheChildIsReaped) {
  const std::string folder = MakeScratchDir("spawntest");
  const std::string out = folder + "/out";
  int error = -1;
  std::shared_ptr<SpawnedProgram> started;
  ASSERT_TRUE(SpawnDetached({"sh", "-c", "echo $$ > \"$1.tmp\"; printf '%s\\n' \"$2\" >> \"$1.tmp\"; mv \"$1.tmp\" \"$1\"",
                             "sh", out, "two words; $HOME"},
                            &error, &started));
  EXPECT_EQ(error, 0);
  ASSERT_NE(started, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Exists(out); }));
  std::ifstream in(out);
  int pid = 0;
  std::string line;
  in >> pid;
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, "two words; $HOME");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return !Exists("/proc/" + std::to_string(pid)); })) << "a zombie stays";
  EXPECT_TRUE(WaitFor([&] { return !started->running.load(); })) << "its record says it ended";
  std::remove(out.c_str());
  rmdir(folder.c_str());
}

// A program started to end with its starter gets SIGTERM when the starter
// ends, however it ends; one started plainly beside it outlives it. The
// starter is a child of the test, which takes in its orphans to see how
// they end.
TEST(SpawnDetached, AProgramEndingWithUsEndsWhenItsStarterDoes) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    close(pipeFds[0]);
    pid_t pids[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (!SpawnDetached({"sleep", "60"}, nullptr, nullptr, /*endsWithUs=*/i == 0)) break;
      // The newest child of this process.
      std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
      for (pid_t p = 0; children >> p;) pids[i] = p;
    }
    (void)!write(pipeFds[1], pids, sizeof pids);
    _exit(0);  // as a crash would: no quit, no clean-up
  }
  close(pipeFds[1]);
  pid_t tied = 0, plain = 0;
  pid_t pids[2] = {0, 0};
  ASSERT_EQ(read(pipeFds[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
  close(pipeFds[0]);
  tied = pids[0];
  plain = pids[1];
  ASSERT_GT(tied, 0);
  ASSERT_GT(plain, 0);
  ASSERT_NE(tied, plain);
  ASSERT_EQ(waitpid(starter, nullptr, 0), starter);
  int status = 0;
  pid_t ended = 0;
  WaitFor([&] { return (ended = waitpid(tied, &status, WNOHANG)) != 0; });
  EXPECT_EQ(ended, tied) << "the helper outlived its starter";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(waitpid(plain, nullptr, WNOHANG), 0) << "the plain helper was ended with its starter";
  for (pid_t p : {ended == tied ? 0 : tied, plain}) {
    if (p <= 0) continue;
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
