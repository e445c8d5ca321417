#include "assistant/link/processwatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/threadstart.h"

namespace {

// A descriptor that becomes readable when the process ends; -1 when none
// can be had. The C library of this system has no wrapper for the call.
int ProcessDescriptor(int pid) {
  if (pid <= 0) return -1;
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

void CloseBoth(int (&pair)[2]) {
  for (int& fd : pair) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

ProcessWatch::~ProcessWatch() { Stop(); }

void ProcessWatch::Stop() {
  if (wake_[1] >= 0) {
    const char stop = 1;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
  }
  if (thread_.joinable()) thread_.join();
  CloseBoth(wake_);
}

bool ProcessWatch::Start(int pid, std::function<void()> ended) {
  Stop();
  const int process = ProcessDescriptor(pid);
  if (process < 0) return false;
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    close(process);
    return false;
  }
  const int stop = wake_[0];
  const bool watching = StartThread(
      "watching the main program",
      [process, stop, ended = std::move(ended)] {
        pollfd p[2] = {{process, POLLIN, 0}, {stop, POLLIN, 0}};
        int r;
        while ((r = poll(p, 2, -1)) < 0 && errno == EINTR) {
        }
        // A stop asked for at the same moment wins: the owner may be going.
        if (r > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) ended();
        close(process);
      },
      &thread_);
  if (!watching) {
    close(process);
    CloseBoth(wake_);
  }
  return watching;
}
