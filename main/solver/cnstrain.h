// Constraint blocks of the object tracks: tracker axis locks, links (axis by
// axis, or a distance to keep), far points held at the length unit, the
// hard-wired path-scale term and the anchor frame; as error terms for the
// RMS evaluation or inserted into the normal equations.
#pragma once

#include "solver/crank.h"

// objIndex >= 0: the evaluation form for that object, adding r² and the
// squared weights to *errSum and *wtSum. objIndex < 0: the insertion form
// over all objects (the sums, when given, receive the same totals).
void InsCns(Crank* crnk, int objIndex, double* errSum, double* wtSum);
// One term r with the rows J1 (three entries from col1) and J2 (from col2,
// -1 none) into matD and rhsD, and the tile map of a tiled system.
void InsCnsPair(Crank* crnk, int col1, const double* J1, int col2, const double* J2, double r);

// The hard-wired coordinate-constraint terms of one object track: the
// driver's EvalHardwiredConstraints (solver/hwire.h); tests may replace it.
using HardwiredCnsTermsFn = void (*)(CrankObject* ot, Crank* crnk, int insert, double* err,
                                     double* wt, double invScale);
extern HardwiredCnsTermsFn HardwiredCnsTerms;
