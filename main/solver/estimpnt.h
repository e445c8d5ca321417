// Point estimation: a tracker's 3-D position triangulated from the frames
// whose pose is valid, in three linear passes (the second and third weight
// each frame's two equations by the inverse depth the previous pass found,
// so the least-squares error approaches the image error), with the behind
// and too-far sanity tests. Far trackers get their mean viewing direction
// at the object's world size; fully locked (pegged) trackers their lock
// position. Messages go to the debug trace only.
//
// On success the tracker's pos, its usable flag (`solved`) and its first
// contributing frame (`refFrm`) are written; on failure nothing changes.
// A tracker the bundle adjustment dropped (`disabled`) is never estimated.
#pragma once

#include "solver/crank.h"

// Tracker `trk` of object `obj`'s list; 1 when it received a position.
int EstimPnt(Crank* crank, int obj, int trk);
// One shared position for a stereo pair of trackers, A seen by the camera
// of object objA, B by that of objB; both objects have the same nframe.
int EstimStereoPnt(Crank* crank, int objA, CrankTracker* a, int objB, CrankTracker* b);
