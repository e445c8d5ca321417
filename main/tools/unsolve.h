// Unsolve: takes a range of an object's solved frames back out of its
// solution, then whatever no longer rests on enough of what remains:
// trackers seen in too few solved frames, frames seeing too few solved
// trackers, and (without force) the frames beyond the first break in
// frame-to-frame continuity. The object's solver mode becomes a refining
// one so the next solve redoes only what was taken out. Main thread, inside
// the caller's hold.
#pragma once

#include "core/base/str.h"

class QilI;

struct UnsolveArgs {
  int count = 0;             // frames in the range (kinds 0 and 1)
  // 0 the last `count` solved frames, 1 the first `count`, 2 the play range,
  // 3 no range (a clean-up with force), anything else the whole shot.
  int rangeKind = 0;
  int force = 0;             // check every tracker and frame, not just those touched
  int minTrackerFrames = 0;  // solved frames a tracker needs to stay solved
  int minFrameTrackers = 0;  // solved trackers a frame needs to stay solved
};

// The report ("UNSOLVE: ...", one or two lines), or "" when the object has
// no solved path (nothing is changed then).
Str Unsolve(QilI* scene, int object, const UnsolveArgs& args);
