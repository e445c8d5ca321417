/*
 * Forks a child that installs the filter before it runs the function, so the refusals end with
 * that child.
 */
#include "testing/refusedcalls.h"

#include <unistd.h>

#include "testing/testutil.h"

int RunWithCallsRefused(const std::vector<RefusedCall>& calls, const std::function<int()>& fn, int seconds) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!RefuseCalls(calls)) _exit(126);
    _exit(fn() & 0x7f);
  }
  return WaitForChild(child, seconds);
}
