#include "platform/inherited.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/signallist.h"

namespace {
bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// In order, so that each open takes the lowest free descriptor, which is
// the closed one itself.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsClosed(fd)) continue;
    const int got = open("/dev/null", O_RDWR);
    if (got > fd) {
      dup2(got, fd);
      close(got);
    }
  }
}
}  // namespace

void SettleInheritedState() {
  OpenClosedStandardDescriptors();
  std::signal(SIGCHLD, SIG_DFL);
  sigset_t ends;
  sigemptyset(&ends);
  AddEndSignals(&ends);
  sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}
