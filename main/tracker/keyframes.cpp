/*
 * Finds neighbouring keys by binary search: with keys 10 and 20 and f = 15, a forward tracker has
 * 10 behind and 20 ahead.
 */
#include "tracker/keyframes.h"

#include <algorithm>

int NearestKeyInList(const int* keyFrames, int n, int f, bool backward, bool ahead) {
  const int* end = keyFrames + n;
  const int* atOrAfter = std::lower_bound(keyFrames, end, f);
  int e = atOrAfter == end ? -1 : *atOrAfter;
  const int* after = std::upper_bound(keyFrames, end, f);
  int d = after == keyFrames ? -1 : *(after - 1);
  bool earlier = backward == ahead;  // forward behind, or backward ahead
  return earlier ? d : e;
}
