// The damped Gauss-Newton step of the pose polish for 360-VR shots: the
// frame's rotation (and position unless the track is rotation-only) moved
// to bring the directions to its points onto the observed rays, with the
// points held fixed.
#pragma once

#include "solver/crank.h"

// One step for object obj on frame j: 1 converged (the damped step is
// below 1e-6), 0 a step was applied, -1 no step (fewer equations than
// unknowns, or a failed solve). With reuse set no system is built: the
// previous step is applied again, damped by the new alpha (the caller has
// restored the pose it saved before that step).
int VRPolishStep(Crank* crank, int obj, int j, int reuse, double alpha);
