// One damped Gauss–Newton step of bundle adjustment, the parameter update,
// and the pass that iterates them.
//
// Step builds the block-sparse normal equations of the current solution,
// eliminates the per-frame camera blocks onto the dense D side (serially,
// with one private copy of matD per pool thread, or tile by tile when the
// layout has a tile size), solves the reduced system by Cholesky (the fast
// tiled one on a tiled layout) with a damping term, falling back to the SVD
// when the factorisation is not crisp, back-substitutes the camera blocks, checks,
// damps and scales the update and applies it. On a layout whose points'
// unknowns outnumber its frames' it eliminates the points instead
// (solver/bunpoints.h), from the same equations with the same damping,
// and takes the form above for a step that form cannot carry. Optimize
// runs one pass of such steps under an adaptive step factor, judging each
// by the net RMS error.
#pragma once

#include "solver/crank.h"

// 0: an update was applied and was not negligible. 1: the step is finished
// (a negligible update applied, a stop through the stop flag, or a not-crisp
// or unusable solution with the decision in the solver output). -1: the
// solve must stop; the reason is in the solver output and no update was
// applied. *step is the applied fraction of the solved update; a restart
// after a large update sets it to 0.9.
int Step(Crank* crnk, double* step);
// The first half of a step: zeroes and builds the normal equations and
// reduces them onto the D side (tiled when the layout has a tile size and
// the step has pool threads), leaving matD's lower triangle and rhsD. False
// when the stop flag was raised. reduce false stops before the reduction.
bool BuildReducedSystem(Crank* crnk, bool reduce = true);
// Adds the solved, step-scaled update (solD and every block's blkX) to every
// parameter that has a column.
void ApplyUpdate(Crank* crnk);
// Test seam: called with the reduced system (matD, rhsD) before each
// Cholesky attempt, ahead of the damping term (null: nothing is called).
using ReducedSolveHook = void (*)(Crank* crnk);
void SetReducedSolveHook(ReducedSolveHook hook);

// One bundle-adjustment pass. 1: the pass ended normally and the solve may
// go on. 0: the solve must stop (the stop flag is raised and the reason, if
// any, is in the solver output).
int Optimize(Crank* crnk);
// The progress line: mode 0 at the start of a pass, 1 after an iteration,
// 2 at its end.
void ShowProgress(Crank* crnk, int iterations, int mode);
// The runaway checks: points behind their reference camera are disabled,
// points too far for the camera path to resolve are disabled or made Far as
// the object's far policy says. RunawayCheck covers the object tracks of
// ordinary lens tracks, VRSanity those of 360-VR ones. Each returns the
// number of points changed.
int RunawayCheck(Crank* crnk);

// The solver driver's refresh of an object track's hard-wired coordinate
// constraints, which a pass calls for every object track before anything
// else (reuse 0: from a new nail analysis, 1: from the stored one), and its
// answer to a point the runaway check disabled or made Far (the index into
// ot->trk), which clears and redoes the constraints that used it. Until the
// driver installs them they do nothing and the constraints stay as set.
using UpdateHardwiredCnsFn = void (*)(CrankObject* ot, int reuse);
using HardwiredCnsPointDroppedFn = void (*)(CrankObject* ot, int pointIndex);
extern UpdateHardwiredCnsFn UpdateHardwiredCns;
extern HardwiredCnsPointDroppedFn HardwiredCnsPointDropped;
int VRSanity(Crank* crnk);
// The step factor after a step whose error changed by rel (relative; NaN
// when the new error is not finite) with c consecutive smaller improvements
// before it. True when the step counts as worse and must be taken back.
bool AdaptStep(double* step, int* c, double rel);
// qsort order of doubles, ascending (a NaN compares equal to everything).
int CompareDoubles(const void* a, const void* b);

// The per-point "Updated" lines of the update go to the debug log only while
// this is non-zero (formatting them costs more than the update).
extern int TraceUpdates;
