/*
 * Counts every long-operation request, start or stop, and remembers whether the latest one was a
 * start.
 */
#include "panels/longop_standin.h"

namespace {
int gRequests = 0;
bool gRunning = false;
}  // namespace

void LongOperationSound(int start) {
  ++gRequests;
  if (start)
    gRunning = true;
  else
    gRunning = false;
}

int LongOperationRequests() { return gRequests; }
bool LongOperationRunning() { return gRunning; }
