// The orientation of a new frame of a 360-VR tripod track from its Far
// points: the rotation that best carries their directions onto the rays
// observed on the frame (the nearest rotation to the least-squares map).
#pragma once

#include "solver/crank.h"

// The orthogonal matrix nearest to the least-squares linear map M with
// to[i] ≈ M·from[i] over k unit vectors (k rows of three doubles each),
// whatever the sign of its determinant, into R (row-major 3 x 3). 0 on
// success; -6 when the from vectors do not span three dimensions (or the
// pseudo-inverse fails); -5 when the decomposition of M fails.
int VRBestRotation(const double* from, const double* to, int k, double* R);

// Frame j of object obj: 1 when it received a rotation (and the position
// 0); 0, writing nothing, with fewer than three solved, observed Far points,
// directions that span less than three dimensions, or a best fit that is a
// reflection.
int VRTripodCam(Crank* crank, int obj, int j);
