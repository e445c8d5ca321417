// First poses of a frame where the direct linear transform does not apply:
// a tripod object (a camera that only turns), from the directions of its
// far trackers, with the focal length when the field of view is solved;
// and a free object on a 360-VR camera, by the resection optimiser
// (solver/vrchurch.h) from a grid of 343 starts over the pool. Both write
// only on success and leave the polish and the frame's camValid byte to
// EstimCam.
#pragma once

#include "core/base/tab.h"
#include "solver/crank.h"

// The working record of EstimTripodCam.
struct TripodWork {
  Crank* crank = nullptr;
  int obj = -1, frame = -1;
  int solveFov = 0;
  double aspect = 1, invAspect = 1;
  double focal = 1;          // known, or found when solveFov
  Tab<double> worldDirs;     // 3 per gathered tracker, unit length
  Tab<double> imgPts;        // 2 per gathered tracker: (u, v / aspect) undistorted
  Tab<double> weights;
  int pair[2] = {-1, -1};
  Tab<double> rays;          // 3 per gathered tracker, unit camera rays
};

// Gathers the usable far trackers seen at the frame.
void TripodGather(TripodWork* w);
// Chooses the pair and finds the focal length from their angle; false when
// the points coincide or no focal length matches.
bool TripodRays(TripodWork* w);
// The rotation that carries the pair's world directions onto their rays,
// written with position 0 (and the per-frame focal when solved).
int TripodRotation(TripodWork* w);

// 1 when the frame's rotation (and focal length) were set.
int EstimTripodCam(Crank* crank, int obj, int j, int solveFov);
// 1 when the frame's pose was set. The search repeats exactly at any
// thread count: among equal costs the earliest start wins.
int EstimVRCam(Crank* crank, int obj, int j);
