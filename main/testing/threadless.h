// Work run where the system gives no thread, as under an address-space
// limit (`ulimit -v`): in a forked child whose thread stacks are made
// larger than the room it may still map, so that every thread start fails
// for real while allocations of up to `headroom` bytes still succeed. A
// thread asking for a stack of its own below `headroom` still starts.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "testing/libthreads.h"
#include "testing/loglines.h"
#include "testing/testutil.h"

// What became of the work: "refused and said" when `work` answered true
// and the error log and the status line both told of a refused thread;
// otherwise what went wrong ("wrong outcome", "not said", "not on the
// status line", "threw" an exception, "ended by signal 6", "did not end").
inline std::string RunWithoutThreads(const std::function<bool()>& work, size_t headroom = size_t{64} << 20,
                                     int seconds = 60) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_setstacksize(&attr, size_t{1} << 30) != 0 ||
        pthread_setattr_default_np(&attr) != 0)
      _exit(20);
    HoldAddressSpace(headroom);
    LogLines log;
    bool right = false;
    try {
      right = work();
    } catch (const std::exception& e) {
      // Where the program has no handler either: it would end there.
      std::fprintf(stderr, "threw: %s\n", e.what());
      _exit(24);
    }
    const std::string said = "No thread could be started for";
    bool onStatusLine = false;
    for (const std::string& line : log.Status())
      onStatusLine = onStatusLine || line.find(said) != std::string::npos;
    _exit(!right ? 21 : log.Text().find(said) == std::string::npos ? 22 : !onStatusLine ? 23 : 0);
  }
  const int status = WaitForChild(child, seconds);
  switch (status) {
    case 0: return "refused and said";
    case 20: return "no stack size set";
    case 21: return "wrong outcome";
    case 22: return "not said";
    case 23: return "not on the status line";
    case 24: return "threw";
    case -1: return "did not end";
  }
  return status > 128 ? "ended by signal " + std::to_string(status - 128) : "exit " + std::to_string(status);
}

// While one lives, every thread start of this process fails for real in the
// same way, without a fork: for window tests, whose X connection a child
// would share. Allocations of up to `headroom` bytes still succeed; the
// limit and the default stack are put back at its end. What the libraries
// start for themselves on first need (testing/libthreads.h) is started
// before the limit, so that only the program's own starts meet it.
class NoThreadsHere {
 public:
  explicit NoThreadsHere(size_t headroom = size_t{256} << 20) {
    StartLazyLibraryThreads();
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
      pthread_attr_getstacksize(&attr, &stackBefore);
      pthread_attr_setstacksize(&attr, size_t{1} << 30);
      pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
    getrlimit(RLIMIT_AS, &before);
    rlimit held = before;
    held.rlim_cur = MappedBytes() + headroom;  // the soft limit only: it can be raised again
    setrlimit(RLIMIT_AS, &held);
  }
  ~NoThreadsHere() {
    setrlimit(RLIMIT_AS, &before);
    pthread_attr_t attr;
    if (stackBefore && pthread_getattr_default_np(&attr) == 0) {
      pthread_attr_setstacksize(&attr, stackBefore);
      pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
  }
  NoThreadsHere(const NoThreadsHere&) = delete;
  NoThreadsHere& operator=(const NoThreadsHere&) = delete;

 private:
  rlimit before{};
  size_t stackBefore = 0;
};
