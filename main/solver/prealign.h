// Pre-alignment: moves a seeded or refined solution into the place its
// constraints ask for. One similarity (rotation, uniform size, translation)
// is searched that best fits the object's locked tracker coordinates,
// target-point links, distance constraints, stereo interocular distances,
// camera-path position and rotation locks and the trackers' polarity hints,
// and is applied to the object, its stereo partner and every object linked
// only to it.
//
// The search starts from closed forms where the constraints allow them
// (three or more fully locked points: Horn's absolute orientation, one
// start; two: the rotation turning one segment onto the other, 72 starts)
// and otherwise from a grid of 1,320 start rotations, each refined by a
// bounded variable-metric fit on the parallel pool; each pool thread keeps
// its own best, merged in (value, start index) order so the result does not
// depend on the thread count.
//
// Works on the Crank only; moving objects are in the form the callers put
// them in (Crank::ToCameraPose before, ToWorldPose after).
#pragma once

struct Crank;
struct CrankObject;
struct CrankXform;

// Aligns the object (for a stereo pair, its dominant eye) and its group.
// False after "%s: *** Alignment failed, polarity hints probably
// conflict!" in the solver output, with nothing but the alignment error
// changed. On return crank->alignError holds the final objective (0 when
// nothing was fitted).
bool PreAlign(Crank* crank, int objRow);

// Applies x' = ratio·(rot·x) + pos to one object of the Crank: its solved
// trackers (a far tracker only turns and stays at the world size; a tracker
// hard-locked without a target point goes back to its lock target), its
// valid frames (a tripod's positions only scale) and, for a camera, the
// shot's anamorphic-distance values (scaled by ratio). Returns 1.
int ApplyAlign(CrankObject* o, const CrankXform& x, double ratio);
