// The 360-VR pose routines the pose estimation calls: the polish step and
// the frame RMS come from the solver core; the tripod rotation is a
// stand-in that reports a debug line and fails until the core brings it.
#pragma once

#include "solver/crank.h"
#include "solver/vrpartials.h"  // VRFrameRMS
#include "solver/vrpolish.h"    // VRPolishStep

// The rotation of a 360-VR tripod object at the frame: non-zero on success.
int VRTripodCam(Crank* crank, int obj, int j);
