/*
 * Keeps a copy of the last line-up request and counts requests, aligning nothing.
 */
#include "panels/lineup_standin.h"

namespace {
LineupRequest gLast;
int gCount = 0;
}  // namespace

int RunLineup(QilI*, const LineupRequest& request) {
  gLast = request;
  ++gCount;
  return 0;
}

const LineupRequest& LastLineupRequest() { return gLast; }
int LineupRequestCount() { return gCount; }
