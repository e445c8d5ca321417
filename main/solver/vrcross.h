// The 360-VR cross-frame prediction: how far a pure rotation falls short of
// explaining the change of the viewing rays between two frames. A large
// figure means the camera moved between them, so the pair has parallax.
#pragma once

#include "solver/crank.h"

// Frames ref and cand of object obj, over the points observed on both (the
// count goes to *pairs): the residual of the best rotation in equirectangular
// units (π radians), sqrt(Σ|cand − M·ref|² / (k − 3)) / π; -(k + 1) for
// k ≤ 3 pairs, -5 when the rotation's decomposition fails, -6 when the
// reference rays do not span three dimensions.
double CrossPredictVR(Crank* crank, int obj, int ref, int cand, int* pairs);
