#include "platform/inherited.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/signallist.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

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

// Marked rather than closed: a library the starter preloaded may hold one
// of them (a profiler's pipe, a sandbox's socket) and go on using it; what
// matters is that no child is handed it. close_range came with Linux 5.11;
// before it, each descriptor /proc/self/fd lists is marked in turn.
void MarkInheritedDescriptorsCloseOnExec() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end || fd <= 2 || fd == own) continue;
    const int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(dir);
}

// Only an inherited default changes: a disposition that came ignored stays
// so, and one that is neither cannot come through an exec.
void IgnoreIfDefault(int signal) {
  struct sigaction now {};
  if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(signal, SIG_IGN);
}
}  // namespace

void SettleInheritedState(Started how) {
  OpenClosedStandardDescriptors();
  MarkInheritedDescriptorsCloseOnExec();
  std::signal(SIGCHLD, SIG_DFL);
  sigset_t ends;
  sigemptyset(&ends);
  AddEndSignals(&ends);
  sigprocmask(SIG_UNBLOCK, &ends, nullptr);
  if (how == Started::kWindowed) {
    IgnoreIfDefault(SIGTTOU);
    IgnoreIfDefault(SIGTTIN);
  }
}
