// The listener under a sandbox that refuses system calls: each listener
// runs in a forked child under a real seccomp filter (and, for a socket
// table that cannot be read at all, without /proc), this process its
// client. Every wait has a time-out; a listener that spins fails its
// client's wait.
#include <gtest/gtest.h>
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "script/listener.h"
#include "script/tests/listenerclient.h"
#include "testing/refusedcalls.h"
#include "testing/testutil.h"

namespace {

constexpr char kPin[] = "Refused_Pin1";

const RefusedCall kNoNetlink{SYS_socket, EAFNOSUPPORT, AF_NETLINK};
const RefusedCall kNoGetrandom{SYS_getrandom, ENOSYS};

int gStatusPipe = -1;
void StatusToPipe(const char* text) {
  const std::string line = std::string(text) + "\n";
  (void)!write(gStatusPipe, line.data(), line.size());
}

// A listener of kPin in a forked child under the filter: its error log at
// `log`, its status line's texts in StatusLines(). Ended with the object.
class RefusedListener {
 public:
  RefusedListener(const std::vector<RefusedCall>& calls, const std::string& log, bool withoutProc = false) {
    int portPipe[2], stopPipe[2], statusPipe[2];
    if (pipe(portPipe) != 0 || pipe(stopPipe) != 0 || pipe(statusPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(portPipe[0]);
      close(stopPipe[1]);
      close(statusPipe[0]);
      static ErrorLog errorLog;
      ErrorLog::InitAt(&errorLog, log.c_str(), false);
      TheErrorLog = &errorLog;
      gStatusPipe = statusPipe[1];
      ErrorLog::SetStatusLine(StatusLineHook{StatusToPipe});
      int port = 0;
      if (withoutProc && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                          mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
        port = -2;
      if (port == 0 && !RefuseCalls(calls)) port = -1;
      if (port == 0 && OpenListenerSocket(0, kPin, nullptr)) port = ListenerPort();
      (void)!write(portPipe[1], &port, sizeof port);
      char c;
      while (read(stopPipe[0], &c, 1) < 0 && errno == EINTR) {
      }
      ErrorLog::Flush(&errorLog);
      _exit(0);
    }
    close(portPipe[1]);
    close(stopPipe[0]);
    close(statusPipe[1]);
    stop_ = stopPipe[1];
    status_ = statusPipe[0];
    pollfd p{portPipe[0], POLLIN, 0};
    if (poll(&p, 1, 20000) == 1 && read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(portPipe[0]);
  }
  ~RefusedListener() { End(); }
  // The child's end: its log flushed. 
  void End() {
    if (pid_ <= 0) return;
    close(stop_);
    if (WaitForChild(pid_, 20) != 0) ADD_FAILURE() << "the listener's child did not end cleanly";
    pid_ = -1;
  }
  int port() const { return port_; }
  // The status line's texts so far, one a line.
  std::string StatusLines() {
    std::string got;
    char buf[4096];
    for (pollfd p{status_, POLLIN, 0}; poll(&p, 1, 200) == 1;) {
      const ssize_t n = read(status_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0, stop_ = -1, status_ = -1;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// With netlink sockets refused the table is read from /proc: the right
// PIN gets in, a wrong one does not, and nothing is said.
TEST(ListenerRefusedTest, WithNetlinkRefusedTheOwnersAreReadFromProc) {
  for (int error : {EAFNOSUPPORT, EPERM, EACCES}) {
    const std::string log = TestFolder() + "/log" + std::to_string(error) + ".txt";
    RefusedListener child({{SYS_socket, error, AF_NETLINK}}, log);
    ASSERT_GT(child.port(), 0) << error;
    TestListenerClient right, wrong;
    ASSERT_TRUE(right.Open(child.port(), kPin));
    EXPECT_EQ(right.Ask("DEPTH", 10000), "0 ") << error;
    ASSERT_TRUE(wrong.Open(child.port(), "wrong"));
    std::string got;
    EXPECT_TRUE(wrong.Drain(&got, 10000)) << error;
    EXPECT_EQ(got, "") << error;
    EXPECT_EQ(child.StatusLines(), "") << error;
  }
}

// Neither netlink nor /proc: no client can be told to be the user's, so
// each is closed without a byte, the right PIN too, and that is said once,
// in the error log and the status line, with why.
TEST(ListenerRefusedTest, WithTheSocketTableUnreadableEveryClientIsClosedAndThatIsSaidOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
  const std::string log = TestFolder() + "/log.txt";
  RefusedListener child({kNoNetlink}, log, true);
  ASSERT_GT(child.port(), 0);
  for (int k = 0; k < 3; ++k) {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(child.port(), kPin));
    c.Send("DEPTH\n");
    std::string got;
    EXPECT_TRUE(c.Drain(&got, 10000)) << k;
    EXPECT_EQ(got, "") << k;
  }
  const std::string status = child.StatusLines();
  child.End();
  const std::string logged = ReadTextFile(log);
  const std::string said = "The command connection cannot tell who its clients are, so it lets none in (Parlune and "
                           "scripts cannot link): the kernel's socket table cannot be read here (netlink sockets: " +
                           std::string(std::strerror(EAFNOSUPPORT)) + "; /proc/net/tcp cannot be opened either).";
  EXPECT_EQ(Count(logged, said), 1u) << logged;
  EXPECT_EQ(status,
            "The command connection lets no client in: it cannot tell who they are (see the error log).\n");
}

// With getrandom refused, an assistant's handshake is answered from
// /dev/urandom; it once spun its connection's thread for good.
TEST(ListenerRefusedTest, WithGetrandomRefusedTheHandshakeIsAnswered) {
  RefusedListener child({kNoGetrandom}, TestFolder() + "/log.txt");
  ASSERT_GT(child.port(), 0);
  for (const char* pairing : {"5151", "5152"}) {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(child.port(), kPin));
    EXPECT_TRUE(c.Handshake(pairing)) << pairing;
    EXPECT_EQ(c.Ask("DEPTH", 10000), "0 ") << pairing;
  }
}

// With no random bytes at all the handshake is refused, never answered
// with a nonce a client could foresee, and that is said once.
TEST(ListenerRefusedTest, WithNoRandomBytesTheHandshakeIsRefusedAndSaid) {
  const std::string log = TestFolder() + "/log.txt";
  RefusedListener child({kNoGetrandom, {SYS_openat, EACCES}, {SYS_open, EACCES}}, log);
  ASSERT_GT(child.port(), 0);
  for (int k = 0; k < 2; ++k) {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(child.port(), kPin));
    EXPECT_EQ(c.Ask("\"5151\" PLUQUERY", 10000), "BADCMD ") << k;
    EXPECT_EQ(c.Ask("\"0\" PLURESPONSE", 10000), "BADCMD ") << "the handshake is over";
  }
  child.End();
  const std::string said = "Quillmere could not link Parlune: the system gave no random bytes (getrandom: " +
                           std::string(std::strerror(ENOSYS)) + "; /dev/urandom: " + std::strerror(EACCES) + ").";
  EXPECT_EQ(Count(ReadTextFile(log), said), 1u) << ReadTextFile(log);
}

// With accept refused the listener stops and says so, in the error log
// and the status line, where it once tried again twenty times a second for
// good, unsaid.
TEST(ListenerRefusedTest, WithAcceptRefusedTheListenerStopsAndSaysSo) {
  const std::string log = TestFolder() + "/log.txt";
  RefusedListener child({{SYS_accept4, ENOSYS}, {SYS_accept, ENOSYS}}, log);
  ASSERT_GT(child.port(), 0);
  const std::string said = "The command connection stopped listening: " + std::string(std::strerror(ENOSYS)) + ".";
  std::string status;
  for (int k = 0; k < 50 && status.find(said) == std::string::npos; ++k) status += child.StatusLines();
  EXPECT_EQ(status, said + "\n");
  child.End();
  EXPECT_EQ(Count(ReadTextFile(log), said), 1u) << ReadTextFile(log);
}

}  // namespace
