// Stand-ins for the stereo pair terms of bundle adjustment, whose subsystem
// (the pair geometry and its terms) is not built yet. Crank::Setup refuses
// every stereo pair while no pair geometry is installed, so no pass meets
// an active pair; these functions keep the places where the step and the
// RMS evaluation call the terms, and stop on a pair that got through.
#pragma once

struct Crank;

// The pair constraint terms into the normal equations, once per step after
// the soft-lock and distance-lock terms.
void InsertStereoCns(Crank* crnk);
// The same terms' weighted squared residuals and squared weights into the
// RMS evaluation's sums: the lens terms of every pair, and those of the pair
// whose first member is object track objIndex (a camera, or a moving
// object).
void StereoLensTerms(Crank* crnk, double* errSum, double* wtSum);
void StereoCameraTerms(Crank* crnk, int objIndex, double* errSum, double* wtSum);
void StereoObjectTerms(Crank* crnk, int objIndex, double* errSum, double* wtSum);
