/*
 * Turns mouse travel into a position; the offset kept in SlowDrag carries over between calls.
 */
#include "tracker/dragstep.h"

void SlowDragStep(SlowDrag* drag, bool slow, const double d[2], const double start[2], double out[2]) {
  const double speed = slow ? kSlowDragSpeed : 1.0;
  if (speed != drag->speed) {
    // At d = 100, slowing from 1 to 0.05 adds 100 - 5 = 95, and 5 + 95 still gives 100.
    for (int i = 0; i < 2; ++i) drag->correction[i] += d[i] * drag->speed - d[i] * speed;
    drag->speed = speed;
  }
  for (int i = 0; i < 2; ++i) out[i] = start[i] - (d[i] * drag->speed + drag->correction[i]);
}
