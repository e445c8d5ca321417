// Stand-ins for the seeding's pose conversions and path locks, the least
// the estimation routines need until the seeding brings its own: one
// object at one solve frame.
#pragma once

#include "solver/crank.h"

// A pose relative to the camera (q = R·X + P) into the form the object
// stores: a change only for an object held in the world (kind 2), whose
// stored pose is its world pose. EstimToCameraPose is the inverse.
void EstimToWorldPose(CrankObject* ot, int j);
void EstimToCameraPose(CrankObject* ot, int j);
// The object's path locks at solve frame j: locked position coordinates
// and angles copied in, the rotation rebuilt from the angles.
void EstimApplyPathLocks(CrankObject* ot, int j);
