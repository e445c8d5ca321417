// The net RMS error of a solution: every active point of every active
// object projected into every valid frame and compared with its
// observation, plus (with constraints) the constraint, soft-lock and
// distance-lock terms, so that the figure is the one bundle adjustment
// minimises (its steps measure the observations in half-heights, which
// weighs them the squared aspect more against those terms). Stores each
// point's RMS (half-width units) and weight sum and each object's error in
// hpix (pixels along the image width).
#pragma once

#include "solver/crank.h"

// withCns non-zero: observation weights times the object weights, and the
// constraint terms. Returns sqrt(error / weight) in half-width units
// (360-VR objects in radians), or the raw error when the weight sum is 0.
double ParNetRMS(Crank* crnk, int withCns);
