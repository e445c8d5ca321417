// The tiled reduction of the bundle step's frame blocks onto the D side.
#pragma once

#include "solver/crank.h"

// The same reduced system as the untiled reduction (matD's lower triangle
// and rhsD), with the point part of matD reduced tile pair by tile pair so
// no thread needs a private copy of matD; fills blkAinv and blkAiB and sets
// the map byte of every point tile that no block touches, and that the
// constraints left at 128, to 0 (a diagonal tile only while it holds no
// value). Needs the layout's tiles and T >= 1 pool
// threads (the step's per-thread scratch). Adds its timing entries when
// timing is on.
void ReduceTiled(Crank* crnk, int T);
