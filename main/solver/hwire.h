// Hard-wired coordinate constraints: the gauge freedom an object's own
// constraints leave (its nail code) is held by soft rows on a few
// well-spread solved trackers, fixed to the present solution before each
// optimisation run. A tripod object gets a reduced set built from far
// trackers. Also the seed-scale normalisation and the jiggles of seeding
// and growth (solver/jiggle.cpp). Everything runs on the solve's thread.
#pragma once

#include <cstdint>

struct Crank;
struct CrankObject;
struct RRand48;

// Rebuilds the block when the nail code changed since it was built (force:
// rebuild for the stored code). The solver core calls it for every object
// at the start of each optimisation run.
void UpdateHardwiredConstraints(CrankObject* o, int force);
// Points the bundle pass's hooks (solver/bundlestep.h) at the two routines
// above; Crank::Setup does it, so a solve from the scene always has them,
// while the solver core's own tests of a loaded problem keep their gauge.
void InstallHardwiredHooks();
// The block of a non-tripod object, and the reduced block of a tripod one.
void AdjustHardwiredConstraints(CrankObject* o, int nail);
void MakeTemporaryConstraints(CrankObject* o, int nail);
// Far trackers for the tripod block: `wanted` 1 or 2; false when there are
// not enough.
bool PickTemporaryTrackers(CrankObject* o, int wanted, int* first, int* second);
// The solver core rejected tracker `index` (of o->trk): a block that used it
// is cleared until the next update recomputes it.
void DropHardwiredTracker(CrankObject* o, int index);
// The rows of the block with the scale x (1 / world size): added to the
// normal equations when addRows is set; r² and the squared weights are
// added to *err and *wt (either may be null).
void EvalHardwiredConstraints(CrankObject* o, Crank* crank, int addRows, double x, double* err,
                              double* wt);

// Scales a fresh automatic solution to the object's world size; 0 when the
// trackers give no usable extent.
int NormalizeSeedScale(CrankObject* o);
// Small random perturbations to leave a degenerate start: tracker
// positions and camera positions by fraction·world size, camera angles by
// fraction·100 degrees. A fraction of 0 does nothing.
void JigglePoints(CrankObject* o, double fraction);
void JigglePath(CrankObject* o, double fraction);
void JiggleRotate(CrankObject* o, double fraction);
// The axis (0 x, 1 y, 2 z) of the largest extent of the box lo..hi, -1 for
// a point; and how many end points of n the choice of the two end trackers
// trims (a fifth, two fifths from 51 on).
int SpreadAxis(const double* lo, const double* hi);
int TrimCount(int n);

// The jiggles' own generator (process-wide, unlocked), and its reset to the
// program-start state.
RRand48& JiggleRandom();
void ResetJiggleRandom();
