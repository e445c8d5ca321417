// The stereo terms of bundle adjustment: each iteration pulls a camera
// pair's six stereo values toward what its channels ask for (Known and
// keyed Varying frames toward the value channel, Fixed Unknown toward one
// solved value for the shot, the distance and vergence holds toward one
// solved value per run of held frames), the two shots of a pair toward one
// field of view, and a moving object of the left shot toward its partner
// object of the right shot. The network RMS takes the same terms as error
// sums.
//
// Layout (solver/bundle.h): a pair's two cameras share their frame blocks;
// its solved stereo values are L columns of the D side. A distance unknown
// is in units of the pair's distance normaliser S (CrankCamera::maxDist).
#pragma once

struct Crank;

// All stereo terms of the current iteration into the normal equations,
// after the observation and constraint terms and before the reduction. On
// the pool when the step has its threads (each worker sums its share of
// the D-side diagonal and gradient privately; the caller adds them).
void AddStereoConstraints(Crank* crnk);

// The error sums of the network RMS: the identical-FOV terms of every pair,
// and those of the pair whose left member is object objIndex (a camera
// pair, or a moving object and its partner).
void StereoFOVResidual(Crank* crnk, double* errSum, double* wtSum);
void StereoGeometryResidual(Crank* crnk, int objIndex, double* errSum, double* wtSum);
void StereoObjectResidual(Crank* crnk, int objIndex, double* errSum, double* wtSum);
