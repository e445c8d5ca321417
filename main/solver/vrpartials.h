// The 360-VR observation model: an observation of an equirectangular shot
// is a direction, its residual the angle to the predicted direction along
// two tangents of the observed one. No lens enters.
#pragma once

#include "solver/bundle.h"
#include "solver/crank.h"
#include "solver/partials.h"

// The unit viewing ray of equirectangular coordinates (x, y) in [-1, 1]
// (x right, y down) in camera coordinates (x right, y up, z backwards):
// the image centre looks down -z, the top edge straight up.
void VRRay(double x, double y, double* d);
// The equirectangular coordinates of camera-space direction c (any length
// but 0), the inverse of VRRay.
void VREquirect(const double* c, double* xy);
// Two unit tangents at d: t1 = d x e, t2 = d x t1 with e = (0, 1, 0) when
// |d_z| > 0.7, else (0, 0, 1). A zero length leaves the vector zero.
void VRTangents(const double* d, double* t1, double* t2);

// g (2 x 3): t1ᵀ·N and t2ᵀ·N, N = (ρ²I − p·pᵀ)/ρ³ the derivative of p/|p|
// by p. p must not be 0.
void VRDirectionRows(const double* p, const double* t1, const double* t2, double* g);

// The blocks of one 360-VR observation, as ObsJacobian gives them for a
// perspective one (no lens, zoom or per-frame lens columns): 1 computed,
// 0 nothing to add, -1 when the point sits at the camera centre.
int VRJacobian(const Crank* crnk, const ObsFrame& fr, int p, ObsJac* out);

// One observation of point p of object track oi on frame f into the normal
// equations (acc null: straight into matD and rhsD). 1 accumulated, 0 not.
int VRPartials(Crank* crnk, int oi, int f, int p, PartialsAcc* acc);

// The weighted RMS (radians) of the angular residuals of track oi's points
// on frame f, 0 without any; with verbose also written to the debug log.
double VRFrameRMS(Crank* crnk, int oi, int f, int verbose);
