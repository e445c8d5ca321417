// The 3-D position of a zero-weighted tracker from its own 2-D track and
// the camera (and object) solution that already exists: a near point by
// linear triangulation refined by Gauss-Newton, a far direction from the
// averaged rays, and the same for 360-VR shots. Pure: the observations are
// gathered by the caller (zwtupdate.h), the result written by it.
#pragma once

#include <vector>

struct SolverLensEng;

// One usable frame of one eye. P maps object coordinates to the image
// before the projective divide: rows P[0..2], P[3..5], P[6..8] and the
// translations P[9..11] (u = (P0 X + t0) / w, v = (P1 X + t1) / (w + d),
// w = P2 X + t2). For 360-VR shots and far rays `ray` is the camera-space
// ray of the position, R the rotation and `origin` the camera position,
// all in object coordinates (R maps camera to object directions, column
// vectors, row by row). With a distorting lens (not owned; it outlives the
// solve) u, v are the undistorted position, the error compares predictions
// distorted again with the position as tracked; without one both are equal.
struct ZwtObservation {
  int frame = 0;
  double u = 0, v = 0;  // undistorted
  double trackedU = 0, trackedV = 0;
  const SolverLensEng* lens = nullptr;
  double focal = 1;     // 1 / tan(fov / 2), for the lens
  double weight = 1;
  double aspect = 1;    // the eye's image aspect
  double anamorphic = 0;
  double P[12] = {};
  double R[9] = {};
  double origin[3] = {};
  double ray[3] = {};
};

// The lock rules, already resolved for links: bits 0-2 lock x, y, z; bit 3
// makes locked coordinates 0 instead of `value`.
struct ZwtLocks {
  int bits = 0;
  double value[3] = {0, 0, 0};
};

struct ZwtResult {
  bool solved = false;
  double X[3] = {0, 0, 0};
  double error = 0;
};

// The camera-space ray of a perspective position with U = tan(fov / 2):
// (u U, -v U / aspect, -1), normalised.
void PerspectiveRay(double u, double v, double U, double aspect, double out[3]);
// The camera-space ray of a 360-VR position: longitude (u + 1) pi - pi,
// latitude (v + 1) pi / 2 - pi / 2.
void SphericalRay(double u, double v, double out[3]);

// Near point: fails with 3 equations or fewer, or when the first solve
// zeroes a singular value (threshold 1e-6 of the largest).
ZwtResult SolveZwtNear(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks,
                       double worldSize);
// Far direction at world-size distance; always solved.
ZwtResult SolveZwtFar(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks,
                      double worldSize, bool spherical);
// 360-VR near point: one linear solve, locks as extra equations.
ZwtResult SolveZwt360Near(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks);
