// The helper's command line, whom it connects to, and the helper program
// itself: how it ends without a client, and that it runs without a display.
#include "rawhost/rawmain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "rawhost/tests/helperproc.h"
#include "rawhost/tests/netfixture.h"
#include "testing/testutil.h"

namespace {

long Port(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseHelperPort(static_cast<int>(argv.size()), argv.data());
}

TEST(RawMain, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    long port;
  } cases[] = {
      {{"arrihost"}, 55500},
      {{"arrihost", "-l", "6000"}, 55500},
      {{"arrihost", "-l", "6000", "a1b2c3d4"}, 6000},
      {{"arrihost", "-l", "6000", "t", "-l", "6001", "t"}, 6001},
      {{"arrihost", "-l", "6000", "t", "-l", "6001"}, 6000},
      {{"arrihost", "-l", "x", "y"}, 0},
      {{"arrihost", "-l", "6000abc", "not hex"}, 6000},
      {{"arrihost", "-lx", "6000", "t"}, 55500},
      // Out of range stays out of range: never wrapped into a port.
      {{"arrihost", "-l", "70000", "t"}, 70000},
      {{"arrihost", "-l", "-1", "t"}, -1},
  };
  for (const Case& c : cases) {
    std::string all;
    for (const std::string& a : c.args) all += a + " ";
    EXPECT_EQ(Port(c.args), c.port) << all;
  }
  // 2^32 + 4464 would wrap to 4464 in 16 or 32 bits.
  EXPECT_GT(Port({"arrihost", "-l", "4294971760", "t"}), 65535);
}

using rawtest::Listen;
using rawtest::WaitHelper;

TEST(RawMain, ConnectsOnlyToAListenerOfItsOwnUser) {
  int port = 0;
  int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  // The client accepts at once; the helper knows its owner from then on.
  int accepted = -1;
  std::thread client([&] {
    pollfd f = {listener, POLLIN, 0};
    if (poll(&f, 1, 10000) == 1) accepted = accept(listener, nullptr, nullptr);
  });
  int s = ConnectToClient(port);
  client.join();
  EXPECT_GE(s, 0);
  if (s >= 0) close(s);
  if (accepted >= 0) close(accepted);
  close(listener);
  EXPECT_EQ(ConnectToClient(0), -1);
  EXPECT_EQ(ConnectToClient(70000), -1);
  EXPECT_EQ(ConnectToClient(port), -1);  // nobody listens now

  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (setuid(65534) != 0) _exit(2);
    int p = 0, l = Listen(&p);
    if (l < 0) _exit(3);
    if (write(ready[1], &p, sizeof p) != sizeof p) _exit(4);
    for (;;) {
      int c = accept(l, nullptr, nullptr);
      if (c >= 0) close(c);
    }
  }
  int other = 0;
  pollfd f = {ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&f, 1, 10000), 1);
  ASSERT_EQ(read(ready[0], &other, sizeof other), static_cast<ssize_t>(sizeof other));
  EXPECT_EQ(ConnectToClient(other), -1) << "served another user's listener";
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

// Starts the test helper with `args` (rawtest::StartHelper).
pid_t StartHelper(std::vector<std::string> args, const std::string& errPath = "") {
  return rawtest::StartHelper(QM_TEST_HOST, std::move(args), errPath);
}

// Runs the test helper; its exit status, or -1 when it did not end in time.
int RunHelper(std::vector<std::string> args) {
  pid_t pid = StartHelper(std::move(args));
  if (pid < 0) return -1;
  const int status = WaitHelper(pid);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RawMain, HelperWithoutAClientEndsAtOnceWithZero) {
  int port = 0;
  int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  close(listener);  // a port nobody listens on
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-l", "x", "y"}, {"-l", "70000", "t"}, {"-l", std::to_string(port), "t"}}) {
    EXPECT_EQ(RunHelper(args), 0) << args[1];
  }
}

TEST(RawMain, HelperLinksNoWindowSystem) { rawtest::ExpectNoWindowSystem(QM_TEST_HOST); }

// The test helper as a client that breaks the rules meets it: it shrinks its
// area after sharing it, then sends a command no client has. The frame is
// refused with a text and the unknown command ends the session with a
// message; the helper exits 0 instead of faulting or halting on a trap.
TEST(RawMain, AHostileClientEndsTheSessionNotTheHelper) {
  int port = 0;
  int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  const std::string errPath = TestFolder() + "/helper-stderr.txt";
  unsetenv("QM_ADVTEST_FAULT");
  pid_t pid = StartHelper({"-l", std::to_string(port), "0badc0de"}, errPath);
  ASSERT_GT(pid, 0);
  pollfd f = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&f, 1, rawtest::kWaitMs), 1);
  rawtest::Client c(accept(listener, nullptr, nullptr));
  close(listener);
  ASSERT_GE(c.client, 0);

  rawtest::Reply r;
  c.Request(ADVCMD_CONFIGURE, 0);
  c.Text("0,0,0");
  ASSERT_TRUE(c.ReadReply(ADVCMD_CONFIGURE, &r));
  rawtest::Area area(4096, 16);
  c.Request(ADVCMD_ATTACH, 0, 4096, 16);
  c.Text(area.name);
  ASSERT_TRUE(c.ReadReply(ADVCMD_ATTACH, &r));
  ASSERT_EQ(r.text, "");
  c.Request(ADVCMD_OPEN, 1);
  c.Text("clip:100:40:0:0:4");
  rawtest::Reply open;
  ASSERT_TRUE(c.ReadReply(ADVCMD_OPEN, &open));
  ASSERT_GT(open.h.clip, 0);

  ASSERT_EQ(truncate(("/dev/shm" + area.name).c_str(), 0), 0);
  c.Request(ADVCMD_GETFRAME, 2, open.h.clip, 0);
  c.Params();
  rawtest::Reply frame;
  ASSERT_TRUE(c.ReadReply(ADVCMD_GETFRAME, &frame));
  EXPECT_EQ(frame.text, "The shared memory area was made smaller after it was shared");
  EXPECT_EQ(frame.h.blockCount, 0);

  c.Request(20, 0);
  EXPECT_TRUE(c.Closed());
  const int status = WaitHelper(pid);
  close(c.client);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status))
      << "signal " << (status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream err(errPath);
  const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("Unknown command 20 from the client: the session ends."), std::string::npos)
      << said;
}

}  // namespace
