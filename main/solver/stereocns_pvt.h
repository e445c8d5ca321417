// The internals of the stereo terms that their tests reach.
#pragma once

#include "solver/stereogeom.h"

struct Crank;
struct CrankObject;

// The derivative rows of the six stereo values (rows) with respect to the
// dominant member's parameters (JD) and the other member's (JO): three
// rotation increments (turning rot into (I + [δ]x)·rot), then three
// position increments in units of the member's world size. Row-major 6 x 6.
void StereoPairRows(const StereoPairFrame& pf, double* JD, double* JO);

// The exact form of a rotation increment about one axis: rot := Q·rot, Q
// the turn by angle about axis 0, 1 or 2 (to first order (I + [δ]x)·rot).
void TurnAxes(double* rot, int axis, double angle);

// Zeroes the columns of J (6 x 6) that the object holds at frame f: the
// hard-locked path axes and angles (with the constrain switch) and the roll
// of an object whose roll is held at zero.
void ClearHeldColumns(const Crank* crnk, const CrankObject* o, int f, double* J);

// Whether a stereo value's rows and residuals are taken: the distance and
// the two baseline angles divide by the baseline's length (and its length
// in the dominant member's x-z plane), so below 1e-12 of the world size
// they are skipped.
bool StereoValueUsable(const StereoPairFrame& pf, int k, double worldSize);
