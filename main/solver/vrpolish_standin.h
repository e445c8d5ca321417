// Stand-ins for the solver core's 360-VR pose routines, the least the pose
// estimation needs until the core brings its 360-VR polish: each reports a
// debug line and fails, so a 360-VR frame gets no polished pose yet.
#pragma once

#include "solver/crank.h"
#include "solver/vrpartials.h"  // VRFrameRMS

// One damped polish step of a 360-VR camera: 1 converged, 0 continue,
// negative failure.
int VRPolishStep(Crank* crank, int obj, int j, int reuse, double alpha);
// The rotation of a 360-VR tripod object at the frame: non-zero on success.
int VRTripodCam(Crank* crank, int obj, int j);
