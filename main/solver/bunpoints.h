// The frames' form of the bundle step: where the points' unknowns outnumber
// the frames', the step eliminates the points instead of the frame blocks.
//
// The normal equations are the same ones (built as for the frame-eliminating
// form: the frame blocks' blkA, blkB, blkL, blkR and matD's point diagonal
// blocks, point x L rows and L x L part). Each point's 3 x 3 block is
// independent of every other point's while no constraint couples two points,
// so it is inverted on its own, with the step's damping on its diagonal as
// the other form puts it on matD's; the system left over the frame unknowns
// and the L columns (matF) is solved by Cholesky, then the points are
// back-substituted into solD. The frames' update lands in blkX and the L
// columns' in solD, just where the other form leaves them.
#pragma once

#include "solver/crank.h"

// 1: the step eliminates the points (3 * points > frame unknowns);
// 0: it eliminates the frame blocks.
int EliminatesPoints(int pointUnknowns, int frameUnknowns);

// Test seam: -1 (the default) chooses the form by the sizes, 0 never takes
// the frames' form, 1 takes it on every layout with points.
void SetPointEliminationMode(int mode);
int PointEliminationMode();
// The mode for one scope; choosing by the sizes again after it.
struct PointEliminationScope {
  explicit PointEliminationScope(int mode) { SetPointEliminationMode(mode); }
  ~PointEliminationScope() { SetPointEliminationMode(-1); }
  PointEliminationScope(const PointEliminationScope&) = delete;
  PointEliminationScope& operator=(const PointEliminationScope&) = delete;
};

// The layout's choice of form and its matF columns (BuildLayout's last step).
void ChooseStepForm(Crank* crnk);

// Zeroes the parts of matD the normal equations fill while no constraint
// couples two points: the points' 3 x 3 diagonal blocks, the point rows' L
// columns and the L rows.
void ZeroFramesFormParts(CrankWork& W);

// Zeroes all of M (page-aligned storage, as SizePageAligned makes it) by
// giving its whole pages back to the system: they read as zero and take no
// memory until written, so the frames' form, which writes only a few parts
// of matD, never commits the rest.
void ZeroByPages(Matrix& M);

// The frames' system (matF, rhsF) of the built, unreduced normal equations
// with the damping diagAdder, on T pool threads (0: serially). 1: built.
// 0: the form cannot carry the system (points coupled by a constraint).
// -1: a point block is not positive definite, so neither is the system.
// On 0 and -1 solD, blkX, matD and rhsD are untouched: the step may reduce
// onto the D side as the other form does, from the same equations.
int ReducePoints(Crank* crnk, int T);
// Solves the frames' system by Cholesky and back-substitutes the points:
// true when solD and every blkX hold the update; false (nothing written)
// when the factorisation is not positive definite.
bool SolveFrames(Crank* crnk, int T);
