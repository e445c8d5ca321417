// The seven channels of a GeoH object read and written in eight views:
// 0 joints where free and lock values where locked, 1 tracked joints (6 the
// camera distance), 2 world pose (read only), 3 lock values, 4 pivot in
// the parent's coordinates, 5 pivot in world coordinates, 6 minimums and 7
// maximums. Writes are the scene edits a value stands for, inside the
// caller's open change. Main thread.
#pragma once

class QilI;

enum : int {
  kGeoHViewJointsLocks = 0,
  kGeoHViewJoints = 1,
  kGeoHViewWorld = 2,
  kGeoHViewLocks = 3,
  kGeoHViewPivotParent = 4,
  kGeoHViewPivotWorld = 5,
  kGeoHViewMinimums = 6,
  kGeoHViewMaximums = 7,
};

// values[7]; 1, or 0 with all values 0 when the object's tracking tree
// cannot be built (views 0, 1, 2, 4, 5) or the view is unknown.
int GetGeoHChannels(QilI* scene, int view, int object, int frame, double values[7]);
// 1 when the change was made (a locked object's refusal inside the edit
// still answers 1, except in the pivot views, which refuse it first and
// answer 0); 0 when the view and channel allow no change. lockChildren
// keeps the GeoH children's world placement when a pivot moves.
int SetGeoHChannel(QilI* scene, int view, int channel, int object, int frame, int lockChildren, double value);
// Keys the free channels at the frame with the tracked values (on) or
// removes their keys there (off), for the GeoH descendants too with recurse.
void SetGeoHKeysAtFrame(QilI* scene, int object, int frame, int on, int recurse);
