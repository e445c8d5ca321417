// The orientation of a new frame of a 360-VR tripod track from its Far
// points: the rotation that best carries their directions onto the rays
// observed on the frame (the nearest rotation to the least-squares map).
#pragma once

#include "solver/crank.h"

// Frame j of object obj: 1 when it received a rotation (and the position
// 0); 0, writing nothing, with fewer than three active observed Far points,
// directions that span less than three dimensions, or a best fit that is a
// reflection.
int VRTripodCam(Crank* crank, int obj, int j);
