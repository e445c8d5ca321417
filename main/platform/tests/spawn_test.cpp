#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include "testing/scratch.h"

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
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_FALSE(SpawnDetached(c.argv, &error)) << (c.argv.empty() ? "(none)" : c.argv[0]);
    EXPECT_EQ(error, c.error) << (c.argv.empty() ? "(none)" : c.argv[0]);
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

}  // namespace
