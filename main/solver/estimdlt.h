// Camera resection by direct linear transform: the 3 x 4 projection matrix
// of an object at a frame from its trackers with 3-D positions (EstimDLT),
// refined as a 14-value linear camera by damped Gauss-Newton steps
// (RefineDLT, DLTStep) and turned into a rotation, a position and a focal
// length. A start for the pose polish, no more. Messages go to the debug
// trace.
//
// The linear camera c0 .. c13: c0 .. c8 a 3 x 3 matrix column by column
// (rows r1 = (c0, c3, c6), r2 = (c1, c4, c7), r3 = (c2, c5, c8)), c9 .. c11
// translation terms, c12 and c13 the horizontal and vertical focal terms.
// For a point X, with w = 1 / (c11 − r3·X): u = (c12·r1·X + c9)·w and
// v = (c13·r2·X + c10)·w.
#pragma once

#include "solver/crank.h"

class Matrix;

// P (resized to 3 x 4) from every usable tracker of object `obj` seen at
// solve frame j (far ones included, weights not applied); false with fewer
// than six trackers or a failed decomposition. The sign puts the last
// tracker in front of the camera.
bool EstimDLT(Crank* crank, int obj, int j, Matrix& P);
// Refines P (normalised in place) and writes the focal length (half-width
// units) and the pose relative to the camera: rot (3 x 3, row by row) with
// pos the centre for a camera, the translation (q = rot·X + pos) for a
// moving object. Stops when the step is below 1e-6, after 200 trials,
// when a step cannot be solved, or when the Crank's stop flag is set.
void RefineDLT(Crank* crank, Matrix& P, int obj, int j, double* focal, double* rot, double* pos);
// The residual norm at c (soft conditions included) and the Gauss-Newton
// step from c; 0 when the solve fails (and *solved, when given, false).
double DLTStep(Crank* crank, const double* c, double* step, int obj, int j,
               bool* solved = nullptr);
