// Point estimation for 360-VR shots: a tracker's position triangulated from
// the viewing rays of the frames whose pose is valid (each frame's two
// equations weighted by its observation weight), with the behind and
// too-far sanity tests; a Far tracker gets the weighted mean of its rays at
// the object's world size. Messages go to the debug trace only.
//
// On success the tracker's pos, its usable flag (`solved`) and its first
// usable frame (`refFrm`) are written; on failure nothing changes. A
// tracker the bundle adjustment dropped (`disabled`) is never estimated.
#pragma once

#include "solver/crank.h"

// Tracker `trk` of object `obj`'s list; 1 when it received a position. A
// near tracker needs two usable frames, a Far one at least one.
int EstimPntVR(Crank* crank, int obj, int trk);
