// Frame pose estimation: EstimCam gives one object a pose at one frame
// from trackers with 3-D positions, by the first method the case calls for
// (a copy of another frame, tripod rays, the 360-VR search, the camera
// direction search, a direct linear transform), always finished by
// PolishCam, a damped Gauss-Newton fit of that frame's rotation, position
// and, when asked, field of view to the reprojection error that FrameRMS
// measures. QuarterTurnFrame and PolishAndSquare bring a first frame into
// an axis-aligned start. Messages go to the debug trace.
#pragma once

#include "solver/crank.h"

// 1 when frame j of object `obj` received a polished pose and its camValid
// byte. srcFrame >= 0 starts from a copy of that frame's pose; fovKnown
// keeps a fixed lens's field of view as it is.
int EstimCam(Crank* crank, int obj, int j, int srcFrame, int fovKnown);
// 1 on convergence. After "Alpha too small" the frame keeps the last,
// rejected trial; after any other failure the last accepted pose (the
// start when none was accepted). Fails at once when a step cannot be
// solved, with fewer rows than parameters, or after 1000 iterations.
int PolishCam(Crank* crank, int obj, int j, int solveFov);
// The weighted RMS reprojection error of the frame (half-width units, the
// vertical residual divided by the aspect); 0 without observations.
double FrameRMS(Crank* crank, int obj, int j, int verbose);
// Polishes without the field of view and re-expresses the scene so that
// the frame's rotation is the nearest axis permutation and its position 0;
// 0 when the polish fails.
int PolishAndSquare(Crank* crank, int obj, int j);
// Turns frame j's axes by a quarter turn about X, moving every usable
// tracker so that nothing changes in the image.
void QuarterTurnFrame(Crank* crank, int obj, int j);
